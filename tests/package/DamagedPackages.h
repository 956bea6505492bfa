// Damage done to a packed file (executable + package, every part scrambled) as it could happen on
// its way to a user: a changed byte in an image or a record, a size in the image table that moves
// data from one entry to another, ids no USB device can have; and the old form without checksums.
// The package unit tests and the end-to-end test of the updater run the same table.
// Needs entries 0, 1 and 2 filled, each with a version record of 120 bytes (as the demo package).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "package/Layout.h"
#include "package/Scramble.h"
#include "package/Trailer.h"

namespace testing_pkg {

using Bytes = std::vector<uint8_t>;
using TrailerBytes = std::span<uint8_t, package::kTrailerSize>;

// Edits the descrambled trailer at the end of `file`, then scrambles it back.
inline void EditTrailer(Bytes& file, const std::function<void(TrailerBytes)>& edit) {
    const TrailerBytes trailer(file.end() - static_cast<std::ptrdiff_t>(package::kTrailerSize), package::kTrailerSize);
    package::Descramble(trailer);
    edit(trailer);
    package::Scramble(trailer);
}

struct EntrySizes {
    size_t image = 0;
    size_t record = 0;
};

inline EntrySizes SizesOf(const Bytes& file, size_t index) {
    std::array<uint8_t, package::kTrailerSize> trailer{};
    std::copy(file.end() - static_cast<std::ptrdiff_t>(package::kTrailerSize), file.end(), trailer.begin());
    package::Descramble(trailer);
    const package::FW_IMAGE_ENTRY entry = package::FW_PACKAGE_TRAILER(trailer).Entry(index);
    return {entry.ImageSize(), entry.RecordSize()};
}

// File offset of entry `index`'s image (its record follows it), walking back from the trailer.
inline size_t ImageOffset(const Bytes& file, size_t index) {
    size_t position = file.size() - package::kTrailerSize;
    for (size_t i = package::kImageCount; i-- > index;) {
        position -= SizesOf(file, i).record + SizesOf(file, i).image;
    }
    return position;
}

inline size_t RecordOffset(const Bytes& file, size_t index) {
    return ImageOffset(file, index) + SizesOf(file, index).image;
}

struct DamageCase {
    const char* what;
    std::function<void(Bytes&)> apply;
    bool refused;      // false: the updater reads it as packed
    const char* why;   // what the reader says was wrong (for the support log)
};

inline std::vector<DamageCase> DamageTable() {
    auto entry = [](TrailerBytes t, size_t i) { return package::TrailerWriter(t).Entry(i); };
    return {
        {"one flipped bit in entry 0's image",
         [](Bytes& f) { f[ImageOffset(f, 0) + 1001] ^= 0x01; }, true, "entry 0: CRC-32"},
        {"one flipped byte in entry 2's version record",
         [](Bytes& f) { f[RecordOffset(f, 2) + 50] ^= 0xFF; }, true, "entry 2: CRC-32"},
        {"entry 2's record size 120 changed to 30",
         [entry](Bytes& f) { EditTrailer(f, [&](TrailerBytes t) { entry(t, 2).SetRecordSize(30); }); }, true,
         "CRC-32"},
        {"90 bytes shifted from entry 1's record to entry 2's image",
         [entry](Bytes& f) {
             const auto image2 = static_cast<uint32_t>(SizesOf(f, 2).image);
             EditTrailer(f, [&](TrailerBytes t) {
                 entry(t, 1).SetRecordSize(30);
                 entry(t, 2).SetImageSize(image2 + 90);
             });
         }, true, "entry 1: CRC-32"},
        {"entry 1's stored checksum changed",
         [](Bytes& f) {
             EditTrailer(f, [](TrailerBytes t) { t[package::EntryOffset(1) + package::kEntryCrcOffset] ^= 0x10; });
         }, true, "entry 1: CRC-32"},
        {"application-mode vendor id 0x137A1",
         [](Bytes& f) { EditTrailer(f, [](TrailerBytes t) { package::TrailerWriter(t).SetApIds(0x137A1, 0x0101); }); },
         true, "application-mode vendor id 0x137A1"},
        {"boot-mode product id 0x10000",
         [](Bytes& f) { EditTrailer(f, [](TrailerBytes t) { package::TrailerWriter(t).SetIapIds(0x37A1, 0x10000); }); },
         true, "boot-mode product id 0x10000"},
        {"the old form without checksums (another packer's)",
         [](Bytes& f) {
             EditTrailer(f, [](TrailerBytes t) {
                 t[package::kChecksumMarkOffset] = 0;
                 for (size_t i = 0; i < package::kImageCount; ++i) {
                     std::fill_n(t.begin() + static_cast<std::ptrdiff_t>(package::EntryOffset(i) + package::kEntryCrcOffset), 4, 0);
                 }
             });
         }, false, ""},
        {"an undamaged package", [](Bytes&) {}, false, ""},
    };
}

} // namespace testing_pkg
