// Our own X11 message box (see X11MessageBox.h).
#include "ui/x11/X11MessageBox.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "ui/MessageBox.h"
#include "ui/MessageLoop.h"
#include "ui/Window.h"
#include "ui/gfx/TextLines.h"
#include "ui/headless/HeadlessDisplay.h"
#include "ui/x11/X11DisplayImpl.h"

namespace ui::x11 {
namespace {

// Besides the line height, the body font's size (MessageBoxFont) and, in MeasureTextWidth, a
// generous guess at the width of one character.
constexpr int32_t kLineHeight = 16;
constexpr int32_t kMargin = 16;
constexpr int32_t kIconSide = 32;
constexpr int32_t kIconGap = 12;
constexpr int32_t kButtonWidth = 88;
constexpr int32_t kButtonHeight = 26;
constexpr int32_t kButtonGap = 18;
constexpr int32_t kBottomMargin = 12;
constexpr int32_t kMinWidth = 220;
constexpr int32_t kMaxTextWidth = 900;
constexpr int32_t kMaxLines = 40; // more is clipped rather than making the box taller than a screen
constexpr int32_t kCaptionHeight = 30;
constexpr int32_t kCaptionIndent = 12;
constexpr int32_t kCaptionFontSize = 14;
// The accent runs along the bottom of the caption strip, and the caption text is centred in the
// height above it.
constexpr int32_t kAccentHeight = 2;

constexpr Pixel kFacePixel = MakePixel(0xF0, 0xF0, 0xF0);
constexpr ColorRef kTextColor = MakeColorRef(0, 0, 0);
constexpr Pixel kButtonBorder = MakePixel(0x00, 0x78, 0xD7);
constexpr Pixel kButtonNormal = MakePixel(0xE1, 0xE1, 0xE1);
constexpr Pixel kButtonHover = MakePixel(0xE5, 0xF1, 0xFB);
constexpr Pixel kButtonPressed = MakePixel(0xCC, 0xE4, 0xF7);
constexpr Pixel kIconRed = MakePixel(0xE8, 0x11, 0x23);
constexpr Pixel kIconWhite = MakePixel(0xFF, 0xFF, 0xFF);
// The program's own colours (res/make-assets.sh): the windows' dark top, their light lettering, and
// the accent that runs from blue through violet to pink.
constexpr Pixel kCaptionPixel = MakePixel(0x22, 0x2A, 0x37);
constexpr ColorRef kCaptionTextColor = MakeColorRef(0xE8, 0xEC, 0xF2);
// Three stops: DrawAccentLine blends the first two over the left half of the line and the last two
// over the right half.
constexpr Pixel kAccentStops[] = {MakePixel(0x29, 0xA4, 0xD7), MakePixel(0x8A, 0x75, 0xB5), MakePixel(0xE8, 0x94, 0xBF)};

// The widest extent of `text` in the body font: drawn white on black into a scratch surface, the
// rightmost lit column is the width (the text interface draws, it does not measure).
int32_t MeasureTextWidth(std::u16string_view text, size_t lineCount, const FontSpec& font = MessageBoxFont()) {
    // The scratch surface is sized generously: the longest line in code units times kLineHeight
    // plus one more, capped at twice kMaxTextWidth. For example, a 10-unit line gives 176 pixels.
    // The height is one kLineHeight per line, up to kMaxLines.
    size_t longest = 0;
    for (const auto& line : SplitTextLines(text)) {
        longest = std::max(longest, line.size());
    }
    const auto width = static_cast<int32_t>(std::min<size_t>(longest * kLineHeight + kLineHeight, 2 * kMaxTextWidth));
    const auto height = static_cast<int32_t>(std::min<size_t>(lineCount, kMaxLines)) * kLineHeight;
    Surface scratch(width, height);
    // Zero lines gives a surface with no height, which measures as 0.
    if (scratch.IsEmpty()) {
        return 0;
    }
    Painter painter(scratch);
    DrawText(painter, text, scratch.Bounds(), font, MakeColorRef(255, 255, 255), TextAlign::Left);
    int32_t right = 0;
    for (int32_t y = 0; y < scratch.Height(); ++y) {
        const auto row = scratch.Row(y);
        // Each row is scanned from the right only down to the widest column found so far, and
        // stops at its first lit pixel, so every later row can only widen the result.
        for (int32_t x = scratch.Width() - 1; x >= right; --x) {
            if (row[static_cast<size_t>(x)] != 0) {
                right = x + 1;
                break;
            }
        }
    }
    return right;
}

// A one-pixel border drawn inside `r` as four strips; the corners are covered twice, which does
// not matter for an opaque fill.
void FrameRect(Painter& painter, const Rect& r, Pixel color) {
    painter.FillRect({r.left, r.top, r.right, r.top + 1}, color);
    painter.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, color);
    painter.FillRect({r.left, r.top, r.left + 1, r.bottom}, color);
    painter.FillRect({r.right - 1, r.top, r.right, r.bottom}, color);
}

// Maps how far a sample lies inside an edge, in pixels, to a coverage from 0 to 1 over a one-pixel
// ramp: -0.5 or less is 0, 0 is 0.5, and 0.5 or more is 1.
float Coverage(float inside) { return std::clamp(inside + 0.5f, 0.0f, 1.0f); }

// Linear blend from `a` to `b` at `at` of `span`, using integer arithmetic. The span is held at 1
// or more so that a zero-width line cannot divide by zero. For example, a=0, b=100, at=5, span=10
// gives 50.
uint8_t Mix(uint8_t a, uint8_t b, int32_t at, int32_t span) {
    return static_cast<uint8_t>(a + (static_cast<int32_t>(b) - a) * at / std::max(span, 1));
}

// The accent line: blue at the left, violet in the middle, pink at the right.
void DrawAccentLine(Painter& painter, const Rect& r) {
    // Each column picks its pair of stops and its step within that half. In a 10-pixel line, half
    // is 5: column 4 is 4/5 of the way to violet, and column 5 restarts at violet with step 0.
    const int32_t half = std::max(r.Width() / 2, 1);
    for (int32_t x = r.left; x < r.right; ++x) {
        const int32_t at = x - r.left;
        const Pixel from = at < half ? kAccentStops[0] : kAccentStops[1];
        const Pixel to = at < half ? kAccentStops[1] : kAccentStops[2];
        const int32_t step = at < half ? at : at - half;
        const Pixel p = MakePixel(Mix(PixelRed(from), PixelRed(to), step, half),
                                  Mix(PixelGreen(from), PixelGreen(to), step, half),
                                  Mix(PixelBlue(from), PixelBlue(to), step, half));
        painter.FillRect({x, r.top, x + 1, r.bottom}, p);
    }
}

// A hidden window whose modal run is the box's: the thread's loop keeps dispatching meanwhile.
class ModalToken final : public Window {
public:
    // Closing the token ends its modal run with IDOK rather than destroying it, so RunModal in
    // RunMessageBox returns.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_CLOSE) {
            EndModal(Handle(), IDOK);
            return 0;
        }
        return DefWindowProc(msg, wParam, lParam);
    }
};

