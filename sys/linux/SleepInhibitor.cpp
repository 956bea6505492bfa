// The sleep inhibitor on Linux: org.freedesktop.login1.Manager.Inhibit("sleep:shutdown", who, why,
// "block") on the system bus through sd-bus. logind keeps the inhibitor while the file descriptor
// it hands back is open; closing it drops the inhibitor. libsystemd is loaded when first needed, so
// that the updater starts where it is missing (the portable build links only glibc).
#include "sys/SleepInhibitor.h"

#include <cstring>

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include "sys/Process.h"
#include "sys/linux/SharedLibrary.h"

namespace sys {
namespace {

// How long the bus may take to answer: the keyboard's switch waits for it.
constexpr uint64_t kAnswerLimitUsec = 2'000'000;

// The sd-bus functions used here, from libsystemd loaded at run time.
struct SdBus {
    CSharedLibrary library{"libsystemd.so.0"};
    decltype(&sd_bus_open_system) openSystem = Find<decltype(&sd_bus_open_system)>("sd_bus_open_system");
    decltype(&sd_bus_message_new_method_call) newMethodCall =
        Find<decltype(&sd_bus_message_new_method_call)>("sd_bus_message_new_method_call");
    decltype(&sd_bus_message_append) append = Find<decltype(&sd_bus_message_append)>("sd_bus_message_append");
    decltype(&sd_bus_call) call = Find<decltype(&sd_bus_call)>("sd_bus_call");
    decltype(&sd_bus_message_read) read = Find<decltype(&sd_bus_message_read)>("sd_bus_message_read");
    decltype(&sd_bus_error_free) errorFree = Find<decltype(&sd_bus_error_free)>("sd_bus_error_free");
    decltype(&sd_bus_message_unref) unref = Find<decltype(&sd_bus_message_unref)>("sd_bus_message_unref");
    decltype(&sd_bus_flush_close_unref) close = Find<decltype(&sd_bus_flush_close_unref)>("sd_bus_flush_close_unref");

    template <typename F>
    F Find(const char* name) const {
        return reinterpret_cast<F>(library.Symbol(name));
    }
    bool Complete() const {
        return openSystem && newMethodCall && append && call && read && errorFree && unref && close;
    }
};

const SdBus& Bus() {
    static const SdBus bus;
    return bus;
}

void SayNotHeld(const std::string& reason) {
    DebugOutput("sleep inhibitor not taken (" + reason + "); the update runs without it\n");
}

// The descriptor of a granted inhibitor (a copy the caller owns), or -1.
int TakeInhibitor(const std::string& who, const std::string& why) {
    const SdBus& sd = Bus();
    if (!sd.Complete()) {
        SayNotHeld(sd.library.IsLoaded() ? "libsystemd lacks sd-bus" : sd.library.Problem());
        return -1;
    }
    sd_bus* bus = nullptr;
    int result = sd.openSystem(&bus);
    if (result < 0) {
        SayNotHeld(std::string("no system bus: ") + std::strerror(-result));
        return -1;
    }
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    // SD_BUS_ERROR_NULL spelt out: the macro is a C compound literal, which C++ compilers may refuse.
    sd_bus_error error{nullptr, nullptr, 0};
    int fd = -1;
    result = sd.newMethodCall(bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                            "org.freedesktop.login1.Manager", "Inhibit");
    if (result >= 0) {
        result = sd.append(call, "ssss", "sleep:shutdown", who.c_str(), why.c_str(), "block");
    }
    if (result >= 0) {
        result = sd.call(bus, call, kAnswerLimitUsec, &error, &reply);
    }
    int granted = -1;
    if (result >= 0) {
        result = sd.read(reply, "h", &granted);
    }
    if (result >= 0) {
        // The message owns the descriptor it carries: keep a copy of our own.
        fd = ::fcntl(granted, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) {
            SayNotHeld(std::string("descriptor not kept: ") + std::strerror(errno));
        }
    } else {
        SayNotHeld(error.message != nullptr ? error.message : std::strerror(-result));
    }
    sd.errorFree(&error);
    sd.unref(reply);
    sd.unref(call);
    sd.close(bus);
    return fd;
}

} // namespace

struct CSleepInhibitor::Impl {
    int fd = -1;
};

CSleepInhibitor::CSleepInhibitor(const std::string& who, const std::string& why)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->fd = TakeInhibitor(who, why);
    if (m_impl->fd >= 0) {
        DebugOutput("sleep inhibitor taken\n");
    }
}

CSleepInhibitor::~CSleepInhibitor() {
    if (m_impl->fd >= 0) {
        ::close(m_impl->fd);
        DebugOutput("sleep inhibitor dropped\n");
    }
}

bool CSleepInhibitor::Held() const { return m_impl->fd >= 0; }

} // namespace sys
