// CWarning on an interactive headless display: each result kind shows its own background, the
// dialog is centred over its owner within the work area, it closes on either button (click or
// right press) and on Escape, and the keyboard reaches its buttons (Tab, a focus mark, Enter, Space).
#include "skin/CWarning.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "SkinUiFixture.h"
#include "ui/Input.h"
#include "ui/MessageLoop.h"
#include "ui/WindowApi.h"

namespace skin {
namespace {

using test::Headless;

// A private message id above WM_USER, so it cannot clash with the dialog's own messages.
constexpr ui::UINT WM_TEST_ACT = ui::WM_USER + 1;
// The failsafe timer's id, checked in WindowProc to pick out this timer.
constexpr uintptr_t kFailsafeTimer = 77;

// A result dialog that, once shown, records what it presented and then does `act` to itself. A
// failsafe timer ends a dialog that `act` did not close.
class TestWarning : public CWarning {
public:
    std::function<void(TestWarning&)> act;
    // The first frame the headless display presented, taken before `act` runs.
    std::optional<ui::Surface> presented;
    ui::Rect rect;
    bool failsafe = false;

    ui::LRESULT WindowProc(ui::UINT msg, ui::WPARAM wParam, ui::LPARAM lParam) override {
        if (msg == WM_TEST_ACT) {
            // UpdateWindow forces any pending paint first, so `presented` holds a fully painted
            // frame.
            ui::UpdateWindow(Handle());
            presented = Headless().Presented(Handle());
            // This is the screen rectangle that the centring test compares against.
            rect = ui::GetWindowRect(Handle());
            if (act) {
                act(*this);
            }
            return 0;
        }
        // After 5,000 ms the dialog ends with -1. Tests check `failsafe` to show that their own
        // action, not the timer, closed the dialog.
        if (msg == ui::WM_TIMER && wParam == kFailsafeTimer) {
            failsafe = true;
            EndDialog(-1);
            return 0;
        }
        return CWarning::WindowProc(msg, wParam, lParam);
    }

protected:
    bool OnInitDialog() override {
        // The base runs first so the dialog's buttons exist before `act` can touch them.
        const bool result = CWarning::OnInitDialog();
        // Activation is injected so that keyboard input reaches the dialog.
        ui::InjectActivation(Handle(), true);
        // The action is posted rather than called, so it runs inside the modal loop after
        // initialisation has returned.
        ui::Post(Handle(), WM_TEST_ACT);
        ui::SetTimer(Handle(), kFailsafeTimer, 5000);
        return result;
    }
};

class WarningTest : public testing::Test {
protected:
    // Each test turns interactive mode on and turns it back off in TearDown, so the tests that
    // follow run with it off.
    void SetUp() override { Headless().SetInteractive(true); }
    void TearDown() override { Headless().SetInteractive(false); }

