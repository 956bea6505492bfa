// ReadPackage: the package reader.
#include "package/ReadPackage.h"

#include <cstdio>

#include "package/Crc32.h"
#include "package/Scramble.h"
#include "ui/MessageBox.h"

namespace package {
namespace {

constexpr std::u16string_view kCannotOpen = u"Can not open Program file!\n";
constexpr std::u16string_view kFailRead = u"Fail to read Program file!";
constexpr std::u16string_view kNoFirmware = u"Fail to find firmware information!";
constexpr std::u16string_view kErrorCaption = u"Error";

// The buffer has room for "0x", eight hex digits and the NUL; for example, 0x12345 gives
// "0x12345".
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// Every failure goes through here, except the open failure in the path overload. The package is
// cleared first so that no partial buffers remain. `why` and `sink` are used only when set, and
// the result is always false so that callers can return it directly.
bool Fail(FwPackage& pkg, const MessageSink& sink, const ReadOptions& options, std::u16string_view text,
          std::string why) {
    pkg.Clear();
    if (options.why) {
        *options.why = std::move(why);
    }
    if (sink) {
        sink(text, kErrorCaption, ui::MB_OK | ui::MB_ICONERROR);
    }
    return false;
}

// Reads exactly buffer.size() bytes at `offset` and descrambles them.
bool ReadPart(PackageSource& source, uint64_t offset, std::vector<uint8_t>& buffer) {
    // A short read fails before descrambling, so a partial part is never descrambled or kept.
    if (source.ReadAt(offset, buffer) != buffer.size()) {
        return false;
    }
    Descramble(buffer);
    return true;
}

} // namespace

// Checks the ids, the block size, each non-empty entry, and then the total size, in that order.
// Only the first problem is returned.
std::string Malformation(const FW_PACKAGE_TRAILER& trailer, uint64_t fileSize) {
    const struct {
        const char* what;
        uint32_t id;
    } ids[] = {{"boot-mode vendor id", trailer.IapVendorId()},
               {"boot-mode product id", trailer.IapProductId()},
               {"application-mode vendor id", trailer.ApVendorId()},
               {"application-mode product id", trailer.ApProductId()}};
    for (const auto& id : ids) {
        // No device could ever match such an id, and the updater would wait for one for ever.
        if (id.id > kMaxUsbId) {
            return std::string("the ") + id.what + " " + Hex(id.id) + " is not a USB id (at most 0xFFFF)";
        }
    }
    // For example, a block size of 0 or 61 is refused, while 1 through 60 pass.
    if (trailer.BlockSize() == 0 || trailer.BlockSize() > kMaxBlockSize) {
        return "the block size " + std::to_string(trailer.BlockSize()) + " is not 1 to " + std::to_string(kMaxBlockSize);
    }
    for (size_t i = 0; i < kImageCount; ++i) {
        const FW_IMAGE_ENTRY entry = trailer.Entry(i);
        if (entry.IsEmpty()) {
            continue;
        }
        // For example, a record size of 28 is refused, because the update overwrites the first 30
        // bytes.
        if (entry.RecordSize() < kMinVerRecordSize) {
            return "entry " + std::to_string(i) + ": the version record of " + std::to_string(entry.RecordSize()) +
                   " bytes is shorter than " + std::to_string(kMinVerRecordSize);
        }
        if (!entry.NameHasNul()) {
            return "entry " + std::to_string(i) + ": the name has no NUL";
        }
    }
    // Every size is walked back from the trailer, so together they must stay inside the file.
    if (trailer.TotalSize() > fileSize) {
        return "the parts claim " + std::to_string(trailer.TotalSize()) + " bytes, more than the file's " +
               std::to_string(fileSize);
    }
    return {};
}

// Uses the same EntryCrc32 as the writer, over the buffers as read and descrambled. Empty entries
// are skipped, so each result keeps its entry number in `index`.
std::vector<EntryChecksum> EntryChecksums(const FwPackage& pkg) {
    std::vector<EntryChecksum> sums;
    for (size_t i = 0; i < kImageCount; ++i) {
        const FW_IMAGE_ENTRY entry = pkg.Entry(i);
        if (!entry.IsEmpty()) {
            sums.push_back({i, entry.StoredCrc(), EntryCrc32(pkg.m_pImage[i], pkg.m_pVerRecord[i])});
        }
    }
    return sums;
}

bool ReadPackage(FwPackage& pkg, PackageSource& source, const MessageSink& sink, const ReadOptions& options) {
    // Cleared at the start so that nothing from a previous read survives, even on success.
    pkg.Clear();

    const std::optional<uint64_t> fileSize = source.Size();
    // An unknown size is treated the same as a file too short to hold a trailer.
    if (!fileSize || *fileSize < kTrailerSize) {
        return Fail(pkg, sink, options, kFailRead, "the file is shorter than a package trailer");
    }
    const uint64_t trailerStart = *fileSize - kTrailerSize;
    if (source.ReadAt(trailerStart, pkg.m_package) != kTrailerSize) {
        return Fail(pkg, sink, options, kFailRead, "the trailer cannot be read");
    }
    // Descrambled before the marker check, because the marker is compared on plain bytes.
    Descramble(pkg.m_package);

    const FW_PACKAGE_TRAILER trailer = pkg.Trailer();
    if (!trailer.HasMarker()) {
        return Fail(pkg, sink, options, kNoFirmware, "the file ends in no package (no marker)");
    }
    if (std::string wrong = Malformation(trailer, *fileSize); !wrong.empty()) {
        return Fail(pkg, sink, options, kNoFirmware, std::move(wrong));
    }

    // Walk backward from the trailer: entry 8's record, entry 8's image, entry 7's record, ...
    // Malformation has bounded the sum of all sizes by the file size, so `position` cannot wrap.
    uint64_t position = trailerStart;
    // Counts down from 8 to 0; the post-decrement stops after 0 without the unsigned index
    // wrapping.
    for (size_t i = kImageCount; i-- > 0;) {
        const FW_IMAGE_ENTRY entry = trailer.Entry(i);
        // Each record sits nearer the trailer than its image, so it is read first. Sizes are
        // subtracted from `position` before reading, because each part ends where the previous one
        // starts.
        pkg.m_pVerRecord[i].resize(entry.RecordSize());
        position -= entry.RecordSize();
        if (!entry.IsEmpty() && !ReadPart(source, position, pkg.m_pVerRecord[i])) {
            return Fail(pkg, sink, options, kFailRead, "entry " + std::to_string(i) + ": the version record reads short");
        }
        pkg.m_pImage[i].resize(entry.ImageSize());
        position -= entry.ImageSize();
        if (!entry.IsEmpty() && !ReadPart(source, position, pkg.m_pImage[i])) {
            return Fail(pkg, sink, options, kFailRead, "entry " + std::to_string(i) + ": the image reads short");
        }
    }

    // A package damaged after packing (a changed byte, a size that moved data between entries) must
    // never reach the keyboard: its checksums are compared before anything uses it.
    if (trailer.HasChecksums() && options.verifyChecksums) {
        for (const EntryChecksum& sum : EntryChecksums(pkg)) {
            if (!sum.Matches()) {
                return Fail(pkg, sink, options, kNoFirmware,
                            "entry " + std::to_string(sum.index) + ": CRC-32 " + Hex(sum.computed) +
                                " of image and record differs from the stored " + Hex(sum.stored));
            }
        }
    }
    return true;
}

// A failure to open gets its own message with an empty caption, so the application's box shows it.
// Fail is not used here, so `pkg` is cleared explicitly.
bool ReadPackage(FwPackage& pkg, const std::filesystem::path& path, const MessageSink& sink,
                 const ReadOptions& options) {
    pkg.Clear();
    std::unique_ptr<FilePackageSource> source = FilePackageSource::Open(path);
    if (!source) {
        if (options.why) {
            *options.why = "the file cannot be opened";
        }
        if (sink) {
            sink(kCannotOpen, u"", ui::MB_OK);
        }
        return false;
    }
    return ReadPackage(pkg, *source, sink, options);
}

// Wraps the bytes in a memory source so that in-memory files go through the same path as real
// files.
bool ReadPackage(FwPackage& pkg, std::span<const uint8_t> file, const MessageSink& sink, const ReadOptions& options) {
    MemoryPackageSource source(file);
    return ReadPackage(pkg, source, sink, options);
}

} // namespace package
