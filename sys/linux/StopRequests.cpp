// Requests to stop on Linux: SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by one
// thread with sigwait, which hands each to the program's handler; SIGPIPE is ignored.
#include "sys/StopRequests.h"

#include <atomic>
#include <csignal>
#include <thread>

#include <pthread.h>
#include <signal.h>

#include "sys/StopHandler.h"

namespace sys {

// Main thread, before any other thread exists (threads inherit the blocked set).
void WatchStopRequests() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) {
        return;
    }
    // A reader that went away must not end the process halfway through a flash.
    std::signal(SIGPIPE, SIG_IGN);

    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // The watch thread: lives until the process ends; nothing joins it.
    std::thread([stops] {
        for (;;) {
            int signal = 0;
            if (sigwait(&stops, &signal) == 0) {
                detail::DispatchStopRequest();
            }
        }
    }).detach();
}

} // namespace sys
