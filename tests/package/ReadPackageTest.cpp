// The package reader on packages made with the writer functions, written to files behind a
// stand-in executable, and on sources that come up short.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "package/Crc32.h"
#include "package/PackageWriter.h"
#include "package/ReadPackage.h"
#include "package/Scramble.h"
#include "package/Trailer.h"
#include "tests/package/DamagedPackages.h"
#include "tests/package/TempDir.h"
#include "ui/MessageBox.h"

namespace {

using package::FwPackage;
using package::kImageCount;
using package::kTrailerSize;
using Bytes = std::vector<uint8_t>;

// One call made to the message sink, with the text, caption and flags copied out of the views it
// was given.
struct Message {
    std::u16string text;
    std::u16string caption;
    uint32_t flags = 0;
};

struct Recorder {
    std::vector<Message> messages;
    package::MessageSink Sink() {
        // The returned sink captures this, so it appends to this Recorder's list and must not be
        // used after the Recorder is gone; calls are kept in the order they arrive.
        return [this](std::u16string_view text, std::u16string_view caption, uint32_t flags) {
            messages.push_back({std::u16string(text), std::u16string(caption), flags});
        };
    }
};

// Flags carried by every "Error" box in these cases; the box for a file that cannot be opened
// carries MB_OK alone.
constexpr uint32_t kErrorFlags = ui::MB_OK | ui::MB_ICONERROR;

// Gives bytes that vary along the whole buffer, so a part read from a wrong offset cannot match by
// chance, and different seeds keep images and records apart.
Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // i * 7 alone repeats every 256 bytes, so i >> 8 shifts each run: with seed 1, byte 0 is 1
        // and byte 256 is 1 + 1792 + 1 = 1794, which wraps to 2.
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

// A package in its unscrambled parts, so that a case can spoil any field or part before writing.
struct RawPackage {
    Bytes prefix = Pattern(1000, 0x40);   // stands in for the executable
    std::array<uint8_t, kTrailerSize> trailer{};
    std::array<Bytes, kImageCount> images;
    std::array<Bytes, kImageCount> records;

    package::TrailerWriter Writer() { return package::TrailerWriter(trailer); }
    // The entry's sizes are taken from the vectors given, so a case that later sets a size by hand
    // makes the trailer disagree with the bytes actually written.
    void SetImage(size_t slot, Bytes image, Bytes record, std::u16string name = u"Layout") {
        package::ImageEntryWriter entry = Writer().Entry(slot);
        entry.SetImageSize(static_cast<uint32_t>(image.size()));
        entry.SetRecordSize(static_cast<uint32_t>(record.size()));
        entry.SetName(name);
        images[slot] = std::move(image);
        records[slot] = std::move(record);
    }
    // The package bytes follow the prefix directly, so the trailer is always the last kTrailerSize
    // bytes of the file.
    Bytes File() const {
        Bytes file = prefix;
        const Bytes pkg = package::AssemblePackage(trailer, images, records);
        file.insert(file.end(), pkg.begin(), pkg.end());
        return file;
    }
};

// Entries 0 and 2 filled, the rest empty; block size 56.
RawPackage TwoImagePackage() {
    RawPackage raw;
    auto writer = raw.Writer();
    writer.SetBlockSize(56);
    writer.SetTitle(u"Title");
    raw.SetImage(0, Pattern(64, 1), Pattern(32, 2), u"First");
    raw.SetImage(2, Pattern(128, 3), Pattern(40, 4), u"Third");
    return raw;
}

// A refused read must leave no partial state: every image and record buffer is empty and the
// trailer shows no marker.
void ExpectAllEmpty(const FwPackage& pkg, const std::string& what) {
    for (size_t i = 0; i < kImageCount; ++i) {
        EXPECT_TRUE(pkg.m_pImage[i].empty()) << what << ", image " << i;
        EXPECT_TRUE(pkg.m_pVerRecord[i].empty()) << what << ", record " << i;
    }
    EXPECT_FALSE(pkg.Trailer().HasMarker()) << what;
}

class ReadPackageTest : public ::testing::Test {
protected:
    // Each call overwrites the same file and reads it into the fixture's one FwPackage, so
    // whatever an earlier read left stays there unless the reader clears it.
    bool Read(const Bytes& file) {
        const auto path = m_dir.Write("updater.bin", file);
        return package::ReadPackage(m_pkg, path, m_recorder.Sink());
    }

