// Listing a package.
#include "tools/kestrel-pack/List.h"

#include <cstdio>
#include <string>

#include "package/ReadPackage.h"
#include "package/WordSum.h"
#include "tools/kestrel-pack/ReadPackageFile.h"
#include "tools/kestrel-pack/Utf.h"

namespace kpack {
namespace {

// Pads with zeros to at least `digits` upper-case hex digits, so Hex(0x1A, 4) gives "001A". The
// 16-byte buffer holds all 8 digits of any 32-bit value plus the terminator.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// Each byte becomes two hex digits. The quoted ASCII form is appended only when every byte lies in
// 0x20..0x7E, so a single control or high byte leaves only the hex.
std::string HardwareIdText(std::span<const uint8_t, package::kHardwareIdSize> id) {
    std::string hex;
    std::string ascii;
    bool printable = true;
    for (uint8_t b : id) {
        hex += Hex(b, 2);
        printable = printable && b >= 0x20 && b <= 0x7E;
        ascii.push_back(static_cast<char>(b));
    }
    return printable ? hex + " (\"" + ascii + "\")" : hex;
}

} // namespace

int ListPackage(const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
    package::FwPackage pkg;
    // Checksums are compared below, so that a damaged package still shows what it holds.
    if (!ReadPackageFile(pkg, file, err, false)) {
        return 1;
    }
    const package::FW_PACKAGE_TRAILER t = pkg.Trailer();
    // Each element carries an entry index with its stored and computed CRC-32. The loop below
    // takes both the order and the set of listed entries from this vector.
    const std::vector<package::EntryChecksum> sums = package::EntryChecksums(pkg);
    out << "title:        " << Utf16ToUtf8(t.Title()) << "\n"
        << "company:      " << Utf16ToUtf8(t.Company()) << "\n"
        << "product:      " << Utf16ToUtf8(t.Product()) << "\n"
        << "version:      " << Utf16ToUtf8(t.VersionText()) << "\n"
        << "hardware id:  " << HardwareIdText(t.HardwareId()) << "\n"
        << "AP device:    " << Hex(t.ApVendorId(), 4) << ":" << Hex(t.ApProductId(), 4) << "\n"
        << "IAP device:   " << Hex(t.IapVendorId(), 4) << ":" << Hex(t.IapProductId(), 4) << "\n"
        << "block size:   " << unsigned{t.BlockSize()} << "\n"
        << "multi-target: " << unsigned{t.MultiTarget()} << "\n"
        << "fixed target: " << unsigned{t.FixedTarget()} << "\n"
        << "package size: " << t.TotalSize() << "\n"
        << "checksums:    " << (t.HasChecksums() ? "CRC-32 per entry" : "none") << "\n";
    // Remembers the first differing entry only, so the refusal names the earliest mismatch while
    // every entry is still printed.
    const package::EntryChecksum* damaged = nullptr;
    for (const package::EntryChecksum& sum : sums) {
        const package::FW_IMAGE_ENTRY e = t.Entry(sum.index);
        out << "entry " << sum.index << ": \"" << Utf16ToUtf8(e.Name()) << "\" layout 0x" << Hex(e.LayoutId(), 4)
            << " version " << unsigned{e.Major()} << "." << unsigned{e.Minor()} << "." << e.Build() << " image "
            << e.ImageSize() << " record " << e.RecordSize() << " sum 0x"
            << Hex(package::WordSum(pkg.m_pImage[sum.index]), 8) << " crc "
            << (t.HasChecksums() ? "0x" + Hex(sum.stored, 8) : std::string("none")) << " computed 0x"
            << Hex(sum.computed, 8);
        // A package without checksums never counts as damaged, whatever the computed values are.
        if (t.HasChecksums() && !sum.Matches()) {
            out << " DIFFERS";
            damaged = damaged ? damaged : &sum;
        }
        out << "\n";
    }
    // The refusal comes after the full listing, so a damaged package still shows all its entries
    // before 1 is returned.
    if (damaged) {
        // What the updater does with this package.
        err << "Fail to find firmware information!\n"
            << "kestrel-pack: entry " << damaged->index << ": CRC-32 0x" << Hex(damaged->computed, 8)
            << " of image and record differs from the stored 0x" << Hex(damaged->stored, 8) << "\n";
        return 1;
    }
    return 0;
}

} // namespace kpack
