// The progress line of a silent run whose standard error is a terminal: one line with the phase,
// the percent and a bar, redrawn in place (carriage return, padded over the previous line) at most
// a few times a second, and ended by the outcome in words next to the exit code's meaning.
//
// Threads: Show is called by the thread that changed the status (the user-interface thread or the
// update worker), Finish by the user-interface thread; a lock keeps lines whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "update/StatusLine.h"

namespace kestrel {

class CTerminalProgress {
public:
    using Writer = std::function<void(std::u16string_view)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Redraws closer together than this are left out (the next one shows the newer state).
    static constexpr std::chrono::milliseconds kMinRedraw{250};
    static constexpr int kBarWidth = 30;

    explicit CTerminalProgress(Writer write, Clock now = std::chrono::steady_clock::now);

    // The status changed: `value` is the state's own (percent or seconds), `progress` the strip's.
    void Show(StatusKind kind, int value, int progress);
    // The run ends with `exitCode`: the line is replaced by the outcome; nothing is drawn after it.
    void Finish(int exitCode);
    // Ends the line drawn so far, so that another line can be written below it; the next state
    // starts a new progress line.
    void EndLine();

    // The line for a state, without the carriage return and padding.
    static std::u16string Line(StatusKind kind, int value, int progress);
    // The last line of a run ending with `exitCode` after `last` was shown.
    static std::u16string OutcomeLine(int exitCode, StatusKind last);

private:
    void Draw(const std::u16string& line, bool final);

    Writer m_write;
    Clock m_now;
    std::mutex m_lock;
    bool m_drawn = false;
    bool m_finished = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
    size_t m_lastLength = 0;
    StatusKind m_last = StatusKind::NoKeyboard;
};

} // namespace kestrel