    testing_pkg::TempDir m_dir;
    FwPackage m_pkg;
    Recorder m_recorder;
};

// A package from BuildPackage rather than RawPackage, with only entries 1 and 5 filled, behind
// 5000 prefix bytes; every trailer and entry field must come back as written.
TEST_F(ReadPackageTest, ReadsBuiltPackageBehindAnExecutable) {
    package::PackageContents contents;
    contents.hardwareId = {'O', 'R', 'V', 'A', 'N', 'E', '-', 'K', 'S', '7', '5', '-', 'H', 'W', '0', '1'};
    contents.multiTarget = 1;
    contents.fixedTarget = 3;
    contents.iapVendorId = 0x37A1;
    contents.iapProductId = 0x0F01;
    contents.apVendorId = 0x37A2;
    contents.apProductId = 0x0101;
    contents.blockSize = 60;
    contents.title = u"Title";
    contents.company = u"Company";
    contents.product = u"Product";
    contents.versionText = u"V1.2.30";
    // Fields run name, layout id, major, minor, build, image bytes and record bytes, matching the
    // checks in the loop below.
    contents.images[1] = package::PackageImage{u"Fran\u00e7ais", 0x040C, 1, 2, 300000, Pattern(4096, 9), Pattern(120, 5)};
    contents.images[5] = package::PackageImage{u"Deutsch", 0x0407, 7, 8, 9, Pattern(2048, 6), Pattern(32, 7)};
    std::string why;
    const auto pkgBytes = package::BuildPackage(contents, &why);
    ASSERT_TRUE(pkgBytes) << why;
    Bytes file = Pattern(5000, 0x11);
    file.insert(file.end(), pkgBytes->begin(), pkgBytes->end());

    ASSERT_TRUE(Read(file));
    EXPECT_TRUE(m_recorder.messages.empty());
    const auto trailer = m_pkg.Trailer();
    EXPECT_TRUE(std::equal(contents.hardwareId.begin(), contents.hardwareId.end(), trailer.HardwareId().begin()));
    EXPECT_EQ(trailer.MultiTarget(), 1);
    EXPECT_EQ(trailer.FixedTarget(), 3);
    EXPECT_EQ(trailer.IapVendorId(), 0x37A1u);
    EXPECT_EQ(trailer.IapProductId(), 0x0F01u);
    EXPECT_EQ(trailer.ApVendorId(), 0x37A2u);
    EXPECT_EQ(trailer.ApProductId(), 0x0101u);
    EXPECT_EQ(trailer.BlockSize(), 60);
    EXPECT_EQ(trailer.Title(), u"Title");
    EXPECT_EQ(trailer.Company(), u"Company");
    EXPECT_EQ(trailer.Product(), u"Product");
    EXPECT_EQ(trailer.VersionText(), u"V1.2.30");
    for (size_t i = 0; i < kImageCount; ++i) {
        const auto& expected = contents.images[i];
        const auto entry = m_pkg.Entry(i);
        // An unset slot in contents must give empty buffers and an entry that reports itself
        // empty.
        EXPECT_EQ(m_pkg.m_pImage[i], expected ? expected->image : Bytes{}) << i;
        EXPECT_EQ(m_pkg.m_pVerRecord[i], expected ? expected->record : Bytes{}) << i;
        EXPECT_EQ(entry.IsEmpty(), !expected) << i;
        if (expected) {
            EXPECT_EQ(entry.Name(), expected->name);
            EXPECT_EQ(entry.LayoutId(), expected->layoutId);
            EXPECT_EQ(entry.Major(), expected->major);
            EXPECT_EQ(entry.Minor(), expected->minor);
            EXPECT_EQ(entry.Build(), expected->build);
        }
    }
}

// Entry 8 is the only filled entry, so its image and record end right at the trailer; the offsets
// below pin that layout.
TEST_F(ReadPackageTest, OnlyEntryEightLiesDirectlyBeforeTheTrailer) {
    RawPackage raw;
    raw.Writer().SetBlockSize(56);
    raw.SetImage(8, Pattern(256, 0x21), Pattern(64, 0x22));
    const Bytes file = raw.File();

    // In the file: ... image 8, record 8, trailer; each scrambled on its own.
    Bytes record = raw.records[8];
    Bytes image = raw.images[8];
    package::Scramble(record);
    package::Scramble(image);
    // The 64-byte record starts 64 + kTrailerSize bytes from the end, and the 256-byte image
    // starts 256 bytes before that.
    const size_t recordAt = file.size() - kTrailerSize - record.size();
    // Matching a copy scrambled alone shows each part is scrambled separately, not as one stream
    // with its neighbours.
    ASSERT_TRUE(std::equal(record.begin(), record.end(), file.begin() + static_cast<long>(recordAt)));
    ASSERT_TRUE(std::equal(image.begin(), image.end(), file.begin() + static_cast<long>(recordAt - image.size())));

    ASSERT_TRUE(Read(file));
    EXPECT_EQ(m_pkg.m_pImage[8], raw.images[8]);
    EXPECT_EQ(m_pkg.m_pVerRecord[8], raw.records[8]);
    // Entries 0 to 7 have zero sizes in the trailer, so nothing may be read for them.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(m_pkg.m_pImage[i].empty() && m_pkg.m_pVerRecord[i].empty()) << i;
    }
}

