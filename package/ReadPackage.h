// Reading the package that ends the updater's own file: trailer, marker, image table, images and
// version records, each descrambled on its own.
//
// Runs on the calling thread (the user-interface thread, during the main window's initialisation).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/FwPackage.h"
#include "package/PackageSource.h"

namespace package {

// Where the reader's failure messages go. flags are ui::MB_* bits. An empty caption asks for the
// application's own message box (no owner, OK only); the others are owned by the main window.
using MessageSink = std::function<void(std::u16string_view text, std::u16string_view caption, uint32_t flags)>;

// Checks that a trailer (marker already matched) describes a package that fits in a file of
// `fileSize` bytes and that the updater can use: USB ids of at most 0xFFFF, block size 1..60, every
// non-empty entry with a version record of at least 30 bytes and a NUL-terminated name, and all parts
// together no longer than the file. Returns what is wrong (for the support log), or an empty string.
std::string Malformation(const FW_PACKAGE_TRAILER& trailer, uint64_t fileSize);
inline bool IsWellFormed(const FW_PACKAGE_TRAILER& trailer, uint64_t fileSize) {
    return Malformation(trailer, fileSize).empty();
}

// One non-empty entry's CRC-32 as the trailer stores it and as its image and record give it.
struct EntryChecksum {
    size_t index = 0;
    uint32_t stored = 0;
    uint32_t computed = 0;
    bool Matches() const { return stored == computed; }
};

// The checksums of every non-empty entry of a package that has been read, in entry order. The stored
// values mean something only when the trailer HasChecksums().
std::vector<EntryChecksum> EntryChecksums(const FwPackage& pkg);

struct ReadOptions {
    // Refuse a package whose trailer is marked for checksums when an entry's CRC-32 differs. Only
    // `kestrel-pack --list` turns this off, to show the checksums of a damaged package.
    bool verifyChecksums = true;
    // On failure: what was wrong, in words, for the support log and the package tool.
    std::string* why = nullptr;
};

// Fills `pkg` from the file at `path`. True on success. On failure one message goes to `sink`
// (which may be empty) and every buffer of `pkg` is left empty:
//   the file cannot be opened:               "Can not open Program file!\n"        (application box)
//   no whole trailer, or a part reads short: "Fail to read Program file!"          ("Error", error icon)
//   no marker, a malformed trailer, or an entry whose CRC-32 differs from the one stored for it:
//                                            "Fail to find firmware information!"  ("Error", error icon)
// A marked package is checked entry by entry once all parts are read, before ReadPackage returns; a
// package without the mark (another packer's) is read as it is.
bool ReadPackage(FwPackage& pkg, const std::filesystem::path& path, const MessageSink& sink,
                 const ReadOptions& options = {});

// The same over an opened source, or over the bytes of a whole file held in memory.
bool ReadPackage(FwPackage& pkg, PackageSource& source, const MessageSink& sink, const ReadOptions& options = {});
bool ReadPackage(FwPackage& pkg, std::span<const uint8_t> file, const MessageSink& sink,
                 const ReadOptions& options = {});

} // namespace package
