// CBitmapBtn: the look chosen for each state, and the hover, press and right-press sequences as the
// pointer moves on the headless back-end (input through ui/Input.h, looks read back as presented
// pixels of the parent window).
#include "skin/CBitmapBtn.h"

#include <gtest/gtest.h>

#include <vector>

#include "SkinUiFixture.h"
#include "ui/Input.h"
#include "ui/WindowApi.h"

namespace skin {
namespace {

using test::Headless;
using test::PresentedPixel;
using test::Settle;

// The cases trace the precedence: ODS_DISABLED gives Disabled even with ODS_SELECTED and hover,
// ODS_SELECTED gives Pressed with or without hover, hover alone gives Hover, and ODS_FOCUS alone
// adds no look of its own, so it stays Normal.
TEST(ChooseButtonLookTest, DisabledBeatsPressedBeatsHover) {
    struct Case {
        uint32_t state;
        bool hover;
        ButtonLook look;
    };
    const Case cases[] = {
        {0, false, ButtonLook::Normal},
        {0, true, ButtonLook::Hover},
        {ui::ODS_SELECTED, false, ButtonLook::Pressed},
        {ui::ODS_SELECTED, true, ButtonLook::Pressed},
        {ui::ODS_DISABLED, true, ButtonLook::Disabled},
        {ui::ODS_DISABLED | ui::ODS_SELECTED, true, ButtonLook::Disabled},
        {ui::ODS_FOCUS, false, ButtonLook::Normal},
    };
    for (const Case& c : cases) {
        // Each failure is labelled with its case's state and hover, because otherwise every case
        // reports the same line.
        SCOPED_TRACE(testing::Message() << "state " << c.state << " hover " << c.hover);
        EXPECT_EQ(ChooseButtonLook(c.state, c.hover), c.look);
    }
}

// Five distinct solid colours, so one presented pixel tells which look, or the parent's own
// background, is on screen.
constexpr ui::Pixel kBack = ui::MakePixel(10, 10, 10);
constexpr ui::Pixel kNormal = ui::MakePixel(200, 0, 0);
constexpr ui::Pixel kHover = ui::MakePixel(0, 200, 0);
constexpr ui::Pixel kPressed = ui::MakePixel(0, 0, 200);
constexpr ui::Pixel kDisabled = ui::MakePixel(90, 90, 90);

// The parent is 200 by 100, the same rectangle the erase handler fills with kBack.
constexpr ui::Rect kParentRect{100, 100, 300, 200};  // screen
// The button covers client columns 20 to 79 and rows 20 to 49, so kOnButton (50, 35) is inside it
// and kOffButton (150, 80) is outside it but still on the parent.
constexpr ui::Rect kButtonRect{20, 20, 80, 50};      // parent client
constexpr ui::Point kOnButton{50, 35};
constexpr ui::Point kOffButton{150, 80};           // on the parent, off the button
// Negative in both axes, so the point lies left of and above the parent.
constexpr ui::Point kOffProgram{-60, -60};          // outside every window of the program

// A parent window that paints itself kBack and records the commands and forwarded moves it gets,
// with one picture button whose four looks are solid colours cut from full-window pictures.
class BitmapBtnTest : public testing::Test {
protected:
    void SetUp() override {
        Headless();
        m_parent.SetHandler([this](ui::UINT msg, ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
            // Both parameters are kept, so tests can check the notification code and the sender's
            // handle.
            if (msg == ui::WM_COMMAND) {
                m_commands.push_back({wParam, lParam});
            } else if (msg == ui::WM_MOUSEMOVE) {
                // Only lParam is kept; the forwarding test compares it with the packed screen
                // point.
                m_moves.push_back(lParam);
            } else if (msg == ui::WM_ERASEBKGND) {
                // On this back-end wParam carries the Painter; filling the whole client makes
                // every pixel off the button read kBack, and returning 1 reports the erase as
                // done.
                reinterpret_cast<ui::Painter*>(wParam)->FillRect({0, 0, 200, 100}, kBack);
                return 1;
            }
            return m_parent.Default(msg, wParam, lParam);
        });
        ASSERT_TRUE(test::CreateTopLevel(m_parent, kParentRect));
        ASSERT_TRUE(m_button.Create(m_parent.Handle(), kButtonRect));
        // The pictures are as big as the parent, and kButtonRect tells SetStatePictures which part
        // to cut for the button.
        const int32_t w = kParentRect.Width();
        const int32_t h = kParentRect.Height();
        m_button.SetStatePictures(SkinPicture(ui::Surface(w, h, kNormal)), SkinPicture(ui::Surface(w, h, kHover)),
                                  SkinPicture(ui::Surface(w, h, kPressed)), SkinPicture(ui::Surface(w, h, kDisabled)),
                                  kButtonRect);
        // Activation comes first because hover is refused while no window of the program is
        // active. The forced repaint and Settle make the first presented frame show kBack and the
        // Normal look.
        ui::InjectActivation(m_parent.Handle(), true);
        ui::InvalidateRect(m_parent.Handle(), nullptr, true);
        Settle();
    }