TEST_F(ReadPackageTest, EmptyEntryWithRecordSizeIsSkipped) {
    RawPackage raw = TwoImagePackage();
    // Entry 1 is empty but claims 44 record bytes, which lie between entry 0's and entry 2's data.
    raw.Writer().Entry(1).SetRecordSize(44);
    // These 44 bytes are written into the file, so entry 2's data only lines up if the reader
    // counts them.
    raw.records[1] = Bytes(44, 0xEE);

    ASSERT_TRUE(Read(raw.File()));
    EXPECT_EQ(m_pkg.m_pImage[0], raw.images[0]);
    EXPECT_EQ(m_pkg.m_pVerRecord[0], raw.records[0]);
    EXPECT_EQ(m_pkg.m_pImage[2], raw.images[2]);
    EXPECT_EQ(m_pkg.m_pVerRecord[2], raw.records[2]);
    EXPECT_TRUE(m_pkg.m_pImage[1].empty());
    // The reader counts the 44 bytes when placing entry 2 and sizes the buffer to 44, but leaves
    // it zero-filled instead of copying the 0xEE bytes.
    EXPECT_EQ(m_pkg.m_pVerRecord[1], Bytes(44, 0x00)) << "sized, but nothing read into it";
}

// Trailer bytes 2841 to 2850 are compared: flips at both ends and in the middle of that range
// refuse the package, flips at the neighbours 2840 and 2851 do not.
TEST_F(ReadPackageTest, MarkerBytesCompared) {
    const struct {
        size_t offset;
        bool accepted;
    } cases[] = {{2840, true}, {2841, false}, {2845, false}, {2850, false}, {2851, true}};
    for (const auto& c : cases) {
        RawPackage raw = TwoImagePackage();
        raw.trailer[c.offset] ^= 0x5A;
        // The recorder is shared by all cases, so each case clears it to count only its own
        // message.
        m_recorder.messages.clear();
        EXPECT_EQ(Read(raw.File()), c.accepted) << "byte " << c.offset;
        if (c.accepted) {
            EXPECT_TRUE(m_recorder.messages.empty()) << "byte " << c.offset;
        } else {
            ASSERT_EQ(m_recorder.messages.size(), 1u) << "byte " << c.offset;
            EXPECT_EQ(m_recorder.messages[0].text, u"Fail to find firmware information!");
            EXPECT_EQ(m_recorder.messages[0].caption, u"Error");
            EXPECT_EQ(m_recorder.messages[0].flags, kErrorFlags);
            ExpectAllEmpty(m_pkg, "byte " + std::to_string(c.offset));
        }
    }
}