// Receives the X events that the display routes to the box's native window (registered with
// AddTarget), keeps the button's look, and repaints its own surface before presenting all of it on
// every change.
class MessageBoxWindow final : public EventTarget {
public:
    MessageBoxWindow(X11Display::Impl& display, NativeWindow& native, const MessageBoxLayout& layout,
                     WindowHandle token)
        : m_display(display), m_native(native), m_layout(layout), m_token(token),
          m_surface(layout.width, layout.height) {
        // Painted once up front, so the first Present after showing already has the whole box.
        // m_look and m_pressed have their initial values by now.
        Repaint();
    }

    void HandleEvent(const XEvent& event) override {
        switch (event.type) {
        case MotionNotify:
            Track(Point{event.xmotion.x, event.xmotion.y});
            break;
        case LeaveNotify:
            // (-1, -1) lies outside the button, which is never at a negative position, so the look
            // returns to Normal.
            Track(Point{-1, -1});
            break;
        case ButtonPress:
            if (event.xbutton.button != Button1) {
                break;
            }
            // m_pressed is set before Track, so the look becomes Pressed rather than Hover.
            if (m_layout.button.Contains(Point{event.xbutton.x, event.xbutton.y})) {
                m_pressed = true;
                Track(Point{event.xbutton.x, event.xbutton.y});
            } else if (m_layout.caption.Contains(Point{event.xbutton.x, event.xbutton.y})) {
                // As a caption bar does: the window manager's move, or our own without one.
                m_display.BeginMoveDrag(m_native, Point{event.xbutton.x_root, event.xbutton.y_root});
            }
            break;
        case ButtonRelease:
            // A release counts only if the press began on the button. Released elsewhere,
            // m_pressed is already false, so Track restores Hover or Normal.
            if (event.xbutton.button == Button1 && m_pressed) {
                m_pressed = false;
                if (m_layout.button.Contains(Point{event.xbutton.x, event.xbutton.y})) {
                    Close();
                } else {
                    Track(Point{event.xbutton.x, event.xbutton.y});
                }
            }
            break;
        case KeyPress: {
            // Index 0 takes the unshifted keysym. The const_cast is there only because Xlib's
            // signature takes a non-const pointer.
            const KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0);
            if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space) {
                Close();
            }
            break;
        }
        case ClientMessage:
            Close(); // WM_DELETE_WINDOW is the only protocol the window takes part in
            break;
        default:
            break;
        }
    }

