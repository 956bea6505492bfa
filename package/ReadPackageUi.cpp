// ReadPackage with message boxes; kept apart so that the reader itself needs no display library.
#include "package/ReadPackageUi.h"

#include <cstdio>
#include <string>

#include "sys/Process.h"
#include "sys/SupportLog.h"
#include "ui/MessageBox.h"

namespace package {

namespace {

// Support log: what the window is about to offer, so that a report names the package it came with.
void LogSummary(const FwPackage& pkg, const std::filesystem::path& path) {
    // Returns before any text is built, so the summary costs nothing when the support log is off.
    if (!sys::SupportLogEnabled()) {
        return;
    }
    const FW_PACKAGE_TRAILER trailer = pkg.Trailer();
    sys::SupportLog("package", "read from " + path.string() + ": title \"" + sys::ToUtf8(trailer.Title()) +
                                   "\", version \"" + sys::ToUtf8(trailer.VersionText()) + "\"");
    // Walks every slot by index and skips empty ones, so each logged index is the entry's position
    // in the trailer, not a count of the entries that were logged.
    for (size_t i = 0; i < kImageCount; ++i) {
        const FW_IMAGE_ENTRY entry = trailer.Entry(i);
        if (entry.IsEmpty()) {
            continue;
        }
        // The longest possible text is "layout 0x" plus eight hex digits and three ten-digit
        // numbers with their separators, which is 59 characters plus the NUL, so 64 bytes hold it.
        char ids[64];
        std::snprintf(ids, sizeof ids, "layout 0x%04X, version %u.%u.%u", static_cast<unsigned>(entry.LayoutId()),
                      static_cast<unsigned>(entry.Major()), static_cast<unsigned>(entry.Minor()),
                      static_cast<unsigned>(entry.Build()));
        sys::SupportLog("package", "entry " + std::to_string(i) + " \"" + sys::ToUtf8(entry.Name()) + "\": " + ids +
                                       ", image " + std::to_string(entry.ImageSize()) + " bytes");
    }
    sys::SupportLog("package", trailer.HasChecksums()
                                   ? "CRC-32 of every entry checked"
                                   : "the package carries no checksums: its images and records are used unchecked");
}

} // namespace

MessageSink MessageBoxSink(ui::WindowHandle owner) {
    return [owner](std::u16string_view text, std::u16string_view caption, uint32_t flags) {
        // An empty caption gets a default WindowHandle instead of `owner`, so that box has no
        // owner window.
        ui::MessageBox(caption.empty() ? ui::WindowHandle{} : owner, text, caption, flags);
    };
}

MessageSink ErrorLineSink() {
    return [](std::u16string_view text, std::u16string_view, uint32_t) {
        // Caption and flags are dropped: only the text is written, after the fixed prefix.
        sys::ErrorLine("kestrel: " + sys::ToUtf8(text));
    };
}

bool ReadPackage(FwPackage& pkg, const std::filesystem::path& path, ui::WindowHandle owner) {
    // Goes through ReadPackageWith, so reads that show message boxes also get the support-log
    // summary or the failure line.
    return ReadPackageWith(pkg, path, MessageBoxSink(owner));
}

bool ReadPackageWith(FwPackage& pkg, const std::filesystem::path& path, const MessageSink& sink) {
    std::string why;
    // ReadOptions points the reader at `why`, which collects the failure reason for the
    // support-log line below.
    const bool read = ReadPackage(pkg, path, sink, ReadOptions{.why = &why});
    if (read) {
        LogSummary(pkg, path);
    } else {
        sys::SupportLog("package", "cannot be read from " + path.string() + ": " + why);
    }
    return read;
}

} // namespace package
