// Internal to sys: the platform's watch for requests to stop hands each request to this.
#pragma once

namespace sys::detail {

// Runs the handler that SetStopHandler set, or ends the process with exit code 1 when none is set.
// The watch's thread.
void DispatchStopRequest();

} // namespace sys::detail
