// Our X11 message box on a real server: its window (title, dialog type, owner, placement, icon),
// the ways to close it, its caption strip (lettered, moves the box), input to the owner held back
// and the thread's loop running while it is up.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <atomic>
#include <functional>
#include <thread>

#include "X11TestSupport.h"
#include "ui/MessageBox.h"
#include "ui/MessageLoop.h"
#include "ui/x11/X11MessageBox.h"

namespace x11_testing {
namespace {

using namespace std::chrono_literals;

// What the helper thread saw of the box, checked on the test's thread afterwards.
struct Seen {
    // The window found by the title "Error", or 0 if it never showed before the timeout.
    Window box = 0;
    // The box's top-left on screen, empty if it could not be read; the icon check and the OK click
    // both add layout offsets to it.
    std::optional<ui::Point> position;
    // The first value of WM_TRANSIENT_FOR, or 0 when the property is absent.
    Window transientFor = 0;
    Atom type = 0;
    // Whether a pixel on the icon's ring turned red on screen before the timeout.
    bool redIcon = false;
    // Whether a WM_USER posted from the helper reached Counter while the box was up.
    bool posted = false;
    bool focused = false;
};

// Polls every 10 ms and checks the deadline only after done() returns false, so a condition
// already true returns true at once. It returns false once the timeout (5 s by default) has
// passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Counts the messages that reach it: proof that the loop ran while the box was up.
class Counter final : public ui::Window {
public:
    // Only WM_USER is counted; every message still goes on to DefWindowProc. The count is atomic
    // because the helper thread reads it while this thread's loop increments it.
    ui::LRESULT WindowProc(ui::UINT msg, ui::WPARAM wParam, ui::LPARAM lParam) override {
        if (msg == ui::WM_USER) {
            count.fetch_add(1);
        }
        return DefWindowProc(msg, wParam, lParam);
    }
    std::atomic<int> count{0};
};

struct CloseCase {
    const char* name;
    // Closes the box seen at `seen` (helper thread, own connection).
    std::function<void(Probe&, const Seen&, const ui::x11::MessageBoxLayout&)> close;
};

class X11MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        Probe probe;
        // The root is painted pure green, so any red pixel the helper finds comes from the box and
        // not the background.
        probe.PaintRoot(0x00FF00);
        // The owner sits at the origin with size 500x384, so the centred box's position follows
        // from the layout alone.
        ASSERT_TRUE(m_owner.Open(ui::Rect{0, 0, 500, 384}, u"Kestrel"));
        m_owner.Show(true);
        // The owner must be mapped before the box appears so that the click at (20, 20) lands on
        // it.
        ASSERT_TRUE(PumpUntil([&] { return probe.IsMapped(m_owner.NativeId()); }));
        ui::CreateParams hidden;
        // A hidden window only takes the posted WM_USER that proves the loop is running.
        hidden.hidden = true;
        ASSERT_TRUE(m_counter.Create(hidden));
        // Drops the events recorded during setup, so the checks see only what happened while the
        // box was up.
        Sink().events.clear();
    }

