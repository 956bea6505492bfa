// A package put together here byte by byte from the documented layout, with its own scrambling,
// so that a wrong offset or constant in the package code cannot hide behind the same mistake in
// the package writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/Crc32.h"
#include "package/ReadPackage.h"
#include "package/WordSum.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Scrambling written from the rules: the nibble step undone (low = high + 7, high = low), then the
// pair swaps, then the five-apart swaps.
void ScrambleHere(Bytes& b) {
    // Each byte gets its low nibble as the new high nibble and its high nibble plus 7, modulo 16,
    // as the new low nibble. For example, 0x12 becomes 0x28.
    for (uint8_t& x : b) {
        x = static_cast<uint8_t>(((x & 0x0F) << 4) | (((x >> 4) + 7) & 0x0F));
    }
    // Swaps neighbours 0↔1, 2↔3 and so on; with an odd size the last byte stays where it is.
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        std::swap(b[i], b[i + 1]);
    }
    // Swaps bytes i and i+4 for i = 0, 5, 10 and so on, for as long as i + 5 is below the size.
    // The rules apply the nibble step, the pair swaps and then these swaps, in that order.
    for (size_t i = 0; i + 5 < b.size(); i += 5) {
        std::swap(b[i], b[i + 4]);
    }
}

// Little-endian, low byte first: 0x0413 is stored as 13 04.
void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Little-endian over four bytes: 70000 (0x00011170) is stored as 70 11 01 00.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
// Writes UTF-16 code units with Put16 and adds no terminator, so the text ends at the zeros
// already in the buffer.
void PutText(Bytes& b, size_t at, const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        Put16(b, at + 2 * i, text[i]);
    }
}

TEST(IndependentPackage, AcceptedWithEveryField) {
    // The buffer starts all zero, so every field not set here reads as empty or 0. Byte 2840 stays
    // 0, so no entry needs a checksum.
    Bytes trailer(2852, 0);
    const char* hardwareId = "0123456789ABCDEF";
    for (size_t i = 0; i < 16; ++i) {
        trailer[i] = static_cast<uint8_t>(hardwareId[i]);
    }
    trailer[16] = 1;
    trailer[17] = 2;
    Put32(trailer, 20, 0x1111);
    Put32(trailer, 24, 0x2222);
    Put32(trailer, 28, 0x3333);
    Put32(trailer, 32, 0x4444);
    trailer[36] = 48;
    PutText(trailer, 38, u"Window title");
    PutText(trailer, 558, u"Company");
    // Title, company and product each begin 520 bytes apart (38, 558, 1078), so each holds 260
    // units. This product fills its field up to 1598 and has no zero after it.
    const std::u16string fullProduct(260, u'P');   // fills its field: read up to the field's end
    PutText(trailer, 1078, fullProduct);
    PutText(trailer, 1598, u"V9.8.7");
    // Entry 4 only: 16-byte image, 32-byte record.
    const size_t entry = 2120 + 80 * 4;
    Put32(trailer, entry + 0, 16);
    Put32(trailer, entry + 4, 32);
    PutText(trailer, entry + 8, u"Nederlands");
    Put16(trailer, entry + 68, 0x0413);
    trailer[entry + 70] = 3;
    trailer[entry + 71] = 4;
    Put32(trailer, entry + 72, 70000);
    const std::string marker = ".maaV102";
    for (size_t i = 0; i < marker.size(); ++i) {
        trailer[2841 + i] = static_cast<uint8_t>(marker[i]);
    }

    // Four little-endian 32-bit words, 1 to 4. The word sum expected below is 1 + 2 + 3 + 4 = 10.
    Bytes image = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    Bytes record(32);
    for (size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<uint8_t>(0xC0 + i);
    }
    Bytes file = {'M', 'Z', 0x90, 0x00};
    // The loop takes each part by value, so image, record and trailer stay unscrambled for the
    // comparisons below. Each part is scrambled on its own because the swaps depend on where a
    // byte sits within its part.
    for (Bytes part : {image, record, trailer}) {
        ScrambleHere(part);
        file.insert(file.end(), part.begin(), part.end());
    }

    package::FwPackage pkg;
    std::vector<std::u16string> messages;
    // The callback gathers every message the reader reports; an accepted package must report none.
    ASSERT_TRUE(package::ReadPackage(pkg, file, [&](std::u16string_view text, std::u16string_view, uint32_t) {
        messages.emplace_back(text);
    }));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Bytes(pkg.m_package.begin(), pkg.m_package.end()), trailer);
    EXPECT_EQ(pkg.m_pImage[4], image);
    EXPECT_EQ(pkg.m_pVerRecord[4], record);
    EXPECT_EQ(package::WordSum(pkg.m_pImage[4]), 10u);

    const auto t = pkg.Trailer();
    EXPECT_EQ(std::string(t.HardwareId().begin(), t.HardwareId().end()), hardwareId);
    EXPECT_EQ(t.MultiTarget(), 1);
    EXPECT_EQ(t.FixedTarget(), 2);
    EXPECT_EQ(t.IapVendorId(), 0x1111u);
    EXPECT_EQ(t.IapProductId(), 0x2222u);
    EXPECT_EQ(t.ApVendorId(), 0x3333u);
    EXPECT_EQ(t.ApProductId(), 0x4444u);
    EXPECT_EQ(t.BlockSize(), 48);
    EXPECT_EQ(t.Title(), u"Window title");
    EXPECT_EQ(t.Company(), u"Company");
    EXPECT_EQ(t.Product(), fullProduct);
    EXPECT_EQ(t.VersionText(), u"V9.8.7");
    const auto e = pkg.Entry(4);
    EXPECT_EQ(e.ImageSize(), 16u);
    EXPECT_EQ(e.RecordSize(), 32u);
    EXPECT_EQ(e.Name(), u"Nederlands");
    EXPECT_EQ(e.LayoutId(), 0x0413);
    EXPECT_EQ(e.Major(), 3);
    EXPECT_EQ(e.Minor(), 4);
    EXPECT_EQ(e.Build(), 70000u);
    // The total counts the trailer, the image and the record: 2852 + 16 + 32 = 2900.
    EXPECT_EQ(pkg.Trailer().TotalSize(), 2852u + 16 + 32);
}

