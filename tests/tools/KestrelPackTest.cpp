// The kestrel-pack program itself, run through its path, and the demo package it makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "package/Crc32.h"
#include "package/ReadPackage.h"
#include "package/WordSum.h"
#include "tests/package/DamagedPackages.h"
#include "tests/package/TempDir.h"
#include "tools/kestrel-pack/Demo.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Collects one run of the tool: the value `std::system` returned, plus the text that the shell
// redirected into the stdout and stderr files.
struct ToolRun {
    int status = 0;   // 0 for success; the platform's non-zero status otherwise
    std::string out;
    std::string err;
};

// Reads the whole file in binary mode, so the test compares the captured bytes exactly as the tool
// wrote them, line endings included.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class KestrelPackTest : public ::testing::Test {
protected:
    // Runs the tool through the shell with both streams redirected into the same two files in the
    // temp dir. Each call overwrites them, which is why they are read back right after
    // `std::system`. `args` is pasted unquoted, so callers quote every path with P.
    ToolRun Pack(const std::string& args) {
        const auto out = m_dir.Path() / "stdout.txt";
        const auto err = m_dir.Path() / "stderr.txt";
        // `KESTREL_PACK_PATH` must be a string literal, because it is joined to its neighbouring
        // quotes by literal concatenation rather than by `+`.
        const std::string command = "\"" KESTREL_PACK_PATH "\" " + args + " > \"" + out.string() + "\" 2> \"" +
                                    err.string() + "\"";
        ToolRun run;
        // The status from `std::system` is platform-defined apart from zero, so the tests only
        // ever compare it with 0.
        run.status = std::system(command.c_str());
        run.out = ReadText(out);
        run.err = ReadText(err);
        return run;
    }
    // Quotes the path so the shell keeps a temp dir containing spaces as a single argument.
    std::string P(const std::string& name) const { return "\"" + (m_dir.Path() / name).string() + "\""; }

    // The demo inputs and a stand-in executable; returns the --manifest/--append part of a command.
    std::string DemoArgs() {
        // The tool writes the demo manifest and images into demo/ itself, so each test gets a
        // fresh copy. EXPECT is used here because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_EQ(Pack("--demo-images " + P("demo")).status, 0);
        // Kept in `m_exe` so the tests can check that the packed file starts with exactly these
        // bytes.
        m_exe = Bytes{'M', 'Z', 0x90, 0, 'e', 'x', 'e'};
        m_dir.Write("exe", m_exe);
        // Only the manifest is returned; each test adds its own --append and --output.
        return "--manifest " + P("demo/kestrel-demo.manifest");
    }

    testing_pkg::TempDir m_dir;
    Bytes m_exe;
};

TEST_F(KestrelPackTest, PacksAndListsTheDemo) {
    const std::string manifest = DemoArgs();
    // Packing copies the executable into out and appends the package built from the manifest after
    // it.
    const ToolRun packed = Pack(manifest + " --append " + P("exe") + " --output " + P("out"));
    ASSERT_EQ(packed.status, 0) << packed.err;
    const auto status = std::filesystem::status(m_dir.Path() / "out");
    // The output must carry the owner-execute bit so the packed updater can still be run directly.
    EXPECT_NE(status.permissions() & std::filesystem::perms::owner_exec, std::filesystem::perms::none);

    const Bytes out = testing_pkg::ReadAll(m_dir.Path() / "out");
    // The package must add bytes after the executable, and those executable bytes must be the
    // file's prefix.
    ASSERT_GT(out.size(), m_exe.size());
    EXPECT_TRUE(std::equal(m_exe.begin(), m_exe.end(), out.begin())) << "the executable comes first, unchanged";

    // --list is checked against the package as read in-process by ReadPackage, which gives the
    // test its own copy of the entries to compute expected checksums from.
    const ToolRun list = Pack("--list " + P("out"));
    ASSERT_EQ(list.status, 0) << list.err;
    package::FwPackage pkg;
    ASSERT_TRUE(package::ReadPackage(pkg, m_dir.Path() / "out", {}));
    // Each line is matched as a substring of the listing. Entry lines stop at "sum 0x" because the
    // sums are checked separately below. "\xC3\xA7" is split from "ais" since a hex escape would
    // otherwise swallow the following 'a'.
    for (const std::string line : {
             "title:        Kestrel K75\n",
             "company:      Orvane\n",
             "product:      Kestrel K75\n",
             "version:      V1.2.30\n",
             "hardware id:  4F5256414E452D4B5337352D48573031 (\"ORVANE-KS75-HW01\")\n",
             "AP device:    37A1:0101\n",
             "IAP device:   37A1:0F01\n",
             "block size:   56\n",
             "multi-target: 0\n",
             "fixed target: 0\n",
             "checksums:    CRC-32 per entry\n",
             "entry 0: \"English (US)\" layout 0x0409 version 1.2.30 image 49152 record 120 sum 0x",
             "entry 1: \"Deutsch\" layout 0x0407 version 1.2.30 image 40960 record 120 sum 0x",
             "entry 2: \"Fran\xC3\xA7" "ais\" layout 0x040C version 1.2.30 image 32768 record 120 sum 0x",
         }) {
        EXPECT_NE(list.out.find(line), std::string::npos) << line << "in:\n" << list.out;
    }
    // In a freshly packed file the stored CRC and the recomputed CRC of entry 1 should both equal
    // this value, so it fills two fields of the expected line.
    const unsigned crc = package::EntryCrc32(pkg.m_pImage[1], pkg.m_pVerRecord[1]);
    // The formatted line is 61 characters plus the terminator (17 + 8 + 7 + 8 + 12 + 8 + 1), which
    // fits in 96.
    char sums[96];
    std::snprintf(sums, sizeof sums, "record 120 sum 0x%08X crc 0x%08X computed 0x%08X\n",
                  static_cast<unsigned>(package::WordSum(pkg.m_pImage[1])), crc, crc);
    EXPECT_NE(list.out.find(sums), std::string::npos) << sums << "in:\n" << list.out;
    // The demo fills only slots 0 to 2, and the listing skips slots that have no image.
    EXPECT_EQ(list.out.find("entry 3"), std::string::npos) << "empty entries are not listed";
}

