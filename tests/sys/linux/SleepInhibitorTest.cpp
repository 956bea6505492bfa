// The sleep inhibitor against a stand-in for logind: python-dbusmock's logind template on a private
// bus of our own, which DBUS_SYSTEM_BUS_ADDRESS names as the system bus. Also: no bus at all, and a
// bus without logind, where the holder holds nothing and the caller goes on at once.
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include "sys/Process.h"
#include "sys/SleepInhibitor.h"
#include "tests/support/RunProcess.h"

namespace {

using Inhibitor = std::array<std::string, 4>;  // what, who, why, mode
constexpr char kPython[] = "/usr/bin/python3";
constexpr char kDbusDaemon[] = "/usr/bin/dbus-daemon";

// Restores an environment variable when the test ends.
class SavedEnv {
public:
    explicit SavedEnv(const char* name) : m_name(name), m_value(sys::GetEnv(name)) {}
    ~SavedEnv() { sys::SetEnv(m_name, m_value ? m_value->c_str() : nullptr); }

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

// logind's list of inhibitors on the system bus; nullopt when nobody answers.
std::optional<std::vector<Inhibitor>> ListInhibitors() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        return std::nullopt;
    }
    sd_bus_message* reply = nullptr;
    sd_bus_error error{nullptr, nullptr, 0};  // SD_BUS_ERROR_NULL is a C compound literal
    std::optional<std::vector<Inhibitor>> list;
    if (sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "ListInhibitors", &error, &reply, "") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "(ssssuu)") >= 0) {
        list.emplace();
        const char* what = nullptr;
        const char* who = nullptr;
        const char* why = nullptr;
        const char* mode = nullptr;
        uint32_t uid = 0;
        uint32_t pid = 0;
        while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) {
            list->push_back({what, who, why, mode});
        }
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return list;
}

template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class SleepInhibitorTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kDbusDaemon) ||
            testing_support::RunProcess({kPython, "-c", "import dbusmock"}).exitCode != 0) {
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock (scripts/setup.sh installs them)";
        }
    }

    // A private bus, named as the system bus from now on.
    void StartBus() {
        m_socket = m_dir.Path() + "/system_bus_socket";
        m_bus.emplace(std::vector<std::string>{kDbusDaemon, "--session", "--nofork", "--nopidfile",
                                               "--address=unix:path=" + m_socket});
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(m_socket); }));
        ASSERT_TRUE(sys::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_socket).c_str()));
    }

    // python-dbusmock's logind on that bus.
    void StartLogind() {
        testing_support::ProcessOptions options;
        options.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + m_socket;
        m_logind.emplace(std::vector<std::string>{kPython, "-m", "dbusmock", "--system", "--template", "logind"},
                         options);
        ASSERT_TRUE(WaitFor([] { return ListInhibitors().has_value(); }));
    }

    SavedEnv m_savedAddress{"DBUS_SYSTEM_BUS_ADDRESS"};
    testing_support::TempDir m_dir;
    std::string m_socket;
    std::optional<testing_support::BackgroundProcess> m_bus;
    std::optional<testing_support::BackgroundProcess> m_logind;
};

TEST_F(SleepInhibitorTest, LogindBlocksSleepAndShutdownWhileHeld) {
    StartBus();
    StartLogind();
    {
        sys::CSleepInhibitor inhibitor("Kestrel", "firmware being written");
        EXPECT_TRUE(inhibitor.Held());
        const auto list = ListInhibitors();
        ASSERT_TRUE(list.has_value());
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ(list->front(), (Inhibitor{"sleep:shutdown", "Kestrel", "firmware being written", "block"}));
    }
    // Dropping the holder closes logind's descriptor, which ends the inhibitor.
    EXPECT_TRUE(WaitFor([] {
        const auto list = ListInhibitors();
        return list && list->empty();
    }));
}

TEST_F(SleepInhibitorTest, WithoutLogindNothingIsHeldAndNothingWaits) {
    const struct {
        const char* name;
        bool bus;
    } cases[] = {{"no system bus", false}, {"a bus without logind", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bus) {
            StartBus();
        } else {
            ASSERT_TRUE(sys::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_dir.Path() + "/none").c_str()));
        }
        const auto started = std::chrono::steady_clock::now();
        sys::CSleepInhibitor inhibitor("Kestrel", "firmware being written");
        EXPECT_FALSE(inhibitor.Held());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    }
}

} // namespace