    // Runs a dialog of kind `kind` owned by a window at `ownerRect`; returns the modal result.
    int Run(TestWarning& dialog, int kind, const ui::Rect& ownerRect = {0, 0, 500, 384}) {
        // The owner lives only for the duration of Run and is destroyed after DoModal returns.
        test::LambdaWindow owner;
        EXPECT_TRUE(test::CreateTopLevel(owner, ownerRect));
        // The kind must be set before DoModal, since the dialog chooses its pictures from it.
        dialog.m_nResult = kind;
        return dialog.DoModal(owner.Handle());
    }
};

// A click or right press at the centre of one of the dialog's buttons.
void PressAt(TestWarning& d, ui::WindowHandle button, bool right) {
    const ui::Rect r = ui::GetWindowRect(button);
    const ui::Rect dlg = ui::GetWindowRect(d.Handle());
    // The button's screen centre minus the dialog's window origin gives a point relative to the
    // dialog.
    const ui::Point at{(r.left + r.right) / 2 - dlg.left, (r.top + r.bottom) / 2 - dlg.top};
    const ui::UINT down = right ? ui::WM_RBUTTONDOWN : ui::WM_LBUTTONDOWN;
    const ui::UINT up = right ? ui::WM_RBUTTONUP : ui::WM_LBUTTONUP;
    // A move comes before the press, so hover state is set as it would be for a real pointer.
    ui::InjectMouse(d.Handle(), ui::WM_MOUSEMOVE, at, 0);
    ui::InjectMouse(d.Handle(), down, at, right ? ui::MK_RBUTTON : ui::MK_LBUTTON);
    ui::InjectMouse(d.Handle(), up, at, 0);
}

TEST_F(WarningTest, EachResultKindShowsItsOwnBackground) {
    for (int kind : {WARNING_SUCCESS, WARNING_FAILURE, WARNING_LATEST}) {
        SCOPED_TRACE(kind);
        const auto ids = WarningPicturesOf(kind);
        ASSERT_TRUE(ids.has_value());
        SkinPicture expected;
        ASSERT_TRUE(LoadPictureResource(u"JPG", ids->background, expected));
        TestWarning dialog;
        dialog.act = [](TestWarning& d) { ui::Post(d.Handle(), ui::WM_CLOSE); };
        // Closing with WM_CLOSE gives IDCANCEL.
        EXPECT_EQ(Run(dialog, kind), ui::IDCANCEL);
        EXPECT_FALSE(dialog.failsafe);
        ASSERT_TRUE(dialog.presented.has_value());
        // 436 by 269 is the size of each kind's background picture, since the whole frame is
        // compared with it pixel for pixel.
        ASSERT_EQ(dialog.presented->Width(), 436);
        ASSERT_EQ(dialog.presented->Height(), 269);
        // The buttons' normal looks are cut from the same picture: the frame is the picture.
        EXPECT_TRUE(std::equal(dialog.presented->Pixels().begin(), dialog.presented->Pixels().end(),
                               expected.Get()->Pixels().begin()));
    }
}

TEST_F(WarningTest, KindsUseTheirOwnPictureSets) {
    const auto success = WarningPicturesOf(WARNING_SUCCESS);
    const auto failure = WarningPicturesOf(WARNING_FAILURE);
    const auto latest = WarningPicturesOf(WARNING_LATEST);
    ASSERT_TRUE(success && failure && latest);
    EXPECT_EQ(success->background, 149u);
    EXPECT_EQ(success->hover, 148u);
    EXPECT_EQ(success->disabled, 147u);
    EXPECT_EQ(failure->background, 152u);
    EXPECT_EQ(failure->hover, 151u);
    EXPECT_EQ(failure->disabled, 150u);
    EXPECT_EQ(latest->background, 144u);
    EXPECT_EQ(latest->hover, 146u);
    EXPECT_EQ(latest->disabled, 145u);
    // 0 is not a result kind, so it has no picture set.
    EXPECT_FALSE(WarningPicturesOf(0).has_value());
}

TEST_F(WarningTest, ClosesOnEitherButtonAndOnEscape) {
    struct Case {
        const char* what;
        std::function<void(TestWarning&)> act;
    };
    const Case cases[] = {
        {"click OK", [](TestWarning& d) { PressAt(d, d.OkButton(), false); }},
        {"click close", [](TestWarning& d) { PressAt(d, d.CloseButton(), false); }},
        {"right press OK", [](TestWarning& d) { PressAt(d, d.OkButton(), true); }},
        {"right press close", [](TestWarning& d) { PressAt(d, d.CloseButton(), true); }},
        {"Escape", [](TestWarning& d) { ui::InjectKey(d.Handle(), ui::WM_KEYDOWN, ui::VK_ESCAPE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWarning dialog;
        dialog.act = c.act;
        // Every action here, including pressing OK, ends with IDCANCEL.
        EXPECT_EQ(Run(dialog, WARNING_FAILURE), ui::IDCANCEL);
        EXPECT_FALSE(dialog.failsafe);
    }
}

void Key(TestWarning& d, ui::WPARAM key) {
    // A full press: key down, then key up.
    ui::InjectKey(d.Handle(), ui::WM_KEYDOWN, key);
    ui::InjectKey(d.Handle(), ui::WM_KEYUP, key);
}

// The top-left dot of a button's focus mark, in dialog client coordinates: 3 pixels in on the OK
// button, 1 on the small close button.
ui::Point MarkDot(TestWarning& d, ui::WindowHandle button, int32_t inset) {
    const ui::Rect r = ui::GetWindowRect(button);
    const ui::Rect dlg = ui::GetWindowRect(d.Handle());
    // The button's window origin minus the dialog's window origin, moved inward by `inset` on both
    // axes.
    return {r.left - dlg.left + inset, r.top - dlg.top + inset};
}

TEST_F(WarningTest, TabMovesAMarkedFocusBetweenTheButtons) {
    // The mark is tested as pure white. After Run, the same dots are checked to be non-white in
    // the background, so white there can only come from a mark.
    constexpr ui::Pixel kMark = ui::MakePixel(0xFF, 0xFF, 0xFF);
    SkinPicture background;
    ASSERT_TRUE(LoadPictureResource(u"JPG", WarningPicturesOf(WARNING_FAILURE)->background, background));
    struct Step {
        const char* keys;
        bool closeFocused;
        bool okFocused;
    };
    std::vector<Step> seen;
    ui::Point closeDot;
    ui::Point okDot;
    TestWarning dialog;
    dialog.act = [&](TestWarning& d) {
        closeDot = MarkDot(d, d.CloseButton(), 1);
        okDot = MarkDot(d, d.OkButton(), 3);
        auto look = [&](const char* keys) {
            ui::UpdateWindow(d.Handle());
            const auto shown = Headless().Presented(d.Handle());
            const bool closeMarked = shown->At(closeDot.x, closeDot.y) == kMark;
            const bool okMarked = shown->At(okDot.x, okDot.y) == kMark;
            // A mark shows exactly on the focused button.
            EXPECT_EQ(closeMarked, ui::GetFocus() == d.CloseButton()) << keys;
            EXPECT_EQ(okMarked, ui::GetFocus() == d.OkButton()) << keys;
            seen.push_back({keys, closeMarked, okMarked});
        };
        look("none");
        Key(d, ui::VK_TAB);
        look("Tab");
        Key(d, ui::VK_TAB);
        look("Tab Tab");
        Key(d, ui::VK_TAB);
        look("Tab Tab Tab");
        // Shift is held by a key-down before the Tab and released after it.
        ui::InjectKey(d.Handle(), ui::WM_KEYDOWN, ui::VK_SHIFT);
        Key(d, ui::VK_TAB);
        ui::InjectKey(d.Handle(), ui::WM_KEYUP, ui::VK_SHIFT);
        look("Tab Tab Tab Shift+Tab");
        ui::Post(d.Handle(), ui::WM_CLOSE);
    };
    Run(dialog, WARNING_FAILURE);
    ASSERT_NE(background.Get()->At(closeDot.x, closeDot.y), kMark);
    ASSERT_NE(background.Get()->At(okDot.x, okDot.y), kMark);
    ASSERT_EQ(seen.size(), 5u);
    // The order runs: nothing marked, then the close button, then OK, then the close button again
    // (Tab wraps round), and Shift+Tab goes back to OK.
    const bool expected[][2] = {{false, false}, {true, false}, {false, true}, {true, false}, {false, true}};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].keys);
        EXPECT_EQ(seen[i].closeFocused, expected[i][0]);
        EXPECT_EQ(seen[i].okFocused, expected[i][1]);
    }
}

TEST_F(WarningTest, KeysPressTheFocusedButtonAndAMouseFocusIsNotMarked) {
    struct Case {
        const char* what;
        std::function<void(TestWarning&)> act;
        int result;
    };
    // Enter or Space presses whichever button has focus, and both buttons give IDCANCEL. Only
    // Enter with nothing focused gives IDOK. The drag case ends with 7 so its result cannot come
    // from either button.
    const Case cases[] = {
        {"Tab, Enter: the close button", [](TestWarning& d) {
             Key(d, ui::VK_TAB);
             Key(d, ui::VK_RETURN);
         }, ui::IDCANCEL},
        {"Tab, Tab, Space: the OK button",
         [](TestWarning& d) {
             Key(d, ui::VK_TAB);
             Key(d, ui::VK_TAB);
             Key(d, ui::VK_SPACE);
         },
         ui::IDCANCEL},
        {"Enter with no button focused: the dialog's default", [](TestWarning& d) { Key(d, ui::VK_RETURN); }, ui::IDOK},
        {"a press dragged off OK leaves it focused, unmarked",
         [](TestWarning& d) {
             const ui::Point dot = MarkDot(d, d.OkButton(), 3);
             ui::InjectMouse(d.Handle(), ui::WM_MOUSEMOVE, {dot.x + 5, dot.y + 5}, 0);
             ui::InjectMouse(d.Handle(), ui::WM_LBUTTONDOWN, {dot.x + 5, dot.y + 5}, ui::MK_LBUTTON);
             // The press starts inside OK, and the pointer is released at (5, 100), off the
             // button. No click happens, and focus stays on OK with no mark drawn.
             ui::InjectMouse(d.Handle(), ui::WM_MOUSEMOVE, {5, 100}, ui::MK_LBUTTON);
             ui::InjectMouse(d.Handle(), ui::WM_LBUTTONUP, {5, 100}, 0);
             ui::UpdateWindow(d.Handle());
             EXPECT_EQ(ui::GetFocus(), d.OkButton());
             EXPECT_NE(Headless().Presented(d.Handle())->At(dot.x, dot.y), ui::MakePixel(0xFF, 0xFF, 0xFF));
             d.EndDialog(7);
         },
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWarning dialog;
        dialog.act = c.act;
        EXPECT_EQ(Run(dialog, WARNING_SUCCESS), c.result);
        EXPECT_FALSE(dialog.failsafe);
    }
}

TEST_F(WarningTest, ButtonsSitWhereTheSuccessSectionPlacesThem) {
    TestWarning dialog;
    ui::Rect close;
    ui::Rect ok;
    dialog.act = [&](TestWarning& d) {
        const ui::Rect dlg = ui::GetWindowRect(d.Handle());
        auto local = [&](ui::WindowHandle h) {
            const ui::Rect r = ui::GetWindowRect(h);
            // The button's window rectangle, moved into the dialog's frame by subtracting the
            // dialog's window origin.
            return ui::Rect{r.left - dlg.left, r.top - dlg.top, r.right - dlg.left, r.bottom - dlg.top};
        };
        close = local(d.CloseButton());
        ok = local(d.OkButton());
        ui::Post(d.Handle(), ui::WM_CLOSE);
    };
    // The LATEST kind still places its buttons by the SUCCESS section's boxes, the same boxes that
    // ReadResultDialogLayout gives.
    Run(dialog, WARNING_LATEST);
    EXPECT_EQ(close, (ui::Rect{411, 6, 431, 26}));
    EXPECT_EQ(ok, (ui::Rect{190, 222, 255, 248}));
}

TEST_F(WarningTest, CentredOverItsOwnerWithinTheWorkArea) {
    struct Case {
        const char* what;
        ui::Rect owner;
        ui::Point topLeft;
    };
    // Centring over {0, 0, 500, 384} gives (500 - 436) / 2 = 32 and (384 - 269) / 2 = 57. Over the
    // second owner it would give 932, 757, so the dialog is pushed back inside a 1024x768 work
    // area to 588, 499. The third owner would put it at -368, -243, which clamps to 0, 0.
    const Case cases[] = {
        {"main window at the top-left corner", {0, 0, 500, 384}, {32, 57}},
        {"owner near the bottom-right corner", {900, 700, 1400, 1084}, {1024 - 436, 768 - 269}},
        {"owner off the top-left corner", {-400, -300, 100, 84}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWarning dialog;
        dialog.act = [](TestWarning& d) { ui::Post(d.Handle(), ui::WM_CLOSE); };
        Run(dialog, WARNING_SUCCESS, c.owner);
        EXPECT_EQ(dialog.rect, (ui::Rect{c.topLeft.x, c.topLeft.y, c.topLeft.x + 436, c.topLeft.y + 269}));
    }
}

TEST_F(WarningTest, PressOutsideTheButtonsStartsTheMoveDrag) {
    TestWarning dialog;
    // drags starts at -1, so an action that never ran cannot pass for a count.
    int drags = -1;
    dialog.act = [&](TestWarning& d) {
        // (100, 100) lies on neither button, so the press falls to the dialog itself.
        ui::InjectMouse(d.Handle(), ui::WM_LBUTTONDOWN, {100, 100}, ui::MK_LBUTTON);
        // PumpPending lets the press be handled before the counter is read.
        ui::PumpPending();
        drags = Headless().State(d.Handle())->moveDrags;
        ui::InjectMouse(d.Handle(), ui::WM_LBUTTONUP, {100, 100}, 0);
        ui::Post(d.Handle(), ui::WM_CLOSE);
    };
    Run(dialog, WARNING_SUCCESS);
    EXPECT_EQ(drags, 1);
}

} // namespace
} // namespace skin
