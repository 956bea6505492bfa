// The progress line of a silent run in a terminal.
#include "update/TerminalProgress.h"

#include <algorithm>
#include <utility>

namespace kestrel {

namespace {

constexpr std::u16string_view kPrefix = u"kestrel: ";
// Column width the phase name is padded to after the prefix, so that the percent starts in the
// same column for every phase name of up to 13 characters.
constexpr size_t kPhaseWidth = 13;

// Widens byte by byte, which is exact only for ASCII such as the phase names and the digits of
// std::to_string.
std::u16string Widen(std::string_view text) { return {text.begin(), text.end()}; }

// The window's text on one line: its line breaks become blanks.
std::u16string OneLine(std::u16string text) {
    std::replace(text.begin(), text.end(), u'\n', u' ');
    return text;
}

std::u16string_view ExitMeaning(int exitCode) {
    switch (exitCode) {
    case 0:
        return u"update succeeded";
    case 1:
        return u"update failed";
    case 2:
        return u"no keyboard at start";
    case 3:
        return u"update refused";
    default:
        return u"unknown";
    }
}

} // namespace

CTerminalProgress::CTerminalProgress(Writer write, Clock now) : m_write(std::move(write)), m_now(std::move(now)) {}

std::u16string CTerminalProgress::Line(StatusKind kind, int value, int progress) {
    const StatusEntry& entry = StatusEntryOf(kind);
    std::u16string line(kPrefix);
    if (!entry.bar) {
        // States without a bar show the window's text instead, with its line breaks turned into
        // blanks.
        return line + OneLine(StatusText(kind, value));
    }
    line += Widen(entry.phase);
    // Pads up to the phase column; a longer phase name is kept whole and pushes the rest to the
    // right. Example: "writing" (7 characters) gets 6 blanks.
    line.resize(std::max(line.size(), kPrefix.size() + kPhaseWidth), u' ');
    const int percent = std::clamp(progress, 0, 100);
    std::u16string number = Widen(std::to_string(percent));
    // The clamp keeps the number at one to three digits, so the subtraction cannot go below zero
    // and the percent is right-aligned in three columns.
    line += std::u16string(3 - number.size(), u' ') + number + u" % [";
    // Integer division rounds down: 50 percent gives 50*30/100 = 15 '#' and 15 '-', 99 percent
    // gives 29 '#'.
    const int filled = percent * kBarWidth / 100;
    line += std::u16string(static_cast<size_t>(filled), u'#') + std::u16string(static_cast<size_t>(kBarWidth - filled), u'-');
    line += u"]";
    if (kind == StatusKind::WaitingForKeyboard) {
        line += u" " + Widen(std::to_string(value)) + u" s";
    }
    return line;
}

std::u16string CTerminalProgress::OutcomeLine(int exitCode, StatusKind last) {
    std::u16string words;
    switch (exitCode) {
    case 0:
        words = StatusText(StatusKind::Succeeded);
        break;
    case 1:
        words = StatusText(StatusKind::Failed);
        break;
    case 2:
        // Exit code 2 is explained by NoPermission only when that was the last state shown; every
        // other last state reads as no keyboard.
        words = StatusText(last == StatusKind::NoPermission ? StatusKind::NoPermission : StatusKind::NoKeyboard);
        break;
    // Any code other than 0, 1 or 2 lands here; exit 3 after AlreadyCurrent gives "kestrel: This
    // keyboard already has this firmware. (exit code 3: update refused)".
    default:
        // A refusal: the state that says why, when the line showed one.
        words = IsRunStatus(last) || last == StatusKind::Ready ? std::u16string(u"The update was refused.")
                                                               : StatusText(last);
        break;
    }
    return std::u16string(kPrefix) + OneLine(words) + u" (exit code " + Widen(std::to_string(exitCode)) + u": " +
           std::u16string(ExitMeaning(exitCode)) + u")";
}

void CTerminalProgress::Show(StatusKind kind, int value, int progress) {
    std::lock_guard lock(m_lock);
    // The state is recorded before the finished and throttle checks, so OutcomeLine sees the
    // latest state even when it was never drawn.
    m_last = kind;
    if (m_finished) {
        return;
    }
    const auto now = m_now();
    // The first draw is never throttled; a state skipped here is not drawn later on its own, only
    // the next Show draws.
    if (m_drawn && now - m_lastDraw < kMinRedraw) {
        return;
    }
    m_lastDraw = now;
    Draw(Line(kind, value, progress), false);
}

void CTerminalProgress::Finish(int exitCode) {
    std::lock_guard lock(m_lock);
    if (m_finished) {
        return;
    }
    m_finished = true;
    // Finish bypasses the throttle, and m_finished makes every later Show, Finish and EndLine draw
    // nothing.
    Draw(OutcomeLine(exitCode, m_last), true);
}

void CTerminalProgress::EndLine() {
    std::lock_guard lock(m_lock);
    if (!m_drawn || m_finished) {
        return;
    }
    // After the newline the next Draw starts without a carriage return and without padding, as on
    // a fresh line.
    m_write(u"\n");
    m_drawn = false;
    m_lastLength = 0;
}

// Under the lock. The carriage return goes back to the line's start and blanks cover what is left
// of a longer previous line, so no terminal control sequences are needed.
void CTerminalProgress::Draw(const std::u16string& line, bool final) {
    std::u16string text = m_drawn ? u"\r" : u"";
    text += line;
    // Blanks cover the rest of a longer previous line, e.g. a 40-unit line after a 52-unit one
    // gets 12 blanks; lengths are counted in UTF-16 units.
    if (line.size() < m_lastLength) {
        text += std::u16string(m_lastLength - line.size(), u' ');
    }
    if (final) {
        text += u"\n";
    }
    m_drawn = true;
    m_lastLength = line.size();
    m_write(text);
}

} // namespace kestrel