private:
    // Repaints only when the look changes, so plain motion within one state costs nothing.
    void Track(Point pointer) {
        const bool inside = m_layout.button.Contains(pointer);
        const ButtonLook look = inside ? (m_pressed ? ButtonLook::Pressed : ButtonLook::Hover) : ButtonLook::Normal;
        if (look != m_look) {
            m_look = look;
            Repaint();
        }
    }

    void Repaint() {
        PaintMessageBox(m_surface, m_layout, m_look);
        m_native.Present(m_surface, m_surface.Bounds());
    }

    // m_closed makes a second close request a no-op, for example Enter and then a ClientMessage
    // arriving before the modal loop has returned.
    void Close() {
        if (!m_closed) {
            m_closed = true;
            EndModal(m_token, IDOK);
        }
    }

    X11Display::Impl& m_display;
    NativeWindow& m_native;
    // A reference: the layout must outlive the box, as the local one in RunMessageBox does.
    const MessageBoxLayout& m_layout;
    const WindowHandle m_token;
    Surface m_surface;
    ButtonLook m_look = ButtonLook::Normal;
    bool m_pressed = false;
    bool m_closed = false;
};

// The fallback whenever no box can be shown. The mutex keeps lines from threads that report at the
// same time from interleaving, and the result is IDOK, as the box's only button gives.
int WriteToStandardError(std::u16string_view text, std::u16string_view caption) {
    static std::mutex lock;
    const std::string line = FormatHeadlessMessageBox(caption, text);
    std::lock_guard guard(lock);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return IDOK;
}

} // namespace

FontSpec MessageBoxFont() { return FontSpec{u"DejaVu Sans", kLineHeight, kFontWeightNormal}; }

FontSpec MessageBoxCaptionFont() { return FontSpec{u"DejaVu Sans", kCaptionFontSize, kFontWeightBold}; }

