// Requests to stop on Windows: the console's Ctrl-C, Ctrl-Break, close, logoff and shutdown
// events, through SetConsoleCtrlHandler. The system calls the handler on a thread of its own.
#include "sys/StopRequests.h"

#include <atomic>

#include "sys/StopHandler.h"
#include "sys/win32/Windows.h"

namespace sys {
namespace {

// A thread the system starts for the event. Returning TRUE keeps the process for Ctrl-C and
// Ctrl-Break; for close, logoff and shutdown the system ends it after its own time limit anyway.
BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
    detail::DispatchStopRequest();
    return TRUE;
}

} // namespace

// Main thread. There is no SIGPIPE to ignore: a write to a closed pipe fails with an error.
void WatchStopRequests() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) {
        return;
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

} // namespace sys