TEST_F(KestrelPackTest, RefusesASecondPackageUnlessReplacing) {
    const std::string manifest = DemoArgs();
    ASSERT_EQ(Pack(manifest + " --append " + P("exe") + " --output " + P("once")).status, 0);
    const Bytes once = testing_pkg::ReadAll(m_dir.Path() / "once");

    // Appending to a file that already ends in a package must fail, name the reason on stderr and
    // leave no output file behind.
    const ToolRun twice = Pack(manifest + " --append " + P("once") + " --output " + P("twice"));
    EXPECT_NE(twice.status, 0);
    EXPECT_NE(twice.err.find("already ends in a package"), std::string::npos) << twice.err;
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "twice"));

    // Replacing in place cuts the old package off: the same bytes as packing the bare executable.
    const ToolRun replaced = Pack(manifest + " --replace --append " + P("once") + " --output " + P("once"));
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(testing_pkg::ReadAll(m_dir.Path() / "once"), once);
}

// --list shows a damaged package with both checksums of every entry and then refuses it as the
// updater would; a package without checksums lists its computed ones only.
TEST_F(KestrelPackTest, ListShowsStoredAndComputedChecksums) {
    const std::string manifest = DemoArgs();
    ASSERT_EQ(Pack(manifest + " --append " + P("exe") + " --output " + P("good")).status, 0);
    Bytes damaged = testing_pkg::ReadAll(m_dir.Path() / "good");
    // Flips one bit 100 bytes into entry 1's image. Only that entry's computed CRC changes, so
    // entry 0 has to stay unflagged.
    damaged[testing_pkg::ImageOffset(damaged, 1) + 100] ^= 0x04;
    m_dir.Write("damaged", damaged);
    Bytes unmarked = testing_pkg::ReadAll(m_dir.Path() / "good");
    // Clearing the checksum mark in the trailer makes the package read as one without stored
    // checksums.
    testing_pkg::EditTrailer(unmarked, [](testing_pkg::TrailerBytes t) { t[package::kChecksumMarkOffset] = 0; });
    m_dir.Write("unmarked", unmarked);

    const ToolRun bad = Pack("--list " + P("damaged"));
    EXPECT_NE(bad.status, 0);
    // stderr carries the updater's own refusal first and then the tool's line naming the failing
    // entry.
    EXPECT_NE(bad.err.find("Fail to find firmware information!\nkestrel-pack: entry 1: CRC-32 0x"), std::string::npos)
        << bad.err;
    // Returns the line that begins at `start`, without its newline, or an empty string when
    // `start` is absent.
    const auto line = [](const std::string& out, const std::string& start) {
        const size_t at = out.find(start);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    const std::string entry0 = line(bad.out, "entry 0:");
    const std::string entry1 = line(bad.out, "entry 1:");
    EXPECT_EQ(entry0.find("DIFFERS"), std::string::npos) << entry0;
    EXPECT_NE(entry1.find("DIFFERS"), std::string::npos) << entry1;
    // " crc 0x" is 7 characters and " computed 0x" is 12, so crc + 7 and computed + 12 point at
    // the 8 hex digits of each value.
    const size_t crc = entry1.find(" crc 0x");
    const size_t computed = entry1.find(" computed 0x");
    ASSERT_NE(crc, std::string::npos) << entry1;
    ASSERT_NE(computed, std::string::npos) << entry1;
    EXPECT_NE(entry1.substr(crc + 7, 8), entry1.substr(computed + 12, 8)) << entry1;
    // Reuses the offset taken from the damaged listing. This relies on entry 1's line having the
    // same fixed-width prefix in both files.
    EXPECT_EQ(entry1.substr(crc + 7, 8), line(Pack("--list " + P("good")).out, "entry 1:").substr(crc + 7, 8))
        << "the stored one is what was packed";

    // A package without the mark still lists successfully; it just has nothing stored to compare
    // against.
    const ToolRun old = Pack("--list " + P("unmarked"));
    EXPECT_EQ(old.status, 0) << old.err;
    EXPECT_NE(old.out.find("checksums:    none\n"), std::string::npos) << old.out;
    EXPECT_NE(line(old.out, "entry 2:").find(" crc none computed 0x"), std::string::npos) << old.out;
}

TEST_F(KestrelPackTest, ReportsFailures) {
    const std::string manifest = DemoArgs();
    m_dir.Write("bad.manifest", Bytes{'t', 'i', 't', 'l', 'e', '\n'});
    // Each case only has to fail with a non-zero status and put its fragment somewhere in stderr,
    // so most cases give just the start of the message or the file name concerned.
    const struct {
        std::string args;
        std::string error;
    } cases[] = {
        {"--list " + P("exe"), "Fail to read Program file!\n"},   // shorter than a trailer
        {"--list " + P("demo/image0.bin"), "Fail to find firmware information!\n"},
        {"--list " + P("nothing-here"), "Can not open Program file!\n"},
        {"--manifest " + P("bad.manifest") + " --append " + P("exe") + " --output " + P("o"), "bad.manifest:1: expected 'key = value'"},
        {"--manifest " + P("none.manifest") + " --append " + P("exe") + " --output " + P("o"), "none.manifest"},
        {manifest + " --append " + P("no-exe") + " --output " + P("o"), "no-exe"},
        {manifest + " --output " + P("o"), "packing needs --manifest, --append and --output"},
        {"--list", "--list needs a value"},
        {"--frobnicate", "unknown argument '--frobnicate'"},
        {"", "give exactly one of"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Pack(c.args);
        EXPECT_NE(run.status, 0) << c.args;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.args << "\nstderr: " << run.err;
    }
    // --help is the one invocation without a mode that succeeds, and it prints the usage on
    // stdout.
    const ToolRun help = Pack("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("kestrel-pack --manifest M --append EXE --output OUT"), std::string::npos);
}

// The demo inputs are fixed bytes: xorshift32 words seeded by (index + 1) * 0x9E3779B9, records with
// 30 zero bytes and then a text.
TEST(DemoImages, AreTheDocumentedBytes) {
    for (size_t index = 0; index < 3; ++index) {
        // Each image has its own seed: (index + 1) times the constant, wrapped to 32 bits.
        uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
        const Bytes image = kpack::DemoImage(index, 4096);
        // Each 4-byte step advances xorshift32 once, using shifts of 13, 17 and 5. The 4096-byte
        // size is a multiple of 4, so i + 3 always stays in range.
        for (size_t i = 0; i < image.size(); i += 4) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Bytes are assembled little-endian. The top byte is widened to `uint32_t` first
            // because a promoted int shifted by 24 can overflow; the lower three bytes stay below
            // 2^24.
            const uint32_t word = image[i] | (image[i + 1] << 8) | (image[i + 2] << 16) | (uint32_t{image[i + 3]} << 24);
            ASSERT_EQ(word, x) << "image " << index << " byte " << i;
        }
        const Bytes record = kpack::DemoRecord(index);
        ASSERT_EQ(record.size(), 120u);
        EXPECT_EQ(Bytes(record.begin(), record.begin() + 30), Bytes(30, 0));
        const std::string text = "Kestrel demo record " + std::to_string(index) + " ";
        // The cast gives the iterator offset a signed type, since the string's size is unsigned.
        EXPECT_EQ(std::string(record.begin() + 30, record.begin() + 30 + static_cast<long>(text.size())), text);
    }
    // Different seeds must give different bytes, even over only the first 64 bytes.
    EXPECT_NE(kpack::DemoImage(0, 64), kpack::DemoImage(1, 64));
}

} // namespace
