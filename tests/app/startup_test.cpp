// Start-up of the real executables: the usage text, the single-instance guard, and what a run without
// a readable package ends with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProcess.h"

namespace {

using testing_support::ProcessOptions;
using testing_support::RunProcess;
using testing_support::TempDir;

const char kUsageUtf8[] = "\n\nOrvane Kestrel V1.00\n"
                          "/?  \t\t:help Info\n"
                          "bin:  \t\t:force to update the bin(layout),\n\t\t but still check the version. ex: bin:2\n"
                          "-silent  \t:don't show ui and auto to update fw\n"
                          "-force  \t:force to update fw (Ignore Ver)\n"
                          "\n\nPlease press enter key to end\n";

// Every run starts in a network namespace of its own (the test support does that), so the guards of
// parallel tests never see each other.
class Startup : public ::testing::Test {
protected:
    ProcessOptions Options() const {
        ProcessOptions options;
        options.env["KESTREL_HID"] = "sim";
        options.env["KESTREL_SIM"] = "keyboard=none";
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "KESTREL_DEBUG"};
        options.timeout = std::chrono::seconds(30);
        return options;
    }
    TempDir m_runtime;
};

TEST_F(Startup, UsageTextIsPrintedExactlyAndEndsWithZero) {
    for (const char* word : {"/?", "/HELP", "x/helpme"}) {
        const auto result = RunProcess({KESTREL_DEMO_BIN, "-silent", word}, Options());
        EXPECT_EQ(result.exitCode, 0) << word;
        EXPECT_EQ(result.out, kUsageUtf8) << word;
    }
}

struct SecondCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
};

// A second updater says so and never passes for a successful update: silent runs end with 1. The
// guard is looked at first, so even a usage request prints no usage text.
TEST_F(Startup, SecondInstanceSaysSoAndASilentOneEndsWithOne) {
    // One network namespace holds both: a first updater (a window that waits for a keyboard) and,
    // once its support log shows it past the guard, the second one.
    const std::string script =
        "KESTREL_LOG=\"$LOGFILE\" \"$DEMO\" >/dev/null 2>&1 & first=$!\n"
        "for i in $(seq 500); do grep -q ' options ' \"$LOGFILE\" 2>/dev/null && break; sleep 0.02; done\n"
        "\"$DEMO\" \"$@\"; code=$?\n"
        "kill $first; wait $first 2>/dev/null; exit $code\n";
    const SecondCase cases[] = {
        {"silent", {"-silent"}, 1},
        {"window", {}, 0},
        {"usage text", {"/?"}, 0},
        {"usage text with -silent", {"-silent", "/?"}, 0},
    };
    for (const SecondCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessOptions options = Options();
        options.env["KESTREL_DISPLAY"] = "headless";
        options.env["DEMO"] = KESTREL_DEMO_BIN;
        options.env["LOGFILE"] = m_runtime.Path() + "/" + std::to_string(&c - cases) + ".log";
        std::vector<std::string> argv = {"/bin/sh", "-c", script, "second"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto second = RunProcess(argv, options);
        EXPECT_EQ(second.exitCode, c.exitCode);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, "kestrel: another update is running\n");
    }
}

TEST_F(Startup, WindowModeWithoutDisplaySaysSoAndEndsWithZero) {
    const auto window = RunProcess({KESTREL_DEMO_BIN}, Options());
    EXPECT_EQ(window.exitCode, 0);
    EXPECT_NE(window.err.find("no display available"), std::string::npos) << window.err;
}

TEST_F(Startup, UpdaterWithoutPackageSaysSoAndEnds) {
    // Window mode ends with 0; a silent run must not report that as success.
    ProcessOptions headless = Options();
    headless.env["KESTREL_DISPLAY"] = "headless";
    const auto window = RunProcess({KESTREL_BIN}, headless);
    EXPECT_EQ(window.exitCode, 0);
    EXPECT_NE(window.err.find("Fail to find firmware information!"), std::string::npos) << window.err;

    // A silent run shows no box: the reader's message is one line on standard error.
    const auto silent = RunProcess({KESTREL_BIN, "-silent"}, Options());
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_NE(silent.err.find("kestrel: Fail to find firmware information!\n"), std::string::npos) << silent.err;
}

} // namespace
