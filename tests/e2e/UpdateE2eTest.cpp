// kestrel-demo end to end against the simulated keyboard: exit codes of silent runs, the flash and
// version area the keyboard ends with, the refusals, the recovery of a keyboard in boot mode, the
// bound on waiting for the boot-mode device, the progress line of a silent run in a terminal, a
// window-mode run on the headless display that launches the chained program, closed output
// streams, and requests to stop (signals).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "tests/support/DemoRecords.h"
#include "tests/support/RunProcess.h"

namespace {

using testing_support::BackgroundProcess;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::TempDir;
namespace fs = std::filesystem;

using testing_support::PatchedRecord;
using testing_support::ReadFile;

class UpdateE2e : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_images = new TempDir();
        const ProcessResult made = RunProcess({KESTREL_PACK_BIN, "--demo-images", s_images->Path()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    static void TearDownTestSuite() {
        delete s_images;
        s_images = nullptr;
    }

    // A silent or window-mode run of `binary` with the simulated keyboard set up by `sim`.
    ProcessResult Run(const std::vector<std::string>& args, const std::string& sim,
                      const std::string& binary = KESTREL_DEMO_BIN, bool errOnTerminal = false) {
        ProcessOptions options = Options(sim);
        options.errOnTerminal = errOnTerminal;
        std::vector<std::string> argv = {binary};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, options);
    }

    ProcessOptions Options(const std::string& sim) const {
        ProcessOptions options;
        options.env["KESTREL_HID"] = "sim";
        options.env["KESTREL_SIM"] = "time-scale=25;dump=" + DumpPath() + (sim.empty() ? "" : ";" + sim);
        options.env["KESTREL_DISPLAY"] = "headless";
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "KESTREL_DEBUG"};
        options.timeout = std::chrono::seconds(30);
        return options;
    }

    std::string DumpPath() const { return m_runtime.Path() + "/flash.bin"; }
    std::vector<uint8_t> Flash() const { return ReadFile(DumpPath()); }
    std::vector<uint8_t> VersionArea() const { return ReadFile(DumpPath() + ".ver"); }
    // What the keyboard counted of requests a real keyboard would not take (PATH.strict).
    std::string StrictCounts() const {
        const std::vector<uint8_t> text = ReadFile(DumpPath() + ".strict");
        return std::string(text.begin(), text.end());
    }
    static std::vector<uint8_t> Image(int n) { return ReadFile(s_images->Path() + "/image" + std::to_string(n) + ".bin"); }
    static std::vector<uint8_t> Record(int n) {
        return PatchedRecord(ReadFile(s_images->Path() + "/record" + std::to_string(n) + ".bin"));
    }

    TempDir m_runtime;
    static TempDir* s_images;
};

TempDir* UpdateE2e::s_images = nullptr;

struct InstallCase {
    const char* name;
    std::vector<std::string> args;
    std::string sim;
    int image;  // the image the keyboard ends with
};

TEST_F(UpdateE2e, SilentRunsInstallTheImageAndVersionRecord) {
    const InstallCase cases[] = {
        {"older keyboard, layout 0409", {"-silent"}, "", 0},
        {"layout 0407 picks Deutsch", {"-silent"}, "layout=0x0407", 1},
        {"newer keyboard with -force", {"-silent", "-force"}, "version=9.0.0", 0},
        {"bin:3 lifts the refusal and picks entry 2", {"-silent", "bin:3"}, "version=9.0.0", 2},
        {"same version is installed again", {"-silent"}, "version=1.2.30", 0},
        {"keyboard that starts in boot mode is recovered", {"-silent"}, "keyboard=iap", 0},
        {"one wrong checksum: a second pass", {"-silent"}, "fault=checksum-once", 0},
        {"one weak bit in the flash: a second pass", {"-silent"}, "fault=weak-bit-once", 0},
        {"one wrong pointer", {"-silent"}, "fault=wrong-pointer-once", 0},
        {"one version read-back differs", {"-silent"}, "fault=version-readback-once", 0},
        {"numbered reports: report id 7", {"-silent"}, "report-id=7", 0},
        {"erase and write pointer answered just inside their windows", {"-silent"}, "delay=erase:5700,set-pointer:850", 0},
    };
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        const ProcessResult result = Run(c.args, c.sim);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(Flash(), Image(c.image));
        EXPECT_EQ(VersionArea(), Record(c.image));
        EXPECT_EQ(StrictCounts(), "0\npadding 0\nreport-id 0\npacing 0\n");
    }
}

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    std::string sim;
    int exitCode;
    const char* err;  // a text expected on standard error ("" for none)
};