    // Shows the box on this thread while a helper looks at it and closes it.
    Seen RunBox(const std::u16string& text, const CloseCase& how, int& result) {
        Seen seen;
        // Uses the same text, flag and caption as the ShowMessageBox call below, so the helper can
        // find the icon and button on screen from these offsets.
        const ui::x11::MessageBoxLayout layout = ui::x11::LayoutMessageBox(text, ui::MB_ICONERROR, u"Error");
        const ui::WindowHandle counter = m_counter.Handle();
        // The helper writes to `seen` by reference; this thread reads it only after join, which
        // orders those writes before the reads.
        std::thread helper([&] {
            Probe probe;
            // The assignment inside the predicate stores each poll's result, so `seen.box` stays 0
            // until a window with that title exists.
            if (!WaitUntil([&] { return (seen.box = probe.FindByTitle("Error")) != 0; })) {
                Xdotool("key Escape"); // not seen: still end the modal run, so the test fails, not hangs
                return;
            }
            seen.position = probe.ScreenPosition(seen.box);
            if (const auto t = probe.Read(seen.box, "WM_TRANSIENT_FOR"); t && !t->longs.empty()) {
                seen.transientFor = static_cast<Window>(t->longs[0]);
            }
            if (const auto t = probe.Read(seen.box, "_NET_WM_WINDOW_TYPE"); t && !t->longs.empty()) {
                seen.type = static_cast<Atom>(t->longs[0]);
            }
            if (seen.position) {
                // The icon ring pixel at its horizontal centre, 3 rows below its top, as in the
                // layout test; the pixel is read as 0xRRGGBB, so shifting by 16 gives red.
                const int x = seen.position->x + layout.icon.left + layout.icon.Width() / 2;
                const int y = seen.position->y + layout.icon.top + 3;
                seen.redIcon = WaitUntil([&] {
                    const uint32_t p = probe.ScreenPixel(x, y);
                    return (p >> 16) > 200 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
                });
            }
            // A click on the owner, outside the box, must not reach it; a posted message must.
            Xdotool("mousemove 20 20 click 1");
            // The post comes from the helper thread; it is counted only if the modal run on the
            // test thread keeps dispatching.
            ui::Post(counter, ui::WM_USER);
            seen.posted = WaitUntil([&] { return m_counter.count.load() > 0; });
            // Keys go to the focus: wait until the box has taken it.
            seen.focused = WaitUntil([&] {
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(probe.Dpy(), &focus, &revert);
                return focus == seen.box;
            });
            // Closing comes last because it ends ShowMessageBox, and the box's window goes away
            // with it.
            how.close(probe, seen, layout);
        });
        // Blocks in the modal run until the helper closes the box; the helper is joined
        // afterwards.
        result = TestDisplay().ShowMessageBox(m_owner.Handle(), text, u"Error", ui::MB_ICONERROR);
        helper.join();
        return seen;
    }

    TopLevel m_owner;
    Counter m_counter;
};

TEST_F(X11MessageBoxTest, BoxShowsOverItsOwnerAndEachWayClosesIt) {
    const CloseCase cases[] = {
        {"Enter", [](Probe&, const Seen&, const auto&) { Xdotool("key Return"); }},
        {"Escape", [](Probe&, const Seen&, const auto&) { Xdotool("key Escape"); }},
        {"click on OK",
         [](Probe&, const Seen& seen, const ui::x11::MessageBoxLayout& layout) {
             // The centre of OK in screen coordinates: the box's position, plus the button's
             // offset, plus half its size.
             const int x = seen.position->x + layout.button.left + layout.button.Width() / 2;
             const int y = seen.position->y + layout.button.top + layout.button.Height() / 2;
             Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
         }},
        {"window manager's close",
         [](Probe& probe, const Seen& seen, const auto&) {
             // Sends WM_DELETE_WINDOW inside a WM_PROTOCOLS client message, as a window manager's
             // close button does; Sync flushes it before the lambda returns.
             XEvent event{};
             event.xclient.type = ClientMessage;
             event.xclient.window = seen.box;
             event.xclient.message_type = probe.AtomOf("WM_PROTOCOLS");
             event.xclient.format = 32;
             event.xclient.data.l[0] = static_cast<long>(probe.AtomOf("WM_DELETE_WINDOW"));
             XSendEvent(probe.Dpy(), seen.box, False, NoEventMask, &event);
             probe.Sync();
         }},
    };
    Probe probe;
    const std::u16string text = u"The firmware package is damaged.";
    const ui::x11::MessageBoxLayout layout = ui::x11::LayoutMessageBox(text, ui::MB_ICONERROR, u"Error");
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the event records and the count for each case, so each close path is judged on
        // its own events.
        Sink().events.clear();
        m_counter.count = 0;
        int result = 0;
        const Seen seen = RunBox(text, c, result);
        // Every way of closing must give IDOK.
        EXPECT_EQ(result, ui::IDOK);
        ASSERT_NE(seen.box, 0u) << "the box appeared with the caption as its title";
        EXPECT_EQ(seen.transientFor, m_owner.NativeId());
        EXPECT_EQ(seen.type, probe.AtomOf("_NET_WM_WINDOW_TYPE_DIALOG"));
        ASSERT_TRUE(seen.position.has_value());
        EXPECT_EQ(seen.position->x, (500 - layout.width) / 2) << "centred over the owner";
        EXPECT_EQ(seen.position->y, (384 - layout.height) / 2);
        EXPECT_TRUE(seen.redIcon) << "the error icon shows";
        EXPECT_TRUE(seen.posted) << "the thread's loop kept running";
        EXPECT_TRUE(seen.focused) << "the box took the keyboard focus";
        // The helper's click at (20, 20) falls on the owner, so any mouse record for the owner
        // means input got through.
        for (const Recorded& r : Sink().Of(Recorded::Kind::Mouse)) {
            EXPECT_NE(r.window, m_owner.Handle()) << "input to the owner is held back";
        }
        EXPECT_TRUE(PumpUntil([&] { return probe.FindByTitle("Error") == 0; })) << "the box is gone";
        // The owner has the keyboard again (no window manager hands it back).
        EXPECT_TRUE(PumpUntil([&] {
            const auto activations = Sink().Of(Recorded::Kind::Activation);
            return !activations.empty() && activations.back().window == m_owner.Handle() && activations.back().value == 1;
        })) << "the owner is active again";
    }
}