// Each case spoils a fresh two-image package in one way; accepted cases sit one step from refused
// ones, marking where each rule's edge lies.
TEST_F(ReadPackageTest, MalformedTrailersAreRefused) {
    const std::u16string noNul(30, u'N');
    const struct {
        const char* what;
        std::function<void(RawPackage&)> spoil;
        bool accepted;
    } cases[] = {
        {"block size 0", [](RawPackage& r) { r.Writer().SetBlockSize(0); }, false},
        {"block size 61", [](RawPackage& r) { r.Writer().SetBlockSize(61); }, false},
        {"block size 1", [](RawPackage& r) { r.Writer().SetBlockSize(1); }, true},
        {"block size 60", [](RawPackage& r) { r.Writer().SetBlockSize(60); }, true},
        {"record of 29 bytes", [](RawPackage& r) { r.SetImage(2, Pattern(128, 3), Pattern(29, 4)); }, false},
        {"record of 30 bytes", [](RawPackage& r) { r.SetImage(2, Pattern(128, 3), Pattern(30, 4)); }, true},
        {"empty entry, short record", [](RawPackage& r) {
             // An empty entry may claim a record shorter than the 30 bytes a filled entry needs,
             // so that minimum applies to filled entries only.
             r.Writer().Entry(4).SetRecordSize(8);
             r.records[4] = Bytes(8);
         }, true},
        {"name without NUL",
         [&noNul](RawPackage& r) {
             // Entry 0 is refilled first so it counts as filled and its name gets checked.
             r.SetImage(0, Pattern(64, 1), Pattern(32, 2));
             // SetName refuses a name that fills the field, so write the units directly.
             for (size_t u = 0; u < 30; ++u) {
                 // The name field starts 8 bytes into the entry and holds 30 two-byte units; only
                 // the low byte of each unit is written here.
                 r.trailer[package::EntryOffset(0) + 8 + 2 * u] = static_cast<uint8_t>(noNul[u]);
             }
         }, false},
        {"empty entry, name without NUL",
         [](RawPackage& r) {
             // Fills all 60 name bytes of empty entry 6; the case is accepted, so names of empty
             // entries are not checked.
             for (size_t u = 0; u < 60; ++u) {
                 r.trailer[package::EntryOffset(6) + 8 + u] = 'x';
             }
         }, true},
        {"29-unit name", [](RawPackage& r) { r.SetImage(0, Pattern(64, 1), Pattern(32, 2), std::u16string(29, u'n')); },
         true},
        {"image reaches before the file",
         [](RawPackage& r) { r.Writer().Entry(0).SetImageSize(0xFFFFFFF0u); }, false},
        {"record reaches before the file",
         [](RawPackage& r) { r.Writer().Entry(2).SetRecordSize(0xFFFFFFFCu); }, false},
        {"empty entry's record reaches before the file",
         [](RawPackage& r) { r.Writer().Entry(7).SetRecordSize(0x80000000u); }, false},
        {"sizes one byte longer than the file",
         [](RawPackage& r) {
             // With no prefix the package starts at offset 0, and an image size of 65 against 64
             // real bytes makes the sizes one byte longer than the file.
             r.prefix.clear();
             r.Writer().Entry(0).SetImageSize(65);
         }, false},
        {"package fills the whole file",
         [](RawPackage& r) { r.prefix.clear(); }, true},
        {"empty records that sum to 2^32",
         [](RawPackage& r) {
             // 0x80000000 + 0x80000000 = 2^32, which is 0 in 32-bit arithmetic; the refusal shows
             // empty entries' record sizes still count toward the layout and are summed without
             // wrapping.
             r.Writer().Entry(1).SetRecordSize(0x80000000u);
             r.Writer().Entry(3).SetRecordSize(0x80000000u);
         }, false},
    };
    for (const auto& c : cases) {
        RawPackage raw = TwoImagePackage();
        c.spoil(raw);
        m_recorder.messages.clear();
        EXPECT_EQ(Read(raw.File()), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_TRUE(m_recorder.messages.empty()) << c.what;
            // Every accepted case leaves entry 2's image as built, so it must still be found at
            // the right offset.
            EXPECT_EQ(m_pkg.m_pImage[2], raw.images[2]) << c.what;
        } else {
            ASSERT_EQ(m_recorder.messages.size(), 1u) << c.what;
            EXPECT_EQ(m_recorder.messages[0].text, u"Fail to find firmware information!") << c.what;
            EXPECT_EQ(m_recorder.messages[0].caption, u"Error") << c.what;
            EXPECT_EQ(m_recorder.messages[0].flags, kErrorFlags) << c.what;
            ExpectAllEmpty(m_pkg, c.what);
        }
    }
}