    // Settle after each injection, so look, capture and commands are up to date before the test
    // reads them.
    void Mouse(ui::UINT msg, ui::Point at, ui::WPARAM keys = 0) {
        ui::InjectMouse(m_parent.Handle(), msg, at, keys);
        Settle();
    }
    // The button is a child, so its look is read from the parent's presented frame at kOnButton in
    // parent client coordinates.
    ui::Pixel Shown() const { return PresentedPixel(m_parent.Handle(), kOnButton.x, kOnButton.y); }
    bool Captured() const { return ui::GetCapture() == m_button.Handle(); }

    struct Command {
        ui::WPARAM wParam;
        ui::LPARAM lParam;
    };
    test::LambdaWindow m_parent;
    CBitmapBtn m_button;
    std::vector<Command> m_commands;
    std::vector<ui::LPARAM> m_moves;
};

// Control ID 0 is why the click's wParam is MakeWParam(0, BN_CLICKED) in the tests below.
TEST_F(BitmapBtnTest, ButtonIsOwnerDrawnWithoutTabStop) {
    const uint32_t style = ui::GetWindowStyle(m_button.Handle());
    EXPECT_EQ(style & ui::BS_TYPEMASK, ui::BS_OWNERDRAW);
    EXPECT_EQ(style & (ui::WS_TABSTOP | ui::WS_BORDER), 0u);
    EXPECT_EQ(ui::GetDlgCtrlID(m_button.Handle()), 0);
    EXPECT_EQ(Shown(), kNormal);
    EXPECT_EQ(PresentedPixel(m_parent.Handle(), kOffButton.x, kOffButton.y), kBack);
}

TEST_F(BitmapBtnTest, HoverTakesTheCaptureAndEndsWhenThePointerLeaves) {
    struct Step {
        const char* what;
        ui::Point at;
        ui::Pixel look;
        bool captured;
    };
    // Look, capture, hover flag and pointer grab move together: hover holds exactly when the look
    // is kHover, and capture and grab are held only while it does.
    const Step steps[] = {
        {"enter", kOnButton, kHover, true},
        {"move within", {kOnButton.x + 5, kOnButton.y}, kHover, true},
        {"leave onto the parent", kOffButton, kNormal, false},
        {"enter again", kOnButton, kHover, true},
        // No window of the program is under the point: that is a leave too, or the capture and the
        // pointer grab would stay on while the pointer is elsewhere.
        {"leave the program", kOffProgram, kNormal, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Mouse(ui::WM_MOUSEMOVE, s.at);
        EXPECT_EQ(Shown(), s.look);
        EXPECT_EQ(Captured(), s.captured);
        EXPECT_EQ(m_button.IsHover(), s.look == kHover);
        EXPECT_EQ(Headless().State(m_parent.Handle())->pointerGrabbed, s.captured);
    }
    // Hovering and leaving alone never send a command.
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(BitmapBtnTest, MovesAreForwardedToTheParentInScreenCoordinates) {
    Mouse(ui::WM_MOUSEMOVE, kOnButton);
    // The parent's origin (100, 100) plus (50, 35) gives the screen point (150, 135).
    const ui::Point screen{kParentRect.left + kOnButton.x, kParentRect.top + kOnButton.y};
    ASSERT_FALSE(m_moves.empty());
    EXPECT_EQ(m_moves.back(), ui::MakeLParam(screen.x, screen.y));
}

TEST_F(BitmapBtnTest, ClickOverTheButtonSendsBnClickedWithItsHandle) {
    Mouse(ui::WM_MOUSEMOVE, kOnButton);
    Mouse(ui::WM_LBUTTONDOWN, kOnButton, ui::MK_LBUTTON);
    EXPECT_EQ(Shown(), kPressed);  // pressed wins over hovered
    EXPECT_TRUE(m_button.IsHover());
    Mouse(ui::WM_LBUTTONUP, kOnButton);
    ASSERT_EQ(m_commands.size(), 1u);
    // The low word holds control ID 0 and the high word holds BN_CLICKED. lParam carries the
    // sender's handle.
    EXPECT_EQ(m_commands[0].wParam, ui::MakeWParam(0, ui::BN_CLICKED));
    EXPECT_EQ(static_cast<uint64_t>(m_commands[0].lParam), m_button.Handle().value);
    // After the release the pointer is still over the button, so the hover look comes back at
    // once.
    EXPECT_EQ(Shown(), kHover);
    // The release gave the capture up; the next move over the button takes it again.
    Mouse(ui::WM_MOUSEMOVE, kOnButton);
    EXPECT_TRUE(Captured());
}

TEST_F(BitmapBtnTest, PressDraggedOffAndReleasedOutsideIsNoClick) {
    Mouse(ui::WM_MOUSEMOVE, kOnButton);
    Mouse(ui::WM_LBUTTONDOWN, kOnButton, ui::MK_LBUTTON);
    ASSERT_EQ(Shown(), kPressed);
    // Dragging off with the button held keeps the capture, so the button still sees the later
    // release.
    Mouse(ui::WM_MOUSEMOVE, kOffButton, ui::MK_LBUTTON);
    EXPECT_EQ(Shown(), kNormal);  // neither pressed nor hovered once the pointer is off
    EXPECT_TRUE(Captured());      // the press still holds it
    Mouse(ui::WM_MOUSEMOVE, kOffProgram, ui::MK_LBUTTON);
    EXPECT_EQ(Shown(), kNormal);
    // The release lands outside the program, so no click is sent and the capture is given up.
    Mouse(ui::WM_LBUTTONUP, kOffProgram);
    EXPECT_TRUE(m_commands.empty());
    EXPECT_FALSE(Captured());
    EXPECT_EQ(Shown(), kNormal);
}

TEST_F(BitmapBtnTest, PressThatBeganElsewhereShowsNoHover) {
    Mouse(ui::WM_MOUSEMOVE, kOffButton);
    // The pointer arrives with the left button already down from a press elsewhere, so neither
    // hover nor capture starts.
    Mouse(ui::WM_MOUSEMOVE, kOnButton, ui::MK_LBUTTON);
    EXPECT_EQ(Shown(), kNormal);
    EXPECT_FALSE(Captured());
}

TEST_F(BitmapBtnTest, RightPressSendsTheFFCommandWithItsHandle) {
    Mouse(ui::WM_MOUSEMOVE, kOnButton);
    Mouse(ui::WM_RBUTTONDOWN, kOnButton, ui::MK_RBUTTON);
    Mouse(ui::WM_RBUTTONUP, kOnButton);
    ASSERT_EQ(m_commands.size(), 1u);
    // 0x00FF0000 is high word 0x00FF with the low word holding control ID 0, so it is
    // MakeWParam(0, 0xFF).
    EXPECT_EQ(m_commands[0].wParam, ui::WPARAM{0x00FF0000});
    EXPECT_EQ(static_cast<uint64_t>(m_commands[0].lParam), m_button.Handle().value);
}

TEST_F(BitmapBtnTest, SpaceBarPressesTheFocusedButtonAndOtherKeysDoNothing) {
    ui::SetFocus(m_button.Handle());
    // Each of 'A', Tab and Return is pressed and released. None of them may produce a command.
    for (const ui::WPARAM key : {ui::WPARAM{'A'}, ui::VK_TAB, ui::VK_RETURN}) {
        ui::InjectKey(m_parent.Handle(), ui::WM_KEYDOWN, key);
        ui::InjectKey(m_parent.Handle(), ui::WM_KEYUP, key);
    }
    Settle();
    EXPECT_TRUE(m_commands.empty()) << "outside a dialog only the space bar reaches the button";
    ui::InjectKey(m_parent.Handle(), ui::WM_KEYDOWN, ui::VK_SPACE);
    Settle();
    EXPECT_EQ(Shown(), kPressed);
    EXPECT_TRUE(m_commands.empty()) << "the click comes with the release";
    ui::InjectKey(m_parent.Handle(), ui::WM_KEYUP, ui::VK_SPACE);
    Settle();
    EXPECT_EQ(Shown(), kNormal) << "no focus mark outside a dialog driven by the keyboard";
    ASSERT_EQ(m_commands.size(), 1u);
    EXPECT_EQ(m_commands[0].wParam, ui::WPARAM{0});
    EXPECT_EQ(static_cast<uint64_t>(m_commands[0].lParam), m_button.Handle().value);
}

TEST_F(BitmapBtnTest, DisabledButtonShowsItsDisabledLookWhileHovered) {
    Mouse(ui::WM_MOUSEMOVE, kOnButton);
    ASSERT_TRUE(m_button.IsHover());
    // Disabling while hovered, then forcing a repaint, shows that disabled beats hover, as in
    // ChooseButtonLook.
    ui::EnableWindow(m_button.Handle(), false);
    ui::InvalidateRect(m_button.Handle(), nullptr, true);
    Settle();
    EXPECT_EQ(Shown(), kDisabled);
}

TEST_F(BitmapBtnTest, NoHoverWhileNoWindowOfTheProgramIsActive) {
    // The parent is deactivated, so no window of the program is active when the pointer arrives.
    ui::InjectActivation(m_parent.Handle(), false);
    Mouse(ui::WM_MOUSEMOVE, kOnButton);
    EXPECT_EQ(Shown(), kNormal);
    EXPECT_FALSE(Captured());
}

TEST_F(BitmapBtnTest, LosingTheFocusEndsTheHover) {
    Mouse(ui::WM_MOUSEMOVE, kOnButton);
    // Focus passes to the button and then away from it; losing it clears hover even though the
    // pointer has not moved.
    ui::SetFocus(m_button.Handle());
    ui::SetFocus(m_parent.Handle());
    EXPECT_FALSE(m_button.IsHover());
}

// A zero-size rectangle cuts empty looks even from a 50 by 50 source. Passing empty pictures after
// valid ones leaves the earlier 10 by 10 cut in place, since 15 - 5 = 10.
TEST(BitmapBtnLooksTest, ZeroSizeButtonHasEmptyLooksAndEmptySourcesKeepTheOldLook) {
    Headless();
    test::LambdaWindow parent;
    ASSERT_TRUE(test::CreateTopLevel(parent, {0, 0, 50, 50}));
    const SkinPicture source(ui::Surface(50, 50, kNormal));
    CBitmapBtn zero;
    ASSERT_TRUE(zero.Create(parent.Handle(), {0, 0, 0, 0}));
    zero.SetStatePictures(source, source, source, source, {0, 0, 0, 0});
    for (ButtonLook look : {ButtonLook::Normal, ButtonLook::Hover, ButtonLook::Pressed, ButtonLook::Disabled}) {
        EXPECT_TRUE(zero.Look(look).IsEmpty());
    }
    CBitmapBtn button;
    ASSERT_TRUE(button.Create(parent.Handle(), {5, 5, 15, 15}));
    button.SetStatePictures(source, source, source, source, {5, 5, 15, 15});
    button.SetStatePictures(SkinPicture(), SkinPicture(), SkinPicture(), SkinPicture(), {5, 5, 15, 15});
    EXPECT_EQ(button.Look(ButtonLook::Hover).Width(), 10);
}

} // namespace
} // namespace skin