TEST_F(UpdateE2e, SilentRunsEndWithTheirExitCode) {
    const ExitCase cases[] = {
        {"no keyboard", {"-silent"}, "keyboard=none", 2, ""},
        {"checksum always wrong", {"-silent"}, "fault=checksum-always", 1, ""},
        {"version read-back always differs", {"-silent"}, "fault=version-readback-always", 1, ""},
        {"unplugged during the write", {"-silent"}, "fault=unplug-during-write", 1, ""},
        {"no layout for the keyboard", {"-silent"}, "layout=0x0411", 3, "kestrel: Layout Fail!\n"},
        {"hardware id mismatch, even with bin:", {"-silent", "bin:1"}, "hwid=000102030405060708090A0B0C0D0E0F", 3,
         "kestrel: HW Setup Error!\n"},
        {"bin: names an empty entry", {"-silent", "bin:5"}, "", 3, "kestrel: Layout Fail!\n"},
        {"newer keyboard is refused", {"-silent"}, "version=9.0.0", 3,
         "kestrel: No update needed: the latest firmware is already installed.\n"},
        {"boot-mode device never comes", {"-silent"}, "fault=never-returns", 1, ""},
        {"application device comes back instead of the boot loader", {"-silent"}, "fault=return-as-ap", 1, ""},
        {"keyboard refuses the switch", {"-silent"}, "fault=refuse-iap", 1, ""},
        // Answers that come only after the run: every erase, or every write pointer, ends by time-out.
        // (An answer just after its window would be taken by the next identical request, whose
        // bytes 0-3 it echoes.)
        {"erase never answered in time", {"-silent"}, "delay=erase:600000;time-scale=40", 1, ""},
        {"write pointer never answered in time", {"-silent"}, "delay=set-pointer:600000", 1, ""},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        const ProcessResult result = Run(c.args, c.sim);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
}

struct TerminalCase {
    const char* name;
    std::string sim;
    int exitCode;
    const char* plainErr;  // standard error when it is not a terminal
    const char* last;      // the line the run ends with on a terminal
    bool bar;              // a progress line with a bar comes before it
};

TEST_F(UpdateE2e, SilentRunInATerminalDrawsOneProgressLineAndEndsWithTheOutcome) {
    const TerminalCase cases[] = {
        {"success", "time-scale=5", 0, "", "kestrel: The firmware has been updated. (exit code 0: update succeeded)\n", true},
        {"failure", "time-scale=15;fault=checksum-always", 1, "", "kestrel: The update failed. (exit code 1: update failed)\n", true},
        {"no keyboard", "keyboard=none", 2, "", "kestrel: Plug in your keyboard. (exit code 2: no keyboard at start)\n", false},
        {"refusal", "layout=0x0411", 3, "kestrel: Layout Fail!\n",
         "kestrel: This update has no firmware for this keyboard's layout. (exit code 3: update refused)\n", false},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Not a terminal: standard error carries what it did without the progress line.
        const ProcessResult plain = Run({"-silent"}, c.sim);
        EXPECT_EQ(plain.exitCode, c.exitCode);
        EXPECT_EQ(plain.err, c.plainErr);

        const auto started = std::chrono::steady_clock::now();
        const ProcessResult shown = Run({"-silent"}, c.sim, KESTREL_DEMO_BIN, true);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(shown.exitCode, c.exitCode);
        const std::string& err = shown.err;
        // One line, redrawn in place by carriage returns and ended at the very end. An error line of
        // the run stands on a line of its own: the progress line so far is ended before it.
        ASSERT_GE(err.size(), std::string(c.last).size()) << err;
        const std::string errorLine = c.plainErr;
        if (errorLine.empty()) {
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        } else {
            EXPECT_NE(err.find("\n" + errorLine), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
        }
        const size_t lastStart = err.find_last_of("\r\n", err.size() - 2) == std::string::npos
                                     ? 0
                                     : err.find_last_of("\r\n", err.size() - 2) + 1;
        // The outcome, padded with blanks over what is left of a longer progress line.
        std::string last = err.substr(lastStart);
        last.erase(std::find_if(last.rbegin() + 1, last.rend(), [](char ch) { return ch != ' '; }).base(),
                   last.end() - 1);
        EXPECT_EQ(last, c.last) << err;
        const auto redraws = static_cast<double>(std::count(err.begin(), err.end(), '\r'));
        EXPECT_LE(redraws, 2 + seconds * 4) << err;  // at most four a second
        if (c.bar) {
            EXPECT_TRUE(std::regex_search(err, std::regex("\rkestrel: writing +[0-9]+ % \\[#*-*\\]"))) << err;
        }
    }
}

TEST_F(UpdateE2e, NewerKeyboardIsLeftUntouched) {
    const ProcessResult result = Run({"-silent"}, "version=9.0.0");
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_TRUE(Flash().empty());
    EXPECT_TRUE(VersionArea().empty());
}

TEST_F(UpdateE2e, WindowModeShowsTheResultAndLaunchesTheChainedProgram) {
    // A copy of the program folder with a stand-in for the next updater, spelt otherwise than the
    // lower-cased name the command line stores.
    TempDir folder;
    const fs::path program = fs::path(folder.Path()) / "kestrel-demo";
    fs::copy_file(KESTREL_DEMO_BIN, program);
    fs::permissions(program, fs::perms::owner_all);
    const fs::path next = fs::path(folder.Path()) / "Next.exe";
    const fs::path launched = fs::path(folder.Path()) / "launched.txt";
    {
        std::ofstream script(next);
        script << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << launched.string() << "\"\n";
    }
    fs::permissions(next, fs::perms::owner_all);

    const ProcessResult result = Run({"true", "Next.exe"}, "", program.string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("new firmware has been installed"), std::string::npos) << result.err;
    EXPECT_EQ(Flash(), Image(0));

    // The launch does not wait for the program; give it a moment to write.
    for (int i = 0; i < 100 && !fs::exists(launched); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::vector<uint8_t> argument = ReadFile(launched);
    EXPECT_EQ(std::string(argument.begin(), argument.end()), "true|");
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The first updater gives its guard up before it launches the next one, so the chained updater
// never ends as a second instance however its start and the first one's exit fall: tried many times
// with a chained copy of the updater itself (its output arrives through the inherited pipes).
TEST_F(UpdateE2e, ChainedUpdaterAlwaysFindsTheGuardFree) {
    TempDir folder;
    for (const char* name : {"kestrel-demo", "next"}) {
        const fs::path copy = fs::path(folder.Path()) / name;
        fs::copy_file(KESTREL_DEMO_BIN, copy);
        fs::permissions(copy, fs::perms::owner_all);
    }
    const std::string program = (fs::path(folder.Path()) / "kestrel-demo").string();
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ProcessResult result = Run({"true", "next"}, "time-scale=50", program);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(Count(result.err, "new firmware has been installed"), 2u) << result.err;
        EXPECT_EQ(result.err.find("another update is running"), std::string::npos) << result.err;
    }
}

TEST_F(UpdateE2e, WindowModeFailureAndRefusalShowTheirDialogs) {
    const ExitCase cases[] = {
        {"failed update", {"true"}, "fault=checksum-always", 0, "Update failed"},
        {"boot-mode device never comes", {"true"}, "fault=never-returns", 0, "Update failed"},
        {"application device comes back instead of the boot loader", {"true"}, "fault=return-as-ap", 0, "Update failed"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = Run(c.args, c.sim);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
}

struct ClosedOutputCase {
    const char* name;
    std::vector<std::string> args;
    bool debug;
    bool flashed;
};

// A reader that went away (`kestrel-demo ... | head`) costs lines, never the run.
TEST_F(UpdateE2e, AClosedOutputEndsNothing) {
    const ClosedOutputCase cases[] = {
        {"debug lines of a silent update", {"-silent"}, true, true},
        {"usage text", {"/?"}, false, false},
    };
    for (const ClosedOutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessOptions options = Options("");
        options.closedOutput = true;
        if (c.debug) {
            options.env["KESTREL_DEBUG"] = "1";
            std::erase(options.unsetEnv, "KESTREL_DEBUG");
        }
        std::vector<std::string> argv = {KESTREL_DEMO_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult result = RunProcess(argv, options);
        EXPECT_EQ(result.exitCode, 0);
        if (c.flashed) {
            EXPECT_EQ(Flash(), Image(0));
        }
    }
}

enum class StopMoment { BeforeSwitch, DuringUpdate };

struct StopCase {
    const char* name;
    std::vector<std::string> args;
    std::string sim;
    StopMoment when;
    std::vector<int> signals;
    int exitCode;
    bool flashed;  // the keyboard ends with the whole image
};

// SIGINT, SIGTERM and SIGHUP end a run at once before the switch into boot mode; after it, they
// wait for the update's own end (and say so once), whatever comes again.
TEST_F(UpdateE2e, RequestsToStopNeverCutAFlashShort) {
    const std::string deferred = "kestrel: the update is finishing; stopping now would leave the keyboard in boot mode";
    const StopCase cases[] = {
        {"silent, SIGTERM before the switch", {"-silent"}, "time-scale=1", StopMoment::BeforeSwitch, {SIGTERM}, 1, false},
        {"silent, SIGHUP before the switch", {"-silent"}, "time-scale=1", StopMoment::BeforeSwitch, {SIGHUP}, 1, false},
        {"window, SIGINT before the switch", {}, "time-scale=1", StopMoment::BeforeSwitch, {SIGINT}, 0, false},
        {"silent, SIGTERM twice and SIGINT during the update", {"-silent"}, "time-scale=5", StopMoment::DuringUpdate,
         {SIGTERM, SIGTERM, SIGINT}, 0, true},
        {"window, SIGHUP during the update", {"true"}, "time-scale=5", StopMoment::DuringUpdate, {SIGHUP}, 0, true},
        {"silent, SIGINT during an update that fails", {"-silent"}, "time-scale=10;fault=checksum-always",
         StopMoment::DuringUpdate, {SIGINT}, 1, false},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = m_runtime.Path() + "/support.log";
        const std::string err = m_runtime.Path() + "/stderr.txt";
        fs::remove(log);
        fs::remove(DumpPath());
        ProcessOptions options = Options(c.sim);
        options.env["KESTREL_LOG"] = log;
        options.errorFile = err;
        std::vector<std::string> argv = {KESTREL_DEMO_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        BackgroundProcess process(argv, options);

        // The support log tells how far the run is: its options line follows the stop handler's
        // set-up, and the update thread starts once the keyboard is in boot mode.
        const std::string mark = c.when == StopMoment::BeforeSwitch ? "options" : "update thread starts";
        bool reached = false;
        for (int i = 0; i < 1000 && !reached && process.Running(); ++i) {
            const std::vector<uint8_t> text = ReadFile(log);
            reached = std::string(text.begin(), text.end()).find(mark) != std::string::npos;
            if (!reached) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_TRUE(reached) << mark;
        const auto signalled = std::chrono::steady_clock::now();
        for (const int signal : c.signals) {
            process.Signal(signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        const std::optional<int> code = process.Wait(std::chrono::seconds(30));
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, c.exitCode);
        const std::vector<uint8_t> errBytes = ReadFile(err);
        const std::string errText(errBytes.begin(), errBytes.end());
        if (c.when == StopMoment::BeforeSwitch) {
            EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3) * testing_support::kSlowdown);
            EXPECT_EQ(errText.find(deferred), std::string::npos) << errText;
            EXPECT_TRUE(Flash().empty());
        } else {
            const size_t first = errText.find(deferred);
            EXPECT_NE(first, std::string::npos) << errText;
            EXPECT_EQ(errText.find(deferred, first + 1), std::string::npos) << "said more than once: " << errText;
        }
        if (c.flashed) {
            EXPECT_EQ(Flash(), Image(0));
            EXPECT_EQ(VersionArea(), Record(0));
        }
    }
}

} // namespace
