// "An update is running": from the moment the keyboard is told to switch into boot mode (or the
// update thread starts without a switch) until the update thread has ended, or the wait for the
// boot-mode device has given up. While it runs nothing but the run itself may talk to the keyboard,
// the window stays busy, and a request to stop the process waits for the run's own end: a keyboard
// left in boot mode with half a flash is worse than a late exit.
//
// Threads: Begin on the user-interface thread; End on the thread that ends the run (the update
// thread, or the UI thread when the wait gives up); the queries on any thread; RequestStop on the
// thread that receives the request to stop.
#pragma once

#include <memory>
#include <mutex>

#include "sys/SleepInhibitor.h"

namespace kestrel {

class CUpdateActivity {
public:
    // What a request to stop the process comes to.
    enum class StopAction {
        EndNow,    // no run has begun (or the last one has ended): end the process with StopExitCode
        Deferred,  // first request during a run: say so once; the run's end ends the process
        Repeated,  // a further request during a run: nothing more
    };

    // A run begins (idempotent while one runs) and holds the sleep inhibitor until it ends. False when a request to stop has already decided
    // to end the process: nothing may be sent to the keyboard any more.
    bool Begin();
    // The run has ended with `exitCode` (its silent exit code). True when a request to stop was
    // deferred during it: the caller ends the process now.
    bool End(int exitCode);
    bool IsRunning() const;

    // A request to stop the process (a signal, a console's Ctrl-C).
    StopAction RequestStop();
    // The silent exit code a stop ends with: the ended run's code, or 1 when no run has ended.
    int StopExitCode() const;

private:
    mutable std::mutex m_lock;
    bool m_bRunning = false;
    bool m_bStopDeferred = false;
    bool m_bStopping = false;  // the process is being ended by a request to stop
    int m_nLastExitCode = -1;  // the last ended run's exit code; -1 before any
    std::unique_ptr<sys::CSleepInhibitor> m_inhibitor;  // held while a run is running
};

} // namespace kestrel
