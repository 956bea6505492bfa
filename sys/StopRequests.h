// Requests from outside to stop the process: SIGINT, SIGTERM and SIGHUP on Linux (Ctrl-C, kill, a
// closed terminal), a console's Ctrl-C, Ctrl-Break and close on Windows. They reach the program as
// a call on a thread of their own, never inside a signal handler, so that the program can decide
// whether to end now or to finish what must not be cut short. Also: a closed pipe never ends the
// process (SIGPIPE ignored), so a failed write is only a failed write.
// One implementation file per platform (sys/linux, sys/win32).
#pragma once

#include <functional>

namespace sys {

// Ignores SIGPIPE for the whole process and starts watching for requests to stop. Call on the main
// thread before any other thread starts: the stop signals are blocked in every thread and taken
// by the watch alone. Until SetStopHandler is called, a request ends the process with exit code 1.
// Once per process; later calls do nothing.
void WatchStopRequests();

// What a request to stop does from now on; runs on the watch's thread, once per request (a second
// request of the same kind calls it again). Any thread.
void SetStopHandler(std::function<void()> handler);

} // namespace sys
