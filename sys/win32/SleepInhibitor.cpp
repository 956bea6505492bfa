// The sleep inhibitor on Windows: ES_CONTINUOUS | ES_SYSTEM_REQUIRED. The execution state belongs to
// the thread that sets it, and the holder may be dropped on another thread than the one that took
// it, so a small thread of its own sets the state, waits for the drop and clears it.
#include "sys/SleepInhibitor.h"

#include <thread>

#include "sys/Process.h"
#include "sys/win32/Windows.h"

namespace sys {

struct CSleepInhibitor::Impl {
    HANDLE drop = nullptr;
    std::thread holder;
    bool held = false;
};

CSleepInhibitor::CSleepInhibitor(const std::string& /*who*/, const std::string& /*why*/)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->drop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_impl->drop == nullptr || taken == nullptr) {
        DebugOutput("sleep inhibitor not taken (no event); the update runs without it\n");
        if (taken != nullptr) {
            CloseHandle(taken);
        }
        return;
    }
    bool granted = false;
    HANDLE drop = m_impl->drop;
    // The holder thread: from the constructor to the destructor.
    m_impl->holder = std::thread([drop, taken, &granted] {
        granted = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
        SetEvent(taken);
        WaitForSingleObject(drop, INFINITE);
        SetThreadExecutionState(ES_CONTINUOUS);
    });
    WaitForSingleObject(taken, INFINITE);
    CloseHandle(taken);
    m_impl->held = granted;
    DebugOutput(granted ? "sleep inhibitor taken\n" : "sleep inhibitor not taken; the update runs without it\n");
}

CSleepInhibitor::~CSleepInhibitor() {
    if (m_impl->drop != nullptr) {
        SetEvent(m_impl->drop);
    }
    if (m_impl->holder.joinable()) {
        m_impl->holder.join();
    }
    if (m_impl->drop != nullptr) {
        CloseHandle(m_impl->drop);
    }
}

bool CSleepInhibitor::Held() const { return m_impl->held; }

} // namespace sys
