// Input routing (Input.h) and the calling thread's capture, focus and activation (InputState.h).
#include "ui/Input.h"

#include <algorithm>

#include "ui/Dialog.h"
#include "ui/Display.h"
#include "ui/InputState.h"
#include "ui/OwnerCall.h"
#include "ui/Paint.h"
#include "ui/ThreadQueue.h"
#include "ui/WindowApi.h"
#include "ui/WindowInternals.h"

namespace ui {

namespace {

// Each thread has its own capture, focus, active window, grabbed window, pointer and Shift state,
// so the functions below act only on the calling thread's windows.
thread_local ThreadInputState t_input;

// Keeps the display's pointer grab on the top-level window of whatever holds the capture.
void UpdatePointerGrab() {
    auto& state = t_input;
    // Stays empty when nothing holds the capture or the capture's top-level window has no native
    // window; the old grab is then released and no new one is set.
    WindowHandle wanted;
    if (Window* capture = FromHandle(state.capture)) {
        if (Window* top = TopLevelOf(*capture); top != nullptr && top->HasNativeWindow()) {
            wanted = top->Handle();
        }
    }
    // Capture moving between windows of one top-level changes nothing here, so the display grab is
    // not toggled for each change.
    if (wanted == state.grabbed) {
        return;
    }
    // The old grab is released before the new one is set, so at most one window holds the native
    // grab.
    if (Window* old = FromHandle(state.grabbed)) {
        GetDisplay().SetNativePointerGrab(*old, false);
    }
    state.grabbed = wanted;
    if (Window* top = FromHandle(wanted)) {
        GetDisplay().SetNativePointerGrab(*top, true);
    }
}

Point Sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

void RouteMouse(Window& top, UINT msg, Point client, WPARAM keys) {
    auto& state = t_input;
    const Point screen = ClientToScreen(top.Handle(), client);
    // The point is kept in screen coordinates so that a capturing window elsewhere in the tree can
    // have it converted to its own client coordinates below.
    state.pointerScreen = screen;
    state.pointerKeys = keys;

    // A window holding the capture gets every mouse message, even outside its area, and the
    // enabled check is skipped for it.
    Window* target = FromHandle(state.capture);
    if (target == nullptr) {
        Window& hit = ChildAt(top, client);
        // A disabled window (or one inside a disabled window, such as an owner during a modal run)
        // gets no mouse input.
        if (!IsEffectivelyEnabled(hit)) {
            return;
        }
        target = &hit;
    }
    // Example: a screen point (300,200) and a target whose client origin is at screen (250,180)
    // give lParam (50,20).
    const Point local = Sub(screen, ClientToScreen(target->Handle(), Point{}));
    DispatchToWindow(target->Handle(), msg, keys, MakeLParam(local.x, local.y));
}

void RouteKey(Window& top, UINT msg, WPARAM key) {
    // Shift is tracked before the enabled check, so releasing it while the window is disabled (for
    // example during a modal run) still clears the flag that Tab reads for its direction.
    if (key == VK_SHIFT && (msg == WM_KEYDOWN || msg == WM_KEYUP)) {
        t_input.shiftDown = msg == WM_KEYDOWN;
    }
    if (!IsEffectivelyEnabled(top)) {
        return;
    }
    // Keys go to the focused window only when it sits in this top-level window; otherwise the
    // top-level window gets them.
    WindowHandle target = top.Handle();
    if (Window* focus = FromHandle(t_input.focus); focus != nullptr && TopLevelOf(*focus) == &top) {
        target = focus->Handle();
    }
    // A dialog sees the key first in PreTranslateMessage, then in HandleDialogKey; either one
    // returning true stops the dispatch.
    if (auto* dialog = dynamic_cast<Dialog*>(&top)) {
        if (dialog->PreTranslateMessage(msg, key, 0)) {
            return;
        }
        if (dialog->HandleDialogKey(msg, key, target)) {
            return;
        }
    }
    DispatchToWindow(target, msg, key, 1);
}

} // namespace

ThreadInputState& CurrentInput() { return t_input; }

WindowHandle SetCaptureHere(Window& window) {
    auto& state = t_input;
    const WindowHandle previous = state.capture;
    const WindowHandle next = window.Handle();
    if (previous == next) {
        return previous;
    }
    // The new capture is stored and the grab updated before WM_CAPTURECHANGED goes out, so the old
    // holder's handler sees the new state.
    state.capture = next;
    UpdatePointerGrab();
    // Sent after the change, so the losing window already sees the new capture.
    DispatchToWindow(previous, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(next.value));
    return previous;
}

bool ReleaseCaptureHere() {
    auto& state = t_input;
    const WindowHandle previous = state.capture;
    if (!previous) {
        return true;
    }
    state.capture = {};
    UpdatePointerGrab();
    // lParam 0 tells the old holder that no window took the capture.
    DispatchToWindow(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

WindowHandle SetFocusHere(WindowHandle window) {
    auto& state = t_input;
    const WindowHandle previous = state.focus;
    if (previous == window) {
        return previous;
    }
    // Stored before WM_KILLFOCUS, so the losing window's handler already sees the new focus.
    state.focus = window;
    DispatchToWindow(previous, WM_KILLFOCUS, static_cast<WPARAM>(window.value), 0);
    // The window that lost the focus may have moved it on already.
    if (state.focus == window) {
        DispatchToWindow(window, WM_SETFOCUS, static_cast<WPARAM>(previous.value), 0);
    }
    return previous;
}

void SetActiveHere(Window& topLevel, bool active) {
    auto& state = t_input;
    const WindowHandle handle = topLevel.Handle();
    if (active) {
        if (state.active == handle) {
            return;
        }
        // The previous window gets WA_INACTIVE before the new one gets WA_ACTIVE; each lParam
        // names the other window.
        const WindowHandle previous = state.active;
        state.active = handle;
        DispatchToWindow(previous, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(handle.value));
        DispatchToWindow(handle, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(previous.value));
        Window* focus = FromHandle(state.focus);
        // Focus moves to the top-level window itself only if it survived the WM_ACTIVATE handlers
        // and the focus is not already inside it.
        if (topLevel.IsAlive() && (focus == nullptr || TopLevelOf(*focus) != &topLevel)) {
            SetFocusHere(handle);
        }
        return;
    }
    // Deactivating a window that is not the active one does nothing.
    if (state.active != handle) {
        return;
    }
    state.active = {};
    // Focus is cleared only when it lies inside this window; WM_ACTIVATE inactive is sent last,
    // with lParam 0.
    if (Window* focus = FromHandle(state.focus); focus != nullptr && TopLevelOf(*focus) == &topLevel) {
        SetFocusHere({});
    }
    DispatchToWindow(handle, WM_ACTIVATE, WA_INACTIVE, 0);
}

bool IsWithin(Window& window, WindowHandle ancestor) {
    // The walk starts at the window itself, so a window counts as within its own handle.
    for (Window* w = &window; w != nullptr; w = FromHandle(w->Parent())) {
        if (w->Handle() == ancestor) {
            return true;
        }
    }
    return false;
}

// Moves capture and focus out through the normal calls, so WM_CAPTURECHANGED and WM_KILLFOCUS are
// still sent.
void DropInputWithin(Window& window) {
    auto& state = t_input;
    if (Window* capture = FromHandle(state.capture); capture != nullptr && IsWithin(*capture, window.Handle())) {
        ReleaseCaptureHere();
    }
    if (Window* focus = FromHandle(state.focus); focus != nullptr && IsWithin(*focus, window.Handle())) {
        SetFocusHere({});
    }
}

// Clears the fields directly and sends no messages; only the native grab is released through the
// display.
void ForgetInputOf(Window& window) {
    auto& state = t_input;
    const WindowHandle handle = window.Handle();
    if (state.capture == handle) {
        state.capture = {};
        UpdatePointerGrab();
    }
    // Releases the grab through the window reference instead of FromHandle, and clears grabbed
    // even when the capture was held by another window.
    if (state.grabbed == handle) {
        GetDisplay().SetNativePointerGrab(window, false);
        state.grabbed = {};
    }
    if (state.focus == handle) {
        state.focus = {};
    }
    if (state.active == handle) {
        state.active = {};
    }
    std::erase(state.topLevels, handle);
}

Window& ChildAt(Window& window, Point client) {
    const auto& children = window.Children();
    // Children are searched last to first, so where siblings overlap the later one wins. Invisible
    // children are skipped, and the window itself is returned when no child holds the point.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Window* child = FromHandle(*it);
        if (child == nullptr || !child->IsVisible()) {
            continue;
        }
        const Rect& r = child->Params().rect;
        if (r.Contains(client)) {
            // Example: a child at rect (10,20,...) and the point (15,25) give (5,5) in the child's
            // coordinates.
            return ChildAt(*child, Point{client.x - r.left, client.y - r.top});
        }
    }
    return window;
}

void InjectMouse(WindowHandle topLevel, UINT msg, Point client, WPARAM keys) {
    CallOnOwner(topLevel, [&](Window& top) { RouteMouse(top, msg, client, keys); });
}

void InjectKey(WindowHandle topLevel, UINT msg, WPARAM virtualKey) {
    CallOnOwner(topLevel, [&](Window& top) { RouteKey(top, msg, virtualKey); });
}

void InjectExpose(WindowHandle topLevel, const Rect& client) {
    CallOnOwner(topLevel, [&](Window& top) {
        TopLevelState* state = WindowAccess::Top(top);
        if (state == nullptr || !top.IsVisible()) {
            return;
        }
        // Only the part inside the surface is presented; an empty intersection presents nothing.
        const Rect exposed = IntersectRect(client, state->surface.Bounds());
        if (!exposed.IsEmpty()) {
            GetDisplay().PresentNativeWindow(top, state->surface, exposed);
        }
    });
}

void InjectCloseRequest(WindowHandle topLevel) {
    CallOnOwner(topLevel, [&](Window& top) {
        TopLevelState* state = WindowAccess::Top(top);
        if (state == nullptr || !state->closeItemEnabled || !top.IsEnabled()) {
            return; // grayed close item, or an owner disabled by a modal run
        }
        DispatchToWindow(top.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    });
}

void InjectActivation(WindowHandle topLevel, bool active) {
    CallOnOwner(topLevel, [&](Window& top) { SetActiveHere(top, active); });
}

void InjectMoved(WindowHandle topLevel, Point screen) {
    CallOnOwner(topLevel, [&](Window& top) {
        Rect& rect = WindowAccess::Params(top).rect;
        // A move to the same origin sends nothing.
        if (rect.left == screen.x && rect.top == screen.y) {
            return;
        }
        // The size is kept and only the origin changes, and the rect is stored before WM_MOVE.
        // Example: (0,0,200,100) moved to (50,40) becomes (50,40,250,140).
        rect = Rect{screen.x, screen.y, screen.x + rect.Width(), screen.y + rect.Height()};
        DispatchToWindow(top.Handle(), WM_MOVE, 0, MakeLParam(screen.x, screen.y));
    });
}

} // namespace ui
