// The keyboard's answers: what one request does to the keyboard's state and which input reports it
// produces. Runs on the writer's thread with Keyboard::State::lock held; it never calls the host.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/KeyboardState.h"
#include "sim/Protocol.h"

namespace sim {

using Report = std::array<uint8_t, protocol::kReportSize>;

// Carries out `request` written to `identity` and returns the reports to deliver, in order, to that
// identity. Identity switches it starts are queued in `state.pending` (the caller wakes the thread).
std::vector<Report> ExecuteRequest(Keyboard::State& state, Identity identity, const Report& request);

// The same for a request that came with report id `reportId`: with `strict=1` a request a real
// keyboard would not take (see Config::strict) is counted and neither carried out nor answered;
// without it, it is counted and carried out.
std::vector<Report> ExecuteRequest(Keyboard::State& state, Identity identity, uint8_t reportId, const Report& request);

// Program milliseconds the keyboard waits before answering `request` (the `delay=` of its kind).
uint32_t AnswerDelay(const Config& config, const Report& request);

// Queues `reports` for delivery to `identity` `delayMs` program milliseconds from now.
void QueueAnswer(Keyboard::State& state, uint32_t delayMs, Identity identity, std::vector<Report> reports);

// Queues a host plug or unplug `delayMs` program milliseconds from now.
void QueueSwitch(Keyboard::State& state, uint32_t delayMs, bool plug, Identity identity);
// Queues a host suspend (true) or resume (false) `delayMs` program milliseconds from now.
void QueuePower(Keyboard::State& state, uint32_t delayMs, bool suspend);

} // namespace sim