// Stacks the box from the top: caption strip (30), margin (16), content, button gap (18), button
// (26) and bottom margin (12). For one line with no icon, content is 16, buttonTop is 80 and the
// height is 118.
MessageBoxLayout LayoutMessageBox(std::u16string_view text, uint32_t flags, std::u16string_view caption) {
    MessageBoxLayout layout;
    layout.body.assign(text);
    // One line of caption: a line break would hide behind the strip's edge.
    layout.title.assign(caption.substr(0, caption.find_first_of(u"\r\n")));
    // Only MB_ICONERROR draws an icon; other flags only lay out text and the button.
    layout.hasIcon = (flags & MB_ICONERROR) != 0;

    // At least one line, so empty text still reserves a row and the layout keeps its shape.
    const size_t lines = std::max<size_t>(SplitTextLines(text).size(), 1);
    // Two extra pixels of slack over the measured width, then kept between 1 and kMaxTextWidth.
    const int32_t textWidth = std::clamp(MeasureTextWidth(text, lines) + 2, 1, kMaxTextWidth);
    const int32_t textHeight = static_cast<int32_t>(std::min<size_t>(lines, kMaxLines)) * kLineHeight;
    const int32_t contentHeight = std::max(textHeight, layout.hasIcon ? kIconSide : 0);
    const int32_t textLeft = layout.hasIcon ? kMargin + kIconSide + kIconGap : kMargin;
    const int32_t captionWidth =
        layout.title.empty() ? 0
                             : std::min(MeasureTextWidth(layout.title, 1, MessageBoxCaptionFont()) + 2, kMaxTextWidth);

    // The widest of three needs: the minimum width, the icon and text row with its margins, and
    // the caption text with its indents on both sides.
    layout.width = std::max({kMinWidth, textLeft + textWidth + kMargin, captionWidth + 2 * kCaptionIndent});
    layout.caption = Rect{0, 0, layout.width, kCaptionHeight};
    // (30 - 2 - 14) / 2 - 1 = 6, so the caption text box runs from 6 to 24, four pixels taller
    // than its font.
    const int32_t captionTextTop = (kCaptionHeight - kAccentHeight - kCaptionFontSize) / 2 - 1;
    layout.captionText = Rect{kCaptionIndent, captionTextTop, layout.width - kCaptionIndent,
                              captionTextTop + kCaptionFontSize + 4};
    const int32_t contentTop = kCaptionHeight + kMargin;
    const int32_t buttonTop = contentTop + contentHeight + kButtonGap;
    layout.height = buttonTop + kButtonHeight + kBottomMargin;

    // Text shorter than the icon is centred against it. With an icon and one line, contentHeight
    // is 32 and the text starts 8 pixels below contentTop.
    const int32_t textTop = contentTop + (contentHeight - textHeight) / 2;
    layout.text = Rect{textLeft, textTop, textLeft + textWidth, textTop + textHeight};
    if (layout.hasIcon) {
        const int32_t iconTop = contentTop + (contentHeight - kIconSide) / 2;
        layout.icon = Rect{kMargin, iconTop, kMargin + kIconSide, iconTop + kIconSide};
    }
    // Centred horizontally: in a 220-pixel box, the button starts at 66.
    const int32_t buttonLeft = (layout.width - kButtonWidth) / 2;
    layout.button = Rect{buttonLeft, buttonTop, buttonLeft + kButtonWidth, buttonTop + kButtonHeight};
    return layout;
}

// Draws the icon as two coverage masks, a disc and an X, blended red and then white, so the cross
// sits over the disc with smooth edges.
void DrawErrorIcon(Painter& painter, const Rect& box) {
    const int32_t side = std::min(box.Width(), box.Height());
    if (side <= 0) {
        return;
    }
    const float centre = static_cast<float>(side) / 2.0f;
    // Half a pixel less than the centre, so the disc's soft edge stays inside the square.
    const float radius = centre - 0.5f;
    const float arm = static_cast<float>(side) * 0.22f;
    const float halfThickness = std::max(1.0f, static_cast<float>(side) * 0.06f);
    const auto size = static_cast<size_t>(side);
    std::vector<uint8_t> circle(size * size);
    std::vector<uint8_t> cross(size * size);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - centre;
            const float dy = static_cast<float>(y) + 0.5f - centre;
            const size_t i = static_cast<size_t>(y) * size + static_cast<size_t>(x);
            circle[i] = static_cast<uint8_t>(255.0f * Coverage(radius - std::hypot(dx, dy)));
            // The two diagonals, each a bar of the arm's length.
            const float u = (dx + dy) / std::sqrt(2.0f);
            // u and v are the coordinates rotated by 45 degrees. bar1 is thin across v and arm
            // long along u, and bar2 is the same with the axes swapped.
            const float v = (dx - dy) / std::sqrt(2.0f);
            const float bar1 = Coverage(halfThickness - std::abs(v)) * Coverage(arm - std::abs(u));
            const float bar2 = Coverage(halfThickness - std::abs(u)) * Coverage(arm - std::abs(v));
            cross[i] = static_cast<uint8_t>(255.0f * std::max(bar1, bar2));
        }
    }
    const Point at{box.left, box.top};
    // Both masks are side by side with a stride of side, and are placed at the box's top-left
    // corner.
    painter.BlendMask(at, circle, side, side, side, kIconRed);
    painter.BlendMask(at, cross, side, side, side, kIconWhite);
}

