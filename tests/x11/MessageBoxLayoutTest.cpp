// The X11 message box's layout, looks and placement, drawn into a surface without a display.
#include <gtest/gtest.h>

#include <string>

#include "ui/MessageBox.h"
#include "ui/x11/X11MessageBox.h"

namespace ui::x11 {
namespace {

// Red means a red channel above 200 with green and blue both under 80, so neither white nor dark
// pixels match; the checks below use it to find the error icon's circle.
bool IsReddish(Pixel p) { return PixelRed(p) > 200 && PixelGreen(p) < 80 && PixelBlue(p) < 80; }
// Dark means every channel is under 100, which the text, the button label and the caption strip
// all meet.
bool IsDark(Pixel p) { return PixelRed(p) < 100 && PixelGreen(p) < 100 && PixelBlue(p) < 100; }

// Scans the rectangle half-open, from left and top up to but not including right and bottom, and
// returns at the first dark pixel; an empty rectangle gives false. The rectangle must lie inside
// the surface because each point goes through At.
bool AnyDarkIn(const Surface& s, const Rect& r) {
    for (int32_t y = r.top; y < r.bottom; ++y) {
        for (int32_t x = r.left; x < r.right; ++x) {
            if (IsDark(s.At(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// One layout expectation, where `lines` is the number of text lines expected after splitting, each
// 16 pixels tall.
struct LayoutCase {
    const char* name;
    std::u16string text;
    uint32_t flags;
    size_t lines;
};

TEST(X11MessageBoxLayoutTest, BoxHoldsIconTextAndCentredButton) {
    // Both "\r\n" and "\n" break lines, giving three. Empty text still takes one line. The 120 W's
    // check that a long line stays inside the right margin.
    const LayoutCase cases[] = {
        {"short, no icon", u"Done.", MB_OK, 1},
        {"short, error icon", u"error", MB_ICONERROR, 1},
        {"three lines with icon", u"first line\r\nsecond\nthird", MB_ICONERROR, 3},
        {"long line", std::u16string(120, u'W'), MB_OK, 1},
        {"empty text", u"", MB_ICONERROR, 1},
    };
    for (const LayoutCase& c : cases) {
        const MessageBoxLayout layout = LayoutMessageBox(c.text, c.flags);
        const Rect box{0, 0, layout.width, layout.height};
        EXPECT_EQ(layout.hasIcon, (c.flags & MB_ICONERROR) != 0) << c.name;
        // The box is at least 220 wide even for a single word.
        EXPECT_GE(layout.width, 220) << c.name;
        // For example, three lines give 3 * 16 = 48 pixels of text height.
        EXPECT_EQ(layout.text.Height(), static_cast<int32_t>(c.lines) * 16) << c.name;
        EXPECT_LE(layout.text.right, layout.width - 16) << c.name;
        // The intersection equals the button only when the button lies wholly inside the box.
        EXPECT_EQ(IntersectRect(layout.button, box), layout.button) << c.name;
        // The gaps left and right of the button may differ by one pixel for an odd leftover; a
        // 221-wide box with an 80-wide button gives gaps of 70 and 71.
        EXPECT_LE(std::abs(layout.button.left - (layout.width - layout.button.right)), 1) << c.name;
        EXPECT_GE(layout.button.top, layout.text.bottom) << c.name;
        if (layout.hasIcon) {
            EXPECT_EQ(layout.icon.Width(), 32) << c.name;
            EXPECT_EQ(layout.icon.Height(), 32) << c.name;
            EXPECT_LE(layout.icon.right, layout.text.left) << c.name;
            EXPECT_GE(layout.button.top, layout.icon.bottom) << c.name;
        } else {
            // Without an icon the text starts at the same 16-pixel margin that the right side
            // keeps.
            EXPECT_EQ(layout.text.left, 16) << c.name;
        }
    }
}

TEST(X11MessageBoxLayoutTest, WiderTextMakesAWiderBoxUpToALimit) {
    const MessageBoxLayout narrow = LayoutMessageBox(std::u16string(40, u'W'), MB_OK);
    const MessageBoxLayout wide = LayoutMessageBox(std::u16string(70, u'W'), MB_OK);
    const MessageBoxLayout huge = LayoutMessageBox(std::u16string(5000, u'W'), MB_OK);
    // 40 W's are already wider than 200, so the box grows past its 220 minimum and keeps growing
    // with the text; 5000 W's stop at 1000.
    EXPECT_GT(narrow.text.Width(), 200);
    EXPECT_GT(wide.text.Width(), narrow.text.Width());
    EXPECT_GT(wide.width, narrow.width);
    EXPECT_LE(huge.width, 1000);
    // A text with many lines is clipped, not a box taller than a screen.
    std::u16string many;
    // 500 lines at 16 pixels would be 8000 tall; the height must stay within 768.
    for (int i = 0; i < 500; ++i) {
        many += u"line\n";
    }
    EXPECT_LE(LayoutMessageBox(many, MB_OK).height, 768);
}

TEST(X11MessageBoxLayoutTest, PaintShowsIconTextAndButtonLooks) {
    const MessageBoxLayout layout = LayoutMessageBox(u"Firmware update failed", MB_ICONERROR);
    Surface normal(layout.width, layout.height);
    PaintMessageBox(normal, layout, ButtonLook::Normal);

    const Rect& icon = layout.icon;
    // The icon's centre point; for a 32-pixel icon that is 16 in from its left and top.
    const int32_t cx = icon.left + icon.Width() / 2;
    const int32_t cy = icon.top + icon.Height() / 2;
    const Pixel centre = normal.At(cx, cy);
    // A white centre has high green and blue; red would be high in both white and red, so it is
    // not checked.
    EXPECT_GT(PixelGreen(centre), 200) << "the cross's middle is white";
    EXPECT_GT(PixelBlue(centre), 200);
    // Three pixels in from the icon's top or left edge lies on the circle's ring, so those pixels
    // must be red.
    EXPECT_TRUE(IsReddish(normal.At(cx, icon.top + 3))) << "the circle's top";
    EXPECT_TRUE(IsReddish(normal.At(icon.left + 3, cy))) << "the circle's left";
    // The face colour is sampled at x = 2, two rows under the caption strip, clear of the frame;
    // the icon's square corner lies outside the circle and must show it.
    const Pixel face = normal.At(2, layout.caption.bottom + 2);
    EXPECT_EQ(normal.At(icon.left, icon.top), face) << "the icon's corner shows the face";
    EXPECT_TRUE(AnyDarkIn(normal, layout.text)) << "the text is drawn";
    EXPECT_TRUE(AnyDarkIn(normal, layout.button)) << "the button has its label";
    // A ten-row band right under the strip, inset one pixel on each side to skip the frame, must
    // hold no dark pixel.
    EXPECT_FALSE(AnyDarkIn(normal, Rect{1, layout.caption.bottom, layout.width - 1, layout.caption.bottom + 10}))
        << "nothing between the caption strip and the content";

    // The same layout is painted with each ButtonLook so that the same pixel can be compared
    // across the three looks.
    Surface hover(layout.width, layout.height);
    PaintMessageBox(hover, layout, ButtonLook::Hover);
    Surface pressed(layout.width, layout.height);
    PaintMessageBox(pressed, layout, ButtonLook::Pressed);
    // Four pixels in from the button's top-left corner, inside its face.
    const Point inButton{layout.button.left + 4, layout.button.top + 4};
    EXPECT_NE(normal.At(inButton.x, inButton.y), hover.At(inButton.x, inButton.y));
    EXPECT_NE(hover.At(inButton.x, inButton.y), pressed.At(inButton.x, inButton.y));
    EXPECT_NE(normal.At(inButton.x, inButton.y), pressed.At(inButton.x, inButton.y));
    EXPECT_EQ(normal.At(cx, icon.top + 3), hover.At(cx, icon.top + 3)) << "only the button changes";
}

// Light means every channel is above 180; it is used to count the caption's lettering.
bool IsLight(Pixel p) { return PixelRed(p) > 180 && PixelGreen(p) > 180 && PixelBlue(p) > 180; }

// Counts light pixels over the half-open rectangle; an empty rectangle gives 0.
size_t LightIn(const Surface& s, const Rect& r) {
    size_t light = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        for (int32_t x = r.left; x < r.right; ++x) {
            light += IsLight(s.At(x, y)) ? 1 : 0;
        }
    }
    return light;
}

TEST(X11MessageBoxLayoutTest, CaptionStripShowsTheCaptionInTheProgramsLook) {
    struct Case {
        const char* name;
        std::u16string caption;
        // Whether the strip is expected to show light lettering.
        bool lettered;
    };
    const Case cases[] = {
        {"Error", u"Error", true},
        {"a long caption widens the box", std::u16string(60, u'W'), true},
        {"only the first line of a caption", u"Error\nsecond line", true},
        {"no caption: an empty strip", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageBoxLayout layout = LayoutMessageBox(u"The firmware package is damaged.", MB_ICONERROR, c.caption);
        // The caption strip is the top 30 rows across the full width.
        EXPECT_EQ(layout.caption, (Rect{0, 0, layout.width, 30}));
        EXPECT_GE(layout.icon.top, layout.caption.bottom);
        EXPECT_GE(layout.text.top, layout.caption.bottom);
        EXPECT_EQ(IntersectRect(layout.captionText, layout.caption), layout.captionText);
        // Only the caption's first line is kept as the title, so no newline remains.
        EXPECT_EQ(layout.title.find(u'\n'), std::u16string::npos);
        Surface s(layout.width, layout.height);
        PaintMessageBox(s, layout, ButtonLook::Normal);
        // Dark like the program's windows' top, with light lettering where there is a caption.
        EXPECT_TRUE(IsDark(s.At(layout.width - 3, 3)));
        // More than 20 light pixels counts as lettering; an empty caption must give 20 or fewer.
        EXPECT_EQ(LightIn(s, layout.captionText) > 20, c.lettered);
        // The accent line under it: blue at the left end, pink at the right.
        const Pixel left = s.At(2, layout.caption.bottom - 1);
        const Pixel right = s.At(layout.width - 3, layout.caption.bottom - 1);
        EXPECT_GT(PixelBlue(left), PixelRed(left) + 100);
        EXPECT_GT(PixelRed(right), PixelGreen(right) + 50);
        // A frame of the strip's colour round the whole box.
        EXPECT_EQ(s.At(0, layout.height / 2), s.At(layout.width - 3, 3));
        EXPECT_EQ(s.At(layout.width / 2, layout.height - 1), s.At(layout.width - 3, 3));
    }
    const MessageBoxLayout shortCaption = LayoutMessageBox(u"x", MB_OK, u"Error");
    const MessageBoxLayout longCaption = LayoutMessageBox(u"x", MB_OK, std::u16string(60, u'W'));
    // A short caption leaves the box at its 220 minimum, while 60 W's push it past 500.
    EXPECT_EQ(shortCaption.width, 220);
    EXPECT_GT(longCaption.width, 500) << "the caption is not cut";
}

TEST(X11MessageBoxLayoutTest, NoIconWithoutTheErrorFlag) {
    const MessageBoxLayout layout = LayoutMessageBox(u"Note", MB_OK);
    Surface s(layout.width, layout.height);
    PaintMessageBox(s, layout, ButtonLook::Normal);
    // ASSERT stops at the first red pixel instead of reporting every one.
    for (int32_t y = 0; y < s.Height(); ++y) {
        for (int32_t x = 0; x < s.Width(); ++x) {
            ASSERT_FALSE(IsReddish(s.At(x, y))) << x << "," << y;
        }
    }
}

// An empty owner Rect{} stands for no owner.
struct PlaceCase {
    const char* name;
    Rect owner;
    Rect expected;
};

TEST(X11MessageBoxLayoutTest, PlacedOverTheOwnerWithinTheWorkArea) {
    const Rect work{0, 0, 1024, 768};
    // With no owner the box is centred in the work area: (1024 - 200) / 2 = 412 and (768 - 100) /
    // 2 = 334. Over the 500x384 owner it sits at (150, 142). Off the left edge, x = -400 + 50 =
    // -350 is moved up to 0. At the bottom right, (900, 750) is moved back to (1024 - 200, 768 -
    // 100) = (824, 668).
    const PlaceCase cases[] = {
        {"no owner: middle of the work area", Rect{}, Rect{412, 334, 612, 434}},
        {"over the owner", Rect{0, 0, 500, 384}, Rect{150, 142, 350, 242}},
        {"owner off the left edge", Rect{-400, 100, -100, 200}, Rect{0, 100, 200, 200}},
        {"owner off the bottom right", Rect{900, 700, 1100, 900}, Rect{824, 668, 1024, 768}},
    };
    for (const PlaceCase& c : cases) {
        EXPECT_EQ(PlaceMessageBox(200, 100, c.owner, work), c.expected) << c.name;
    }
    // Larger than the work area: its top-left part stays on screen.
    EXPECT_EQ(PlaceMessageBox(2000, 1000, Rect{}, work), (Rect{0, 0, 2000, 1000}));
    // A work area that does not start at the origin: 100 + (500 - 200) / 2 = 250 and 50 + (400 -
    // 100) / 2 = 200.
    const Rect offset{100, 50, 600, 450};
    EXPECT_EQ(PlaceMessageBox(200, 100, Rect{}, offset), (Rect{250, 200, 450, 300}));
}

} // namespace
} // namespace ui::x11