TEST_F(ReadPackageTest, FilesTooShortOrMissing) {
    const Bytes whole = TwoImagePackage().File();
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty file", {}},
        {"one byte short of a trailer", Bytes(whole.end() - static_cast<long>(kTrailerSize) + 1, whole.end())},
    };
    for (const auto& c : cases) {
        m_recorder.messages.clear();
        EXPECT_FALSE(Read(c.file)) << c.what;
        ASSERT_EQ(m_recorder.messages.size(), 1u) << c.what;
        EXPECT_EQ(m_recorder.messages[0].text, u"Fail to read Program file!") << c.what;
        EXPECT_EQ(m_recorder.messages[0].caption, u"Error") << c.what;
        EXPECT_EQ(m_recorder.messages[0].flags, kErrorFlags) << c.what;
    }

    m_recorder.messages.clear();
    // A path that does not exist gets its own text ending in a newline, an empty caption and MB_OK
    // alone.
    EXPECT_FALSE(package::ReadPackage(m_pkg, m_dir.Path() / "no-such-file", m_recorder.Sink()));
    ASSERT_EQ(m_recorder.messages.size(), 1u);
    EXPECT_EQ(m_recorder.messages[0].text, u"Can not open Program file!\n");
    EXPECT_EQ(m_recorder.messages[0].caption, u"") << "the application's own box";
    EXPECT_EQ(m_recorder.messages[0].flags, ui::MB_OK);
}

TEST_F(ReadPackageTest, FailureFreesBuffersOfAnEarlierRead) {
    ASSERT_TRUE(Read(TwoImagePackage().File()));
    ASSERT_FALSE(m_pkg.m_pImage[0].empty());
    RawPackage spoilt = TwoImagePackage();
    spoilt.Writer().SetBlockSize(0);
    EXPECT_FALSE(Read(spoilt.File()));
    ExpectAllEmpty(m_pkg, "after a refused read");
    // With a default-constructed sink the reader still returns false for a missing file and shows
    // nothing.
    EXPECT_FALSE(package::ReadPackage(m_pkg, m_dir.Path() / "missing", {})) << "an empty sink is allowed";
}

// Three images with 120-byte records, like the demo package, made by the package writer (so with
// checksums) and put behind a stand-in executable.
package::PackageContents DemoLikeContents() {
    package::PackageContents contents;
    contents.iapVendorId = 0x37A1;
    contents.iapProductId = 0x0F01;
    contents.apVendorId = 0x37A1;
    contents.apProductId = 0x0101;
    contents.blockSize = 56;
    contents.versionText = u"V1.2.30";
    contents.images[0] = package::PackageImage{u"English (US)", 0x0409, 1, 2, 30, Pattern(4096, 1), Pattern(120, 2)};
    contents.images[1] = package::PackageImage{u"Deutsch", 0x0407, 1, 2, 30, Pattern(2048, 3), Pattern(120, 4)};
    contents.images[2] = package::PackageImage{u"Fran\u00e7ais", 0x040C, 1, 2, 30, Pattern(1024, 5), Pattern(120, 6)};
    return contents;
}

Bytes DemoLikeFile() {
    const auto pkg = package::BuildPackage(DemoLikeContents());
    Bytes file = Pattern(3000, 0x77);
    file.insert(file.end(), pkg->begin(), pkg->end());
    return file;
}

// Each damage-table entry is applied to a fresh file; cases not refused must read all three
// entries back as built, refused ones give the generic message while why holds the specific
// reason.
TEST_F(ReadPackageTest, DamagedPackagesAreRefusedAndTheOldFormIsRead) {
    const package::PackageContents contents = DemoLikeContents();
    for (const testing_pkg::DamageCase& c : testing_pkg::DamageTable()) {
        Bytes file = DemoLikeFile();
        c.apply(file);
        m_recorder.messages.clear();
        std::string why;
        // This overload reads from bytes in memory; why receives a detail text that the sink never
        // sees.
        const bool read = package::ReadPackage(m_pkg, file, m_recorder.Sink(), {.why = &why});
        EXPECT_EQ(read, !c.refused) << c.what;
        if (!c.refused) {
            EXPECT_TRUE(m_recorder.messages.empty()) << c.what;
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(m_pkg.m_pImage[i], contents.images[i]->image) << c.what << ", image " << i;
                EXPECT_EQ(m_pkg.m_pVerRecord[i], contents.images[i]->record) << c.what << ", record " << i;
            }
            continue;
        }
        ASSERT_EQ(m_recorder.messages.size(), 1u) << c.what;
        EXPECT_EQ(m_recorder.messages[0].text, u"Fail to find firmware information!") << c.what;
        EXPECT_EQ(m_recorder.messages[0].caption, u"Error") << c.what;
        EXPECT_EQ(m_recorder.messages[0].flags, kErrorFlags) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        ExpectAllEmpty(m_pkg, c.what);
    }
}

