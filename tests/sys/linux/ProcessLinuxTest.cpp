// Linux-only behaviour: argv as UTF-8, the guard's reach, standard output and error.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../ChildProcess.h"
#include "sys/Process.h"
#include "sys/SupportLog.h"
#include "tests/support/RunProcess.h"

namespace {

// Points one standard descriptor at a temporary file while it lives; Text() reads what arrived.
class CapturedFd {
public:
    explicit CapturedFd(int fd) : m_fd(fd), m_file(std::filesystem::temp_directory_path() / systest::UniqueName("kestrel-capture")) {
        std::fflush(nullptr);
        m_saved = ::dup(fd);
        const int target = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(target, fd);
        ::close(target);
    }
    ~CapturedFd() {
        Restore();
        std::filesystem::remove(m_file);
    }
    std::string Text() {
        Restore();
        std::ifstream in(m_file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Restore() {
        if (m_saved < 0) {
            return;
        }
        std::fflush(nullptr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_fd;
    std::filesystem::path m_file;
    int m_saved = -1;
};

// Restores an environment variable when the test ends.
class SavedEnv {
public:
    explicit SavedEnv(const char* name) : m_name(name), m_value(sys::GetEnv(name)) {}
    ~SavedEnv() { sys::SetEnv(m_name, m_value ? m_value->c_str() : nullptr); }

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

TEST(ProcessLinuxTest, CommandLineArgumentsAreArgvAsUtf8) {
    char program[] = "/opt/kestrel";
    char accented[] = "bin:2\xC3\xA9";
    char broken[] = "\xFF";
    char* argv[] = {program, accented, broken, nullptr};
    const std::vector<std::u16string> expected = {u"/opt/kestrel", u"bin:2\u00E9", u"\uFFFD"};
    EXPECT_EQ(sys::CommandLineArguments(3, argv), expected);
    EXPECT_TRUE(sys::CommandLineArguments(0, nullptr).empty());
}

// The guard is one name for the whole machine: no folder, no file, no permission decides who sees
// it. A child with another runtime folder, or another user, finds it held; nothing is left on disk.
TEST(ProcessLinuxTest, GuardIsMachineWideWhateverTheUserAndFolder) {
    SavedEnv savedRuntime("XDG_RUNTIME_DIR");
    const std::filesystem::path runtime = std::filesystem::temp_directory_path() / systest::UniqueName("kestrel-xdg");
    std::filesystem::create_directory(runtime);
    const std::string name = systest::UniqueName("KESTREL_SYS_TEST_MACHINE");
    ASSERT_TRUE(sys::SetEnv("XDG_RUNTIME_DIR", runtime.c_str()));
    ASSERT_TRUE(sys::AcquireSingleInstance(sys::FromUtf8(name)));
    EXPECT_FALSE(std::filesystem::exists(runtime / name));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/tmp") / name));

    const struct {
        const char* label;
        const char* childRuntime;
        bool asNobody;
    } cases[] = {
        {"same runtime folder", runtime.c_str(), false},
        {"no runtime folder", nullptr, false},
        {"another user (when run as root)", nullptr, true},
    };
    ASSERT_TRUE(sys::SetEnv(systest::kProbeGuardNameVar, name.c_str()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(sys::SetEnv("XDG_RUNTIME_DIR", c.childRuntime));
        ASSERT_TRUE(sys::SetEnv(systest::kProbeAsNobodyVar, c.asNobody ? "1" : nullptr));
        EXPECT_EQ(systest::RunChild(systest::kProbeGuardArg), std::optional<std::string>("held"));
    }
    sys::SetEnv(systest::kProbeAsNobodyVar, nullptr);
    sys::SetEnv(systest::kProbeGuardNameVar, nullptr);
    sys::ReleaseSingleInstance();
    std::filesystem::remove_all(runtime);
}

// Released before a chained program starts, the guard is free for it; a process in a network
// namespace of its own (how tests keep their updaters apart) has guards of its own.
TEST(ProcessLinuxTest, GuardIsFreeAfterReleaseAndApartInAnotherNetworkNamespace) {
    const std::string name = systest::UniqueName("KESTREL_SYS_TEST_RELEASE");
    ASSERT_TRUE(sys::AcquireSingleInstance(sys::FromUtf8(name)));
    ASSERT_TRUE(sys::SetEnv(systest::kProbeGuardNameVar, name.c_str()));

    // The test support starts every process in a network namespace of its own.
    const std::filesystem::path result = std::filesystem::temp_directory_path() / systest::UniqueName("kestrel-netns");
    const auto isolated = testing_support::RunProcess({sys::ExecutablePath().string(),
                                                       std::string(systest::kProbeGuardArg) + result.string()});
    EXPECT_EQ(isolated.exitCode, 0);
    std::ifstream in(result);
    std::string seen;
    in >> seen;
    EXPECT_EQ(seen, "free");
    std::filesystem::remove(result);

    sys::ReleaseSingleInstance();
    EXPECT_EQ(systest::RunChild(systest::kProbeGuardArg), std::optional<std::string>("free"));
    sys::SetEnv(systest::kProbeGuardNameVar, nullptr);
}

TEST(ProcessLinuxTest, ConsoleTextGoesToStandardOutputAsUtf8) {
    CapturedFd out(STDOUT_FILENO);
    sys::WriteToParentConsole({u"\n\nKestrel\n", u"/?  \t\t:help\n", std::u16string{0xD83D, 0xDE00, u'\n'}});
    EXPECT_EQ(out.Text(), "\n\nKestrel\n/?  \t\t:help\n\xF0\x9F\x98\x80\n");
}

TEST(ProcessLinuxTest, DebugOutputReachesStandardErrorOnlyWhenEnabled) {
    SavedEnv savedDebug("KESTREL_DEBUG");
    const struct {
        const char* debug;
        const char* expected;
    } cases[] = {{"1", "answer 0xAA\n"}, {"0", ""}, {nullptr, ""}};
    for (const auto& c : cases) {
        ASSERT_TRUE(sys::SetEnv("KESTREL_DEBUG", c.debug));
        CapturedFd err(STDERR_FILENO);
        sys::DebugOutput("answer 0xAA\n");
        EXPECT_EQ(err.Text(), c.expected) << (c.debug ? c.debug : "(unset)");
    }
}

// The updater launches the next program with its support log open; the program must not get it.
TEST(ProcessLinuxTest, LaunchedProgramDoesNotInheritTheSupportLog) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / systest::UniqueName("kestrel-sys-inherit.log");
    sys::testing::ResetSupportLog();
    ASSERT_TRUE(sys::SetEnv("KESTREL_LOG", log.c_str()));
    sys::SupportLog("test", "open before the launch");
    ASSERT_TRUE(sys::SupportLogEnabled());

    const std::optional<std::string> files = systest::RunChild(systest::kOpenFilesArg, "kestrel-sys-files");
    sys::testing::ResetSupportLog();
    sys::SetEnv("KESTREL_LOG", nullptr);
    std::filesystem::remove(log);
    ASSERT_TRUE(files);
    EXPECT_NE(files->find("/proc/"), std::string::npos) << "the listing sees its own directory: " << *files;
    EXPECT_EQ(files->find(log.filename().string()), std::string::npos) << *files;
}

} // namespace