// CRC-32 bit by bit, from the definition: reflected polynomial 0xEDB88320, start and final XOR ~0.
uint32_t Crc32Here(const Bytes& bytes) {
    // Starts from all ones; each byte is folded in low bit first.
    uint32_t c = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1) ^ ((c & 1) != 0 ? 0xEDB88320u : 0);
        }
    }
    // The final inversion is why the CRC of no bytes is 0: ~0xFFFFFFFF.
    return ~c;
}

TEST(IndependentPackage, Crc32IsTheUsualOne) {
    const Bytes check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(package::Crc32(check), 0xCBF43926u) << "the published check value";
    EXPECT_EQ(Crc32Here(check), 0xCBF43926u);
    EXPECT_EQ(package::Crc32(Bytes{}), 0u);
    Bytes image(1000);
    Bytes record(120);
    for (size_t i = 0; i < image.size(); ++i) {
        // Filler that varies from byte to byte, so a CRC taken over the wrong span or in the wrong
        // order would differ.
        image[i] = static_cast<uint8_t>(i * 31 + (i >> 3));
    }
    for (size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<uint8_t>(0xA0 ^ i);
    }
    Bytes both = image;
    both.insert(both.end(), record.begin(), record.end());
    // EntryCrc32 must equal one CRC run over the image with the record appended, not a combination
    // of two separate CRCs.
    EXPECT_EQ(package::EntryCrc32(image, record), Crc32Here(both)) << "one CRC over the image followed by the record";
}

// Byte 2840 = 1 marks the package; each non-empty entry holds the CRC-32 of its descrambled image
// followed by its descrambled record in its bytes 76..79, little-endian.
TEST(IndependentPackage, ChecksumsAtTheDocumentedPlaces) {
    const Bytes image = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    const Bytes record(32, 0x5C);
    Bytes both = image;
    both.insert(both.end(), record.begin(), record.end());
    const uint32_t crc = Crc32Here(both);
    const struct {
        const char* what;
        uint8_t mark;
        uint32_t stored;
        bool accepted;
    } cases[] = {
        {"marked, right checksum", 1, crc, true},
        {"marked, checksum one off", 1, crc + 1, false},
        {"marked, checksum of the image alone", 1, Crc32Here(image), false},
        {"not marked, no checksum", 0, 0, true},
        {"another value in byte 2840 is no mark", 2, 0, true},
    };
    for (const auto& c : cases) {
        Bytes trailer(2852, 0);
        trailer[36] = 16;
        // Entry 3 begins at 2120 + 240 = 2360, so its stored CRC sits at bytes 2436 to 2439.
        const size_t entry = 2120 + 80 * 3;
        Put32(trailer, entry + 0, static_cast<uint32_t>(image.size()));
        Put32(trailer, entry + 4, static_cast<uint32_t>(record.size()));
        PutText(trailer, entry + 8, u"Entry");
        Put32(trailer, entry + 76, c.stored);
        // Only the value 1 makes the stored CRC count; with 0 or 2 the stored value is not checked
        // and the package is accepted.
        trailer[2840] = c.mark;
        const std::string marker = ".maaV102";
        std::copy(marker.begin(), marker.end(), trailer.begin() + 2841);
        Bytes file = {'M', 'Z'};
        for (Bytes part : {image, record, trailer}) {
            ScrambleHere(part);
            file.insert(file.end(), part.begin(), part.end());
        }
        std::vector<std::u16string> messages;
        package::FwPackage pkg;
        EXPECT_EQ(package::ReadPackage(pkg, file,
                                       [&](std::u16string_view text, std::u16string_view, uint32_t) {
                                           messages.emplace_back(text);
                                       }),
                  c.accepted)
            << c.what;
        // A refusal reports exactly one message, and an acceptance reports none.
        EXPECT_EQ(messages, c.accepted ? std::vector<std::u16string>{}
                                       : std::vector<std::u16string>{u"Fail to find firmware information!"})
            << c.what;
        // A refused package leaves entry 3's image empty in pkg.
        EXPECT_EQ(pkg.m_pImage[3], c.accepted ? image : Bytes{}) << c.what;
    }
}

} // namespace