// Only filled entries get a checksum, in index order, and its stored value is the CRC over that
// entry's image and record.
TEST_F(ReadPackageTest, ChecksumsOfAReadPackage) {
    const package::PackageContents contents = DemoLikeContents();
    Bytes file = DemoLikeFile();
    ASSERT_TRUE(package::ReadPackage(m_pkg, file, {}));
    EXPECT_TRUE(m_pkg.Trailer().HasChecksums());
    const auto sums = package::EntryChecksums(m_pkg);
    ASSERT_EQ(sums.size(), 3u) << "empty entries have none";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sums[i].index, i);
        EXPECT_EQ(sums[i].stored, package::EntryCrc32(contents.images[i]->image, contents.images[i]->record));
        EXPECT_TRUE(sums[i].Matches());
    }

    // Reading without the comparison (what --list does) keeps a damaged package to show it.
    file[testing_pkg::ImageOffset(file, 1) + 7] ^= 0x40;
    // With verifyChecksums off the damaged package is still read, and EntryChecksums then shows
    // which entry no longer matches.
    ASSERT_TRUE(package::ReadPackage(m_pkg, file, {}, {.verifyChecksums = false}));
    const auto damaged = package::EntryChecksums(m_pkg);
    EXPECT_TRUE(damaged[0].Matches());
    EXPECT_FALSE(damaged[1].Matches());
    EXPECT_EQ(damaged[1].stored, sums[1].stored);
    EXPECT_TRUE(damaged[2].Matches());

    // An empty entry's reserved bytes are not compared, whatever they hold.
    Bytes spare = DemoLikeFile();
    testing_pkg::EditTrailer(spare, [](testing_pkg::TrailerBytes t) {
        // Puts a non-zero byte in the checksum slot of entry 5, which is empty here; the read with
        // default checks still succeeds.
        t[package::EntryOffset(5) + package::kEntryCrcOffset] = 0xAB;
    });
    EXPECT_TRUE(package::ReadPackage(m_pkg, spare, {}));
}

// A source that delivers fewer bytes than asked for when a read touches a given range.
class ShortSource final : public package::PackageSource {
public:
    // Wraps an in-memory source and shortens only those reads whose span overlaps the half-open
    // range [from, to).
    ShortSource(std::span<const uint8_t> bytes, uint64_t from, uint64_t to) : m_memory(bytes), m_from(from), m_to(to) {}
    std::optional<uint64_t> Size() override { return m_memory.Size(); }
    size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override {
        const size_t got = m_memory.ReadAt(offset, out);
        // For from 64 and to 96, a 64-byte read at 0 gives 0 < 96 but 64 > 64 is false, so it is
        // not shortened.
        const bool touches = offset < m_to && offset + out.size() > m_from;
        // One byte fewer than the memory source gave; a read that got nothing stays at zero.
        return touches && got > 0 ? got - 1 : got;
    }

private:
    package::MemoryPackageSource m_memory;
    uint64_t m_from;
    uint64_t m_to;
};

// Each part of the file, trailer included, is shortened in turn; every short read must give the
// read-failure message and leave the package empty.
TEST(ReadPackageShortRead, ReportedAsReadFailure) {
    RawPackage raw = TwoImagePackage();
    raw.prefix.clear();
    const Bytes file = raw.File();
    // Layout without a prefix: image 0 [0, 64), record 0 [64, 96), image 2 [96, 224), record 2 [224, 264).
    const struct {
        const char* what;
        uint64_t from;
        uint64_t to;
    } cases[] = {
        {"image 0", 0, 64},
        {"record 0", 64, 96},
        {"image 2", 96, 224},
        {"record 2", 224, 264},
        {"trailer", file.size() - kTrailerSize, file.size()},
    };
    for (const auto& c : cases) {
        ShortSource source(file, c.from, c.to);
        Recorder recorder;
        FwPackage pkg;
        EXPECT_FALSE(package::ReadPackage(pkg, source, recorder.Sink())) << c.what;
        ASSERT_EQ(recorder.messages.size(), 1u) << c.what;
        EXPECT_EQ(recorder.messages[0].text, u"Fail to read Program file!") << c.what;
        EXPECT_EQ(recorder.messages[0].flags, kErrorFlags) << c.what;
        ExpectAllEmpty(pkg, c.what);
    }
}

} // namespace