TEST_F(X11MessageBoxTest, CaptionStripShowsTheCaptionAndDragsTheBox) {
    const std::u16string text = u"Keyboard not found.";
    const ui::x11::MessageBoxLayout layout = ui::x11::LayoutMessageBox(text, ui::MB_ICONERROR, u"Error");
    int lettering = 0;
    std::optional<ui::Point> moved;
    // The helper counts the caption's light pixels first, then drags the strip.
    const CloseCase dragThenEscape{"drag", [&](Probe& probe, const Seen& seen, const auto&) {
        const ui::Rect& caption = layout.captionText;
        for (int y = caption.top; y < caption.bottom; ++y) {
            // Only the first 60 columns of the caption text area are counted, where the lettering
            // begins.
            for (int x = caption.left; x < caption.left + 60; ++x) {
                const uint32_t p = probe.ScreenPixel(seen.position->x + x, seen.position->y + y);
                lettering += ((p >> 16) > 180 && ((p >> 8) & 0xFF) > 180 && (p & 0xFF) > 180) ? 1 : 0;
            }
        }
        // The grab point is 40 pixels in from the right edge and 10 down, which lies within the
        // 30-row strip.
        const int x = seen.position->x + layout.width - 40;
        const int y = seen.position->y + 10;
        Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
        std::this_thread::sleep_for(100ms);
        // Two moves add up to an offset of (40, 30), so the box should end up at that offset from
        // where it started.
        Xdotool("mousemove " + std::to_string(x + 20) + " " + std::to_string(y + 15));
        Xdotool("mousemove " + std::to_string(x + 40) + " " + std::to_string(y + 30));
        const ui::Point target{seen.position->x + 40, seen.position->y + 30};
        if (WaitUntil([&] { return probe.ScreenPosition(seen.box) == target; })) {
            moved = target;
        }
        // Releases the button and sends Escape whether or not the box moved, so the modal run ends
        // and the test fails instead of hanging.
        Xdotool("mouseup 1");
        Xdotool("key Escape");
    }};
    int result = 0;
    const Seen seen = RunBox(text, dragThenEscape, result);
    EXPECT_EQ(result, ui::IDOK);
    ASSERT_NE(seen.box, 0u);
    EXPECT_GT(lettering, 20) << "the caption's light lettering on the dark strip";
    EXPECT_TRUE(moved.has_value()) << "a drag on the caption strip moves the box";
    for (const Recorded& r : Sink().Of(Recorded::Kind::Mouse)) {
        EXPECT_NE(r.window, m_owner.Handle()) << "the drag reaches nothing else";
    }
}

TEST_F(X11MessageBoxTest, AnotherThreadsBoxGoesToStandardError) {
    ::testing::internal::CaptureStderr();
    int result = 0;
    // The box is shown from a thread other than the display's, with an empty owner.
    std::thread other([&] { result = TestDisplay().ShowMessageBox({}, u"no device", u"Error", ui::MB_ICONERROR); });
    other.join();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, ui::IDOK);
    // The expected output is the caption, ": ", the text, then a newline.
    EXPECT_NE(err.find("Error: no device\n"), std::string::npos) << err;
}

} // namespace
} // namespace x11_testing
