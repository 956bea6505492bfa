// Template dialogs: modal runs with a disabled owner, the dialog's key handling after
// PreTranslateMessage, EndDialog, the window menu's close item, the standard controls, centring.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "tests/ui/UiFixture.h"
#include "ui/Dialog.h"
#include "ui/Input.h"
#include "ui/WindowApi.h"

namespace ui::test {
namespace {

constexpr int kText = 100;
constexpr int kOther = 101;
constexpr int kProgress = 102;
constexpr int kGroup = 103;
constexpr int kNotRun = -1;

DialogTemplate TestTemplate() {
    DialogTemplate t;
    t.id = 140;
    t.caption = u"Test dialog";
    t.rect = {0, 0, 300, 200};
    // Only the three buttons get WS_TABSTOP here. The click case's point (110,160) lies inside
    // Cancel's rect, which spans 100..170 by 150..175. The 300 by 200 size is what the centring
    // cases compute with.
    t.controls = {
        {kText, ControlKind::Static, u"hello", {10, 10, 200, 30}},
        {IDOK, ControlKind::DefPushButton, u"OK", {10, 150, 80, 175}, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
        {IDCANCEL, ControlKind::PushButton, u"Cancel", {100, 150, 170, 175}, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
        {kOther, ControlKind::PushButton, u"Other", {180, 150, 250, 175}, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
        {kProgress, ControlKind::Progress, u"", {10, 100, 290, 120}},
        {kGroup, ControlKind::GroupBox, u"Group", {5, 40, 295, 140}},
    };
    return t;
}

// A dialog that runs `script` once its modal loop is going, records commands and lets a test
// swallow keys in PreTranslateMessage. Commands for kOther end the run with kOther.
class TestDialog : public Dialog {
public:
    // Every dialog starts from the same template, so each case gets identical control ids and
    // positions.
    TestDialog() : Dialog(TestTemplate()) {}

    std::function<void(TestDialog&)> script;
    std::function<bool(UINT, WPARAM)> preTranslate;
    std::function<void(TestDialog&)> onOther; // runs on the kOther command, before the run ends
    bool endAfterScript = true;               // end with kNotRun once the script's effects are handled
    std::vector<WPARAM> commands;

    // The test's hook runs first, and returning true swallows the message before Dialog's own key
    // handling sees it. That is how the Escape case ends with kNotRun instead of IDCANCEL.
    bool PreTranslateMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (preTranslate && preTranslate(msg, wParam)) {
            return true;
        }
        return Dialog::PreTranslateMessage(msg, wParam, lParam);
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // WM_TEST is posted from OnInitDialog, so the script runs inside the modal loop with the
        // dialog created and the owner already disabled.
        if (msg == WM_TEST) {
            if (script) {
                script(*this);
            }
            // Whatever the script did not end, ends here.
            if (endAfterScript) {
                // Posting instead of ending directly queues the quit behind whatever the script
                // posted or injected. Those effects are handled first and decide the result; a run
                // they leave open ends with kNotRun.
                Post(Handle(), WM_TEST_QUIT);
            }
            return 0;
        }
        if (msg == WM_TEST_QUIT) {
            EndDialog(kNotRun);
            return 0;
        }
        return Dialog::WindowProc(msg, wParam, lParam);
    }

protected:
    // The post only queues WM_TEST, so the base initialisation still completes before the script
    // runs.
    bool OnInitDialog() override {
        Post(Handle(), WM_TEST);
        return Dialog::OnInitDialog();
    }
    // Every command is recorded before dispatch. kOther is handled here and never reaches the
    // base, so the run ends with kOther and not with a default result.
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(wParam);
        if (LoWord(wParam) == kOther) {
            if (onOther) {
                onOther(*this);
            }
            EndDialog(kOther);
            return true;
        }
        return Dialog::OnCommand(wParam, lParam);
    }
};

class DialogTest : public ::testing::Test {
protected:
    // SetUp runs before every test, so each test gets a new owner window sized 500 by 384.
    void SetUp() override { ASSERT_TRUE(CreateTopLevel(owner, {0, 0, 500, 384}, u"owner")); }
    TestWindow owner;
};

TEST_F(DialogTest, ModalRunEndsAsKeysCloseRequestsAndEndDialogSay) {
    struct Case {
        const char* name;
        std::function<void(TestDialog&)> script;
        bool swallowEscape;
        int expected;
    };
    // The helper turns a virtual key into a script that injects one key-down into the dialog.
    auto key = [](WPARAM vk) { return [vk](TestDialog& d) { InjectKey(d.Handle(), WM_KEYDOWN, vk); }; };
    const Case cases[] = {
        {"Escape cancels", key(VK_ESCAPE), false, IDCANCEL},
        {"Enter presses the default button", key(VK_RETURN), false, IDOK},
        {"Enter presses the focused push button",
         [](TestDialog& d) {
             SetFocus(GetDlgItem(d.Handle(), kOther));
             InjectKey(d.Handle(), WM_KEYDOWN, VK_RETURN);
         },
         false, kOther},
        {"Enter with the default button disabled does nothing",
         [](TestDialog& d) {
             EnableWindow(GetDlgItem(d.Handle(), IDOK), false);
             InjectKey(d.Handle(), WM_KEYDOWN, VK_RETURN);
         },
         false, kNotRun},
        {"PreTranslateMessage swallows Escape", key(VK_ESCAPE), true, kNotRun},
        {"EndDialog result", [](TestDialog& d) { d.EndDialog(7); }, false, 7},
        {"clicking Cancel",
         [](TestDialog& d) {
             InjectMouse(d.Handle(), WM_LBUTTONDOWN, {110, 160}, MK_LBUTTON);
             InjectMouse(d.Handle(), WM_LBUTTONUP, {110, 160}, 0);
         },
         false, IDCANCEL},
        {"close request", [](TestDialog& d) { InjectCloseRequest(d.Handle()); }, false, IDCANCEL},
        {"close request while the close item is grayed",
         [](TestDialog& d) {
             EXPECT_TRUE(EnableCloseItem(d.Handle(), false));
             EXPECT_FALSE(IsCloseItemEnabled(d.Handle()));
             InjectCloseRequest(d.Handle());
         },
         false, kNotRun},
        {"WM_CLOSE", [](TestDialog& d) { Post(d.Handle(), WM_CLOSE); PumpPending(); }, false, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new dialog, because DoModal destroys it and later checks expect it
        // dead.
        TestDialog dialog;
        bool ownerEnabledDuringRun = true;
        bool dialogActive = false;
        // The owner's state and the activation are sampled at script time, when the modal run is
        // in progress.
        dialog.script = [&](TestDialog& d) {
            ownerEnabledDuringRun = IsWindowEnabled(owner.Handle());
            dialogActive = GetActiveWindow() == d.Handle();
            c.script(d);
        };
        // Only an Escape key-down is swallowed, and only when the case asks for it; every other
        // key reaches the dialog.
        dialog.preTranslate = [&](UINT msg, WPARAM vk) { return c.swallowEscape && msg == WM_KEYDOWN && vk == VK_ESCAPE; };
        EXPECT_EQ(dialog.DoModal(owner.Handle()), c.expected);
        EXPECT_FALSE(ownerEnabledDuringRun);
        EXPECT_TRUE(dialogActive);
        // After DoModal returns, the owner must be enabled again, hold the activation and outlive
        // the destroyed dialog.
        EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
        EXPECT_EQ(GetActiveWindow(), owner.Handle());
        EXPECT_FALSE(dialog.IsAlive());
    }
}

TEST_F(DialogTest, TabCyclesTheEnabledButtonsAndEnterPressesTheFocusedOne) {
    TestDialog dialog;
    std::vector<int> focused;
    bool cuesBefore = true;
    bool cuesAfter = false;
    WindowHandle recordedOwner;
    // The run is left open because the final Enter on the focused kOther button ends it with
    // kOther.
    dialog.endAfterScript = false;
    dialog.script = [&](TestDialog& d) {
        recordedOwner = d.Params().owner;
        EnableWindow(GetDlgItem(d.Handle(), IDCANCEL), false);
        cuesBefore = d.ShowsFocusCues();
        auto press = [&](WPARAM key) {
            InjectKey(d.Handle(), WM_KEYDOWN, key);
            InjectKey(d.Handle(), WM_KEYUP, key);
            // When the focus is not one of this toolkit's windows, 0 is recorded.
            Window* focus = FromHandle(GetFocus());
            focused.push_back(focus != nullptr ? focus->ControlId() : 0);
        };
        // With Cancel disabled, the Tabs visit OK, Other and then wrap to OK. Shift+Tab then steps
        // back to Other, which matches the expected list.
        press(VK_TAB);
        press(VK_TAB);
        press(VK_TAB);
        InjectKey(d.Handle(), WM_KEYDOWN, VK_SHIFT);
        press(VK_TAB);
        InjectKey(d.Handle(), WM_KEYUP, VK_SHIFT);
        cuesAfter = d.ShowsFocusCues();
        InjectKey(d.Handle(), WM_KEYDOWN, VK_RETURN);  // the focused button, not the default one
    };
    EXPECT_EQ(dialog.DoModal(owner.Handle()), kOther);
    EXPECT_EQ(recordedOwner, owner.Handle()) << "the window system learns the dialog's owner";
    // The disabled Cancel, the static, the group box and the progress bar are passed over.
    EXPECT_EQ(focused, (std::vector<int>{IDOK, kOther, IDOK, kOther}));
    EXPECT_FALSE(cuesBefore);
    EXPECT_TRUE(cuesAfter);
}

TEST_F(DialogTest, ControlsKeepTheirTextsStatesAndProgressFromAnyThread) {
    TestDialog dialog;
    // The script starts the worker and then returns. The worker's posted kOther command is what
    // ends the run.
    dialog.endAfterScript = false; // the worker ends it
    std::thread worker;
    int previousPos = -1;
    dialog.script = [&](TestDialog& d) {
        const WindowHandle self = d.Handle();
        EXPECT_EQ(GetWindowText(GetDlgItem(self, kText)), u"hello");
        EXPECT_TRUE(SetDlgItemText(self, kText, u"changed"));
        EXPECT_EQ(GetWindowText(GetDlgItem(self, kText)), u"changed");
        EXPECT_FALSE(SetDlgItemText(self, 999, u"nobody"));
        EXPECT_EQ(GetDlgItem(self, 0), WindowHandle{});
        EXPECT_EQ(GetDlgCtrlID(GetDlgItem(self, kGroup)), kGroup);
        EXPECT_EQ(GetParent(GetDlgItem(self, kGroup)), self);
        EXPECT_EQ(Send(GetDlgItem(self, kProgress), PBM_GETPOS), 0);
        // The worker drives the controls while this thread's modal loop runs; it ends the dialog
        // through the kOther command when done.
        worker = std::thread([self, &previousPos] {
            const WindowHandle progress = GetDlgItem(self, kProgress);
            // PBM_SETPOS returns the previous position, and the test expects it to be 0 on a new
            // bar.
            previousPos = static_cast<int>(Send(progress, PBM_SETPOS, 40));
            Send(progress, PBM_SETPOS, 150); // kept within 0..100
            SetDlgItemText(self, kText, u"from the worker");
            EnableWindow(GetDlgItem(self, kOther), false);
            ShowWindow(GetDlgItem(self, kGroup), false);
            // The posted command goes through OnCommand, which runs onOther and then
            // EndDialog(kOther). The checks therefore happen while the controls still exist.
            Post(self, WM_COMMAND, MakeWParam(kOther, BN_CLICKED), 0);
        });
    };
    // Checked on the worker's closing command, still inside the run.
    bool checked = false;
    dialog.onOther = [&](TestDialog& d) {
        const WindowHandle self = d.Handle();
        EXPECT_EQ(Send(GetDlgItem(self, kProgress), PBM_GETPOS), 100);
        EXPECT_EQ(GetWindowText(GetDlgItem(self, kText)), u"from the worker");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(self, kOther)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(self, kGroup)));
        checked = true;
    };
    EXPECT_EQ(dialog.DoModal(owner.Handle()), kOther);
    // previousPos is captured by reference, so it can only be read after the join.
    worker.join();
    EXPECT_TRUE(checked);
    EXPECT_EQ(previousPos, 0);
}

TEST_F(DialogTest, DialogsLearnWhetherAUserCanAnswer) {
    EXPECT_FALSE(Dialog::UserCanAnswer()); // headless
    // Interactivity is restored to false afterwards so later tests still see a headless display.
    Headless().SetInteractive(true);
    EXPECT_TRUE(Dialog::UserCanAnswer());
    Headless().SetInteractive(false);
}

TEST_F(DialogTest, CenterWindowCentresOverTheOwnerWithinTheWorkArea) {
    struct Case {
        const char* name;
        Rect ownerRect;
        Point expected;
    };
    // Owner 500x384 gives left (500-300)/2=100 and top (384-200)/2=92. An owner centred at
    // (1050,792) would put the dialog at (900,692), which is held to 1024-300 and 768-200. An
    // owner centred at (-150,-108) would give (-300,-208), which is held to (0,0).
    const Case cases[] = {
        {"over the owner", {0, 0, 500, 384}, {100, 92}},
        {"held inside on the right and bottom", {800, 600, 1300, 984}, {1024 - 300, 768 - 200}},
        {"held inside on the left and top", {-400, -300, 100, 84}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the owner, so each case moves it first without repainting.
        MoveWindow(owner.Handle(), c.ownerRect, false);
        TestDialog dialog;
        Rect placed;
        dialog.script = [&](TestDialog& d) {
            d.CenterWindow();
            placed = GetWindowRect(d.Handle());
        };
        // The result is ignored: the script never ends the run, so it always returns kNotRun.
        dialog.DoModal(owner.Handle());
        EXPECT_EQ((Point{placed.left, placed.top}), c.expected);
        // Centring may only move the dialog, never resize it.
        EXPECT_EQ(placed.Width(), 300);
        EXPECT_EQ(placed.Height(), 200);
    }
}

} // namespace
} // namespace ui::test