// The order of painting matters: each later step paints over the earlier ones.
void PaintMessageBox(Surface& surface, const MessageBoxLayout& layout, ButtonLook look) {
    Painter painter(surface);
    painter.FillRect(surface.Bounds(), kFacePixel);
    // The caption strip, and a frame of its colour round the whole box: the window has no other edge.
    const Rect& strip = layout.caption;
    painter.FillRect(strip, kCaptionPixel);
    DrawAccentLine(painter, Rect{strip.left, strip.bottom - kAccentHeight, strip.right, strip.bottom});
    DrawText(painter, layout.title, layout.captionText, MessageBoxCaptionFont(), kCaptionTextColor, TextAlign::Left);
    // Drawn after the caption strip so the frame also edges the strip's sides and top in the same
    // colour.
    FrameRect(painter, surface.Bounds(), kCaptionPixel);
    if (layout.hasIcon) {
        DrawErrorIcon(painter, layout.icon);
    }
    DrawText(painter, layout.body, layout.text, MessageBoxFont(), kTextColor, TextAlign::Left);

    const Rect& b = layout.button;
    const Pixel face = look == ButtonLook::Pressed ? kButtonPressed : look == ButtonLook::Hover ? kButtonHover
                                                                                                : kButtonNormal;
    painter.FillRect(b, face);
    FrameRect(painter, b, kButtonBorder);
    // Centres one text line in the button: (26 - 16) / 2 = 5 pixels down.
    const int32_t labelTop = b.top + (b.Height() - kLineHeight) / 2;
    DrawText(painter, u"OK", Rect{b.left, labelTop, b.right, labelTop + kLineHeight}, MessageBoxFont(), kTextColor,
             TextAlign::Center);
}

// Centres the box over the owner, or over the work area when the owner rectangle is empty. For
// example, a 300-pixel box over a work area from 0 to 1920 starts at 810.
Rect PlaceMessageBox(int32_t width, int32_t height, const Rect& owner, const Rect& workArea) {
    const Rect& over = owner.IsEmpty() ? workArea : owner;
    int32_t left = over.left + (over.Width() - width) / 2;
    int32_t top = over.top + (over.Height() - height) / 2;
    // Keep it on the work area: the right and bottom edges first, then the left and top, so that
    // a box larger than the area shows its top-left part.
    left = std::max(std::min(left, workArea.right - width), workArea.left);
    top = std::max(std::min(top, workArea.bottom - height), workArea.top);
    return Rect{left, top, left + width, top + height};
}

// Off the display thread, or when the native window or the token cannot be made, the message goes
// to standard error instead. Otherwise the token's modal run keeps the thread's loop dispatching
// while the box handles its own events, and the box is unregistered and its window destroyed
// before this returns.
int RunMessageBox(X11Display::Impl& display, WindowHandle owner, std::u16string_view text,
                  std::u16string_view caption, uint32_t flags) {
    if (!display.OnDisplayThread()) {
        return WriteToStandardError(text, caption);
    }
    const MessageBoxLayout layout = LayoutMessageBox(text, flags, caption);
    NativeWindow* ownerWindow = display.Find(owner);
    // A hidden or unknown owner gives an empty rectangle, so the box is centred on the work area.
    const Rect ownerRect = ownerWindow != nullptr && ownerWindow->IsShown() ? ownerWindow->ScreenRect() : Rect{};
    const Rect rect = PlaceMessageBox(layout.width, layout.height, ownerRect, display.WorkArea());

    auto native = NativeWindow::Create(display.Conn(), rect);
    ModalToken token;
    CreateParams params;
    params.hidden = true;
    if (!native || !token.Create(params)) {
        return WriteToStandardError(text, caption);
    }
    native->SetKind(WindowKind::Dialog, false);
    native->SetTitle(caption);
    // 0 when there is no owner window.
    native->SetTransientFor(ownerWindow != nullptr ? ownerWindow->Id() : 0);

    MessageBoxWindow box(display, *native, layout, token.Handle());
    // Registered before the window is shown, so the events of the shown window find the box.
    display.AddTarget(native->Id(), box);
    native->Show(true);
    // Returns once EndModal is called on the token, from the box's Close or from the token's own
    // WM_CLOSE.
    RunModal(token);
    // Removed before the window goes; RemoveTarget also ends a caption drag of this window that is
    // still under way.
    display.RemoveTarget(native->Id());
    native.reset();
    // With no window manager the focus fell back to the root window: give it back to the owner,
    // whose keys (Enter, Escape) would otherwise go nowhere.
    if (NativeWindow* back = display.Find(owner);
        back != nullptr && back->IsShown() && !display.Conn().HasWindowManager()) {
        XSetInputFocus(display.Conn().Dpy(), back->Id(), RevertToParent, CurrentTime);
        XFlush(display.Conn().Dpy());
    }
    // The only button is OK, so every path that shows the box returns IDOK.
    return IDOK;
}

} // namespace ui::x11
