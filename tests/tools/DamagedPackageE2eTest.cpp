// kestrel-demo with its package damaged, run silently against the simulated keyboard: a damaged
// package ends the run with exit code 1 before the keyboard is ever opened, so the keyboard's flash
// and version area stay unwritten; the old form without checksums still updates.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/ReadPackage.h"
#include "tests/package/DamagedPackages.h"
#include "tests/support/DemoRecords.h"
#include "tests/support/RunProcess.h"

namespace {

namespace fs = std::filesystem;
using testing_pkg::Bytes;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::TempDir;

// Reads a file's bytes as one string, so the support log can be searched with find.
std::string ReadText(const fs::path& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Each entry of DamageTable damages its own copy of the demo program, which then runs silently
// against the simulated keyboard; a refused case must end with exit code 1 and leave the simulated
// flash and version area empty, while an accepted case must update the keyboard as the undamaged
// program would.
TEST(DamagedPackageE2e, NothingReachesTheKeyboardFromADamagedPackage) {
    const Bytes demo = ReadFile(KESTREL_DEMO_BIN);
    package::FwPackage packed;
    // The undamaged program is parsed once to learn what a successful run must leave in the dump:
    // its first image and, through PatchedRecord, its first version record.
    ASSERT_TRUE(package::ReadPackage(packed, demo, {}));
    const Bytes image0 = packed.m_pImage[0];
    const Bytes record0 = testing_support::PatchedRecord(packed.m_pVerRecord[0]);

    for (const testing_pkg::DamageCase& c : testing_pkg::DamageTable()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Starting from a fresh copy each time keeps one case's damage out of the next case.
        Bytes file = demo;
        c.apply(file);
        const fs::path program = fs::path(dir.Path()) / "kestrel-demo";
        {
            std::ofstream out(program, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        // The written copy needs execute permission before RunProcess can start it.
        fs::permissions(program, fs::perms::owner_all);

        const fs::path dump = fs::path(dir.Path()) / "flash.bin";
        const fs::path log = fs::path(dir.Path()) / "support.log";
        ProcessOptions options;
        options.env["KESTREL_HID"] = "sim";
        // There is no `strict=` item here, so RunProcess adds `strict=1`; the dump path sits in
        // this case's temporary folder and goes away with it.
        options.env["KESTREL_SIM"] = "time-scale=25;dump=" + dump.string();
        options.env["KESTREL_DISPLAY"] = "headless";
        options.env["KESTREL_LOG"] = log.string();
        // KESTREL_DEBUG is unset because debug output would otherwise join the standard error text
        // searched below.
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "KESTREL_DEBUG"};
        options.timeout = std::chrono::seconds(30);
        const ProcessResult result = testing_support::RunProcess({program.string(), "-silent"}, options);
        const std::string logText = ReadText(log);

        if (!c.refused) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(ReadFile(dump), image0);
            EXPECT_EQ(ReadFile(dump.string() + ".ver"), record0);
            // Only the case named "without checksums" is the old form, whose log reports no
            // checksums; every other accepted case logs the CRC-32 check.
            const bool marked = std::string(c.what).find("without checksums") == std::string::npos;
            EXPECT_NE(logText.find(marked ? "package CRC-32 of every entry checked"
                                          : "package the package carries no checksums"),
                      std::string::npos)
                << logText;
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find("Fail to find firmware information!"), std::string::npos) << result.err;
        EXPECT_TRUE(ReadFile(dump).empty()) << "no flash byte written";
        EXPECT_TRUE(ReadFile(dump.string() + ".ver").empty()) << "no version area written";
        EXPECT_NE(logText.find(" package cannot be read from "), std::string::npos) << logText;
        EXPECT_NE(logText.find(c.why), std::string::npos) << logText;
        // Absent " device " and " phase " entries show the keyboard was never opened; an " exit "
        // entry shows the run still ended through its normal exit path.
        EXPECT_EQ(logText.find(" device "), std::string::npos) << "the keyboard was never opened:\n" << logText;
        EXPECT_EQ(logText.find(" phase "), std::string::npos) << logText;
        EXPECT_NE(logText.find(" exit "), std::string::npos) << "the run ended in order:\n" << logText;
    }
}

} // namespace
