// The progress line of a silent run in a terminal, with a scripted clock: the line's look for the
// states, redraws in place at most every kMinRedraw, padding over a longer line, and the outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sys/Process.h"
#include "update/TerminalProgress.h"

namespace updatetest {
namespace {

using kestrel::CTerminalProgress;
using kestrel::StatusKind;
using namespace std::chrono_literals;

class TerminalProgressTest : public testing::Test {
protected:
    CTerminalProgress m_line{[this](std::u16string_view text) { m_written.push_back(sys::ToUtf8(text)); },
                             [this] { return m_now; }};
    std::chrono::steady_clock::time_point m_now{};
    std::vector<std::string> m_written;
};

TEST_F(TerminalProgressTest, LinesShowPhasePercentAndBarOrTheStatusText) {
    const struct {
        StatusKind kind;
        int value;
        int progress;
        const char* line;
    } cases[] = {
        {StatusKind::Writing, 45, 45, "kestrel: writing       45 % [#############-----------------]"},
        {StatusKind::Writing, 100, 100, "kestrel: writing      100 % [##############################]"},
        {StatusKind::WaitingForKeyboard, 27, 0, "kestrel: waiting        0 % [------------------------------] 27 s"},
        {StatusKind::Restarting, 0, 100, "kestrel: restarting   100 % [##############################]"},
        {StatusKind::Ready, 0, 0, "kestrel: Ready to update."},
        {StatusKind::NoPermission, 0, 0,
         "kestrel: The keyboard was found, but this user may not open it. See the README: udev rule."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sys::ToUtf8(CTerminalProgress::Line(c.kind, c.value, c.progress)), c.line);
    }
}

TEST_F(TerminalProgressTest, RedrawsInPlaceAtMostEveryQuarterSecondAndEndsWithTheOutcome) {
    m_line.Show(StatusKind::Writing, 10, 10);  // the first is drawn at once
    m_now += 100ms;
    m_line.Show(StatusKind::Writing, 20, 20);  // too soon: left out
    m_now += CTerminalProgress::kMinRedraw;
    m_line.Show(StatusKind::Verifying, 0, 80);
    m_now += 1ms;
    m_line.Finish(0);
    m_line.Finish(1);                          // once only
    m_now += 1s;
    m_line.Show(StatusKind::Writing, 30, 30);  // nothing after the end
    ASSERT_EQ(m_written.size(), 3u);
    EXPECT_EQ(m_written[0], "kestrel: writing       10 % [###---------------------------]");
    EXPECT_EQ(m_written[1], "\rkestrel: verifying     80 % [########################------]");
    // The outcome goes over the previous line, padded where that one was longer, and ends it.
    const std::string outcome = "kestrel: The firmware has been updated. (exit code 0: update succeeded)";
    EXPECT_EQ(m_written[2], "\r" + outcome + "\n");

    CTerminalProgress second([this](std::u16string_view text) { m_written.push_back(sys::ToUtf8(text)); },
                             [this] { return m_now; });
    m_written.clear();
    second.Show(StatusKind::NoPermission, 0, 0);
    second.Finish(0);
    ASSERT_EQ(m_written.size(), 2u);
    const std::string longer = m_written[0];
    ASSERT_GT(longer.size(), outcome.size());
    EXPECT_EQ(m_written[1], "\r" + outcome + std::string(longer.size() - outcome.size(), ' ') + "\n");
}

TEST_F(TerminalProgressTest, AnEndedLineLeavesRoomForAnotherAndTheNextStateStartsAfreshAtOnce) {
    m_line.Show(StatusKind::Ready, 0, 0);
    m_line.EndLine();
    m_line.EndLine();  // nothing drawn since: nothing to end
    m_now += 1ms;      // well within the redraw pause, but a fresh line is drawn at once
    m_line.Show(StatusKind::NoLayoutImage, 0, 0);
    m_line.Finish(3);
    EXPECT_EQ(m_written, (std::vector<std::string>{
                             "kestrel: Ready to update.", "\n",
                             "kestrel: This update has no firmware for this keyboard's layout.",
                             "\rkestrel: This update has no firmware for this keyboard's layout. (exit code 3: update refused)\n"}));
}

TEST_F(TerminalProgressTest, OutcomeSaysWhyARefusedRunEnded) {
    const struct {
        int code;
        StatusKind last;
        const char* line;
    } cases[] = {
        {1, StatusKind::Disconnected, "kestrel: The update failed. (exit code 1: update failed)"},
        {2, StatusKind::NoPermission,
         "kestrel: The keyboard was found, but this user may not open it. See the README: udev rule. (exit code 2: "
         "no keyboard at start)"},
        {3, StatusKind::OtherHardware, "kestrel: This update is not made for this keyboard. (exit code 3: update refused)"},
        {3, StatusKind::NotPerformed, "kestrel: No update was performed. (exit code 3: update refused)"},
        {3, StatusKind::Ready, "kestrel: The update was refused. (exit code 3: update refused)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sys::ToUtf8(CTerminalProgress::OutcomeLine(c.code, c.last)), c.line);
    }
}

} // namespace
} // namespace updatetest
