// Package writing for kestrel-pack.
#include "package/PackageWriter.h"

#include <limits>

#include "package/Crc32.h"
#include "package/Scramble.h"
#include "package/Trailer.h"

namespace package {
namespace {

// Returns the first problem it finds, prefixed with "image N: ", or an empty string. The name
// limit is 29 units so that the 30-unit field keeps a NUL; for example, a 30-unit name is refused
// here and would be refused by Malformation on reading.
std::string CheckImage(size_t slot, const PackageImage& image, bool anyImageSize) {
    const std::string where = "image " + std::to_string(slot) + ": ";
    if (image.name.empty() || image.name.size() >= kEntryNameUnits) {
        return where + "the name must have 1 to " + std::to_string(kEntryNameUnits - 1) + " UTF-16 units";
    }
    // A NUL inside the name would make Name() stop short when the package is read back.
    if (image.name.find(u'\0') != std::u16string::npos) {
        return where + "the name holds a NUL";
    }
    // An empty image would store image size 0, which marks the entry as empty. anyImageSize drops
    // only the multiple-of-4 rule. The u32 limit comes from the 32-bit size field in the entry.
    if (image.image.empty() || (!anyImageSize && image.image.size() % 4 != 0) ||
        image.image.size() > std::numeric_limits<uint32_t>::max()) {
        return where + "the image size " + std::to_string(image.image.size()) +
               (anyImageSize ? " is 0" : " is not a non-zero multiple of 4");
    }
    // For example, a record of 30 bytes passes the minimum but is not a multiple of 4, so the
    // smallest record accepted is 32 bytes.
    if (image.record.size() < kMinVerRecordSize || image.record.size() % 4 != 0 ||
        image.record.size() > std::numeric_limits<uint32_t>::max()) {
        return where + "the version record size " + std::to_string(image.record.size()) +
               " is not a multiple of 4 of at least " + std::to_string(kMinVerRecordSize);
    }
    return {};
}

// Refuses a text of 260 or more units and any text that holds a NUL.
std::string CheckText(const char* what, const std::u16string& text) {
    if (text.size() >= kTextUnits || text.find(u'\0') != std::u16string::npos) {
        return std::string(what) + " must have at most " + std::to_string(kTextUnits - 1) +
               " UTF-16 units and no NUL";
    }
    return {};
}

} // namespace

// Checks the ids, then the block size, then the texts, then the images, and reports only the first
// failure. These are the limits Malformation applies when reading, so a package that passes here
// is not refused for them by the reader.
std::string CheckContents(const PackageContents& c) {
    if (c.iapVendorId > kMaxUsbId || c.iapProductId > kMaxUsbId || c.apVendorId > kMaxUsbId ||
        c.apProductId > kMaxUsbId) {
        return "vendor and product ids must be at most 0xFFFF";
    }
    if (c.blockSize == 0 || c.blockSize > kMaxBlockSize) {
        return "the block size must be 1 to " + std::to_string(kMaxBlockSize);
    }
    // Each pair holds a label and a pointer, so the texts are checked without being copied.
    for (const auto& [what, text] : {std::pair{"the title", &c.title}, std::pair{"the company", &c.company},
                                     std::pair{"the product", &c.product}, std::pair{"the version", &c.versionText}}) {
        if (std::string error = CheckText(what, *text); !error.empty()) {
            return error;
        }
    }
    // A package must hold at least one image; one with nine empty slots is refused.
    bool any = false;
    for (size_t i = 0; i < kImageCount; ++i) {
        if (c.images[i]) {
            any = true;
            if (std::string error = CheckImage(i, *c.images[i], c.anyImageSize); !error.empty()) {
                return error;
            }
        }
    }
    return any ? std::string() : std::string("the package holds no image");
}

// `why` may be null; the reason is stored only when it is not.
std::optional<std::vector<uint8_t>> BuildPackage(const PackageContents& c, std::string* why) {
    if (std::string error = CheckContents(c); !error.empty()) {
        if (why) {
            *why = std::move(error);
        }
        return std::nullopt;
    }
    // The trailer starts zeroed. Empty slots therefore keep image size 0 and read as empty, and
    // the unused name units stay NUL.
    std::array<uint8_t, kTrailerSize> trailer{};
    TrailerWriter writer(trailer);
    writer.SetHardwareId(c.hardwareId);
    writer.SetMultiTarget(c.multiTarget);
    writer.SetFixedTarget(c.fixedTarget);
    writer.SetIapIds(c.iapVendorId, c.iapProductId);
    writer.SetApIds(c.apVendorId, c.apProductId);
    writer.SetBlockSize(c.blockSize);
    // CheckContents has bounded every text, so these cannot refuse.
    writer.SetTitle(c.title);
    writer.SetCompany(c.company);
    writer.SetProduct(c.product);
    writer.SetVersionText(c.versionText);

    std::array<std::vector<uint8_t>, kImageCount> images;
    std::array<std::vector<uint8_t>, kImageCount> records;
    for (size_t i = 0; i < kImageCount; ++i) {
        if (!c.images[i]) {
            continue;
        }
        const PackageImage& image = *c.images[i];
        // Entry(i) gives a writer over the 80 bytes of entry i inside `trailer`.
        ImageEntryWriter entry = writer.Entry(i);
        entry.SetImageSize(static_cast<uint32_t>(image.image.size()));
        entry.SetRecordSize(static_cast<uint32_t>(image.record.size()));
        entry.SetName(image.name);
        entry.SetLayoutId(image.layoutId);
        entry.SetVersion(image.major, image.minor, image.build);
        // Slots without an image keep empty vectors, and AssemblePackage appends nothing for them.
        images[i] = image.image;
        records[i] = image.record;
    }
    // The CRCs are taken over the plain bytes before scrambling, which matches the reader, since
    // it computes them after descrambling.
    WriteChecksums(trailer, images, records);
    return AssemblePackage(trailer, images, records);
}

// Whether an entry is empty is judged from the image size already in the trailer, not from the
// vectors, so the sizes must be written before this call.
void WriteChecksums(std::span<uint8_t, kTrailerSize> trailer, const std::array<std::vector<uint8_t>, kImageCount>& images,
                    const std::array<std::vector<uint8_t>, kImageCount>& records) {
    for (size_t i = 0; i < kImageCount; ++i) {
        if (!FW_PACKAGE_TRAILER(trailer).Entry(i).IsEmpty()) {
            ImageEntryWriter(trailer.subspan(EntryOffset(i)).first<kEntrySize>())
                .SetCrc(EntryCrc32(images[i], records[i]));
        }
    }
    // The mark byte is at 2840, right after the ninth entry ends, and it is set even when every
    // entry is empty.
    trailer[kChecksumMarkOffset] = kChecksumMarkCrc32;
}

std::vector<uint8_t> AssemblePackage(std::span<const uint8_t, kTrailerSize> trailer,
                                     const std::array<std::vector<uint8_t>, kImageCount>& images,
                                     const std::array<std::vector<uint8_t>, kImageCount>& records) {
    std::vector<uint8_t> out;
    // Each part is scrambled starting from its own first byte, matching the reader, which
    // descrambles every part on its own.
    auto appendScrambled = [&out](std::span<const uint8_t> part) {
        const size_t start = out.size();
        out.insert(out.end(), part.begin(), part.end());
        Scramble(std::span<uint8_t>(out).subspan(start));
    };
    // Putting image before record for each entry places record 8 next to the trailer, so the
    // reader's backward walk meets record i before image i.
    for (size_t i = 0; i < kImageCount; ++i) {
        appendScrambled(images[i]);
        appendScrambled(records[i]);
    }
    // The trailer goes last so that it fills the final 2852 bytes, where the reader looks for it.
    appendScrambled(trailer);
    return out;
}

} // namespace package
