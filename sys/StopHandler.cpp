// The handler that the platform's watch for requests to stop calls (sys/StopRequests.h).
#include "sys/StopHandler.h"

#include <mutex>

#include "sys/Process.h"
#include "sys/StopRequests.h"

namespace sys {
namespace {

struct HandlerSlot {
    std::mutex lock;
    std::function<void()> handler;
};

HandlerSlot& Slot() {
    static HandlerSlot slot;
    return slot;
}

} // namespace

// Any thread.
void SetStopHandler(std::function<void()> handler) {
    HandlerSlot& slot = Slot();
    std::lock_guard guard(slot.lock);
    slot.handler = std::move(handler);
}

namespace detail {

// The watch's thread. The lock is not held while the handler runs: it may end the process.
void DispatchStopRequest() {
    std::function<void()> handler;
    {
        HandlerSlot& slot = Slot();
        std::lock_guard guard(slot.lock);
        handler = slot.handler;
    }
    if (!handler) {
        ExitProcess(1);  // nothing has started yet that a stop could cut short
    }
    handler();
}

} // namespace detail
} // namespace sys
