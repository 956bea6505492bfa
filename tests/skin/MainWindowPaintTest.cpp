// The main window's painting, read back as pixels: the progress strip's filled columns and icon,
// its track and moving segment, the status line, no strip while the close button is enabled, the layout name only for a selected image, and the
// plain face without a background. Solid-colour pictures make every pixel's origin plain.
#include "skin/MainWindowPaint.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/Paint.h"

namespace skin {
namespace {

// Distinct solid colours, so each pixel shows whether it came from the background, either strip or
// the icon.
constexpr ui::Pixel kBackground = ui::MakePixel(20, 30, 40);
constexpr ui::Pixel kStripEmpty = ui::MakePixel(60, 60, 60);
constexpr ui::Pixel kStripFull = ui::MakePixel(0, 160, 250);
constexpr ui::Pixel kIcon = ui::MakePixel(250, 250, 0);
// The strip spans the full 500 columns and rows 368 to 383, the bottom 16 rows of the 500 by 384
// background.
constexpr ui::Rect kStrip{0, 368, 500, 384};
constexpr ui::Rect kLayoutBox{279, 99, 376, 115};

// Pictures are sized to the window and the strip. The icon is optional, so tests that count strip
// columns are not thrown off by icon pixels.
MainWindowSkin SolidSkin(bool withIcon) {
    MainWindowSkin skin;
    skin.m_bmpBackground.Attach(ui::Surface(500, 384, kBackground));
    skin.m_bmpStripEmpty.Attach(ui::Surface(500, 16, kStripEmpty));
    skin.m_bmpStripFull.Attach(ui::Surface(500, 16, kStripFull));
    if (withIcon) {
        skin.m_bmpBarIcon.Attach(ui::Surface(16, 15, kIcon));
    }
    skin.m_rcStrip = kStrip;
    skin.m_rcTitle = {117, 35, 383, 72};
    skin.m_rcLayout = kLayoutBox;
    skin.m_clrLayout = 0x0000FF;  // red
    return skin;
}

// Counts the pixels of colour p across the whole width of row y.
int CountInRow(const ui::Surface& s, int32_t y, ui::Pixel p) {
    int n = 0;
    for (int32_t x = 0; x < s.Width(); ++x) {
        n += s.At(x, y) == p ? 1 : 0;
    }
    return n;
}

// Filled columns are 500 * progress / 100: 50 gives 250 and 1 gives 5. When not busy, neither
// strip colour appears.
TEST(MainWindowPaintTest, StripFillsItsColumnsInProportionWhileBusy) {
    struct Case {
        bool busy;
        int progress;
        int filled;  // columns of the full strip
        int empty;   // columns of the empty strip
    };
    const Case cases[] = {
        {true, 0, 0, 500},
        {true, 50, 250, 250},
        {true, 100, 500, 0},
        {true, 1, 5, 495},
        {false, 50, 0, 0},  // close button enabled: no strip, the background shows through
        {false, 100, 0, 0},
    };
    const MainWindowSkin skin = SolidSkin(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "busy " << c.busy << " progress " << c.progress);
        MainWindowState state;
        state.busy = c.busy;
        state.progress = c.progress;
        const ui::Surface frame = ComposeMainWindow(skin, state);
        ASSERT_EQ(frame.Width(), 500);
        // The first and last strip rows are checked. The track runs only along the middle row, so
        // at progress 0 these rows show all 500 empty columns.
        for (int32_t y : {kStrip.top, kStrip.bottom - 1}) {
            EXPECT_EQ(CountInRow(frame, y, kStripFull), c.filled);
            EXPECT_EQ(CountInRow(frame, y, kStripEmpty), c.empty);
        }
        // Row 367, just above the strip, keeps the background.
        EXPECT_EQ(frame.At(0, kStrip.top - 1), kBackground);
        if (c.filled > 0) {
            EXPECT_EQ(frame.At(0, kStrip.top), kStripFull);  // filled from the left edge
        }
    }
}

TEST(MainWindowPaintTest, IconSitsOnTheFilledPartsBoundaryAndTheStripsBottom) {
    const MainWindowSkin skin = SolidSkin(true);
    MainWindowState state;
    state.busy = true;
    state.progress = 50;
    const ui::Surface frame = ComposeMainWindow(skin, state);
    // The 16 by 15 icon starts at the filled boundary x = 250 and at y = 384 - 15 = 369, so its
    // bottom-right pixel is (265, 383).
    EXPECT_EQ(frame.At(250, 369), kIcon);  // top-left: x = 250, y = 368 + 16 - 15
    EXPECT_EQ(frame.At(265, 383), kIcon);  // bottom-right
    EXPECT_EQ(frame.At(249, 369), kStripFull);
    // Row 368 lies above the 15-row icon, so the empty strip shows there.
    EXPECT_EQ(frame.At(250, 368), kStripEmpty);
    EXPECT_EQ(frame.At(266, 370), kStripEmpty);  // above the track along the strip's middle

    // At 100 the icon starts at the strip's right end, outside a strip as wide as the window.
    state.progress = 100;
    // At 100 all 500 columns are filled, so the icon would start at x = 500, past the frame's last
    // column.
    const ui::Surface full = ComposeMainWindow(skin, state);
    EXPECT_EQ(CountInRow(full, 375, kStripFull), 500);
    EXPECT_EQ(CountInRow(full, 375, kIcon), 0);
}

TEST(MainWindowPaintTest, LayoutNameOnlyForASelectedImage) {
    const MainWindowSkin skin = SolidSkin(false);
    struct Case {
        int sel;
        bool drawn;
    };
    // Selections 0 and 8 draw the name; -1, -2, -3 and 9 draw nothing.
    const Case cases[] = {{0, true}, {8, true}, {-1, false}, {-2, false}, {-3, false}, {9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selection " << c.sel);
        MainWindowState state;
        state.nSelImage = c.sel;
        // The name is not empty, so drawing it must change at least one pixel in the box.
        state.layoutName = u"WWWW";
        const ui::Surface frame = ComposeMainWindow(skin, state);
        int changed = 0;
        for (int32_t y = kLayoutBox.top; y < kLayoutBox.bottom; ++y) {
            for (int32_t x = kLayoutBox.left; x < kLayoutBox.right; ++x) {
                changed += frame.At(x, y) != kBackground ? 1 : 0;
            }
        }
        EXPECT_EQ(changed > 0, c.drawn);
    }
}

TEST(MainWindowPaintTest, WithoutBackgroundTheWindowShowsThePlainFace) {
    MainWindowSkin skin = SolidSkin(false);
    // With no background, ComposeMainWindow returns an empty surface, and PaintMainWindow paints
    // row 375 with the plain face across all 500 columns, with no strip even at progress 100.
    skin.m_bmpBackground.Reset();
    MainWindowState state;
    state.busy = true;
    state.progress = 100;
    EXPECT_TRUE(ComposeMainWindow(skin, state).IsEmpty());
    ui::Surface window(500, 384, kBackground);
    ui::Painter painter(window);
    PaintMainWindow(painter, skin, state);
    EXPECT_EQ(CountInRow(window, 375, ui::kFaceColor), 500);
}

// True when a is brighter than b in both red and blue.
bool Lighter(ui::Pixel a, ui::Pixel b) { return ui::PixelRed(a) > ui::PixelRed(b) && ui::PixelBlue(a) > ui::PixelBlue(b); }

TEST(MainWindowPaintTest, TheUnfilledPartShowsATrackSoAnEmptyStripDiffersFromTheBackground) {
    const MainWindowSkin skin = SolidSkin(false);
    MainWindowState state;
    state.busy = true;
    for (const int progress : {0, 50}) {
        SCOPED_TRACE(progress);
        state.progress = progress;
        const ui::Surface frame = ComposeMainWindow(skin, state);
        // The expected boundary comes from FilledStripColumns itself, so the test follows the same
        // truncation.
        const int32_t filled = FilledStripColumns(500, progress);
        // Every seventh column is sampled: 0, 7, 14 and so on up to 497.
        for (int32_t x = 0; x < 500; x += 7) {
            const ui::Pixel middle = frame.At(x, 375);
            if (x < filled) {
                EXPECT_EQ(middle, kStripFull) << x;
            } else {
                EXPECT_TRUE(Lighter(middle, kStripEmpty)) << x;  // the track
                EXPECT_EQ(frame.At(x, 369), kStripEmpty) << x;   // only along the middle
            }
        }
    }
}

TEST(MainWindowPaintTest, WaitingMovesASegmentOfTheFullStripAlongIt) {
    const MainWindowSkin skin = SolidSkin(false);
    MainWindowState state;
    state.busy = true;
    state.progress = 0;
    int32_t previous = -1;
    // Pulse -1 draws no segment. Pulses 0, 5 and 20 put it at PulseLeft, which gives 0, 60 and 240
    // at 12 columns per step.
    for (const int pulse : {-1, 0, 5, 20}) {
        SCOPED_TRACE(pulse);
        state.pulse = pulse;
        const ui::Surface frame = ComposeMainWindow(skin, state);
        // Row 370 is off the middle track row, and progress 0 fills no columns, so every
        // full-colour pixel there belongs to the segment.
        const int full = CountInRow(frame, 370, kStripFull);
        if (pulse < 0) {
            EXPECT_EQ(full, 0);
            continue;
        }
        EXPECT_EQ(full, kPulseWidth);
        const int32_t left = PulseLeft(500, pulse);
        EXPECT_EQ(frame.At(left, 370), kStripFull);
        EXPECT_EQ(frame.At(left + kPulseWidth - 1, 370), kStripFull);
        EXPECT_GT(left, previous);  // it moves
        previous = left;
    }
}

TEST(PulseLeftTest, RunsToTheRightEndAndBack) {
    struct Case {
        int pulse;
        int32_t left;
    };
    // 500 - 120 = 380 columns of travel: 32 steps of 12, the last one cut at the end.
    const Case cases[] = {{0, 0}, {1, 12}, {31, 372}, {32, 380}, {33, 372}, {63, 12}, {64, 0}, {65, 12}};
    // Travel is 380 columns: 31 steps reach 372, step 32 is cut to 380, and the segment then goes
    // back 12 at a time to 0 at pulse 64, so the motion repeats every 64 pulses.
    for (const Case& c : cases) {
        EXPECT_EQ(PulseLeft(500, c.pulse), c.left) << c.pulse;
    }
    // A 100-wide strip is narrower than the segment, so there is no travel and left stays 0.
    EXPECT_EQ(PulseLeft(100, 7), 0);  // a strip narrower than the segment: it stays at the left
}

TEST(MainWindowPaintTest, StatusLineIsCentredInItsBoxAndNowhereElse) {
    MainWindowSkin skin = SolidSkin(false);
    // The status box spans columns 10 to 489 and rows 300 to 327.
    skin.m_rcStatus = {10, 300, 490, 328};
    skin.m_clrStatus = 0xFFFFFF;
    for (const std::u16string& text : {std::u16string(u"Ready to update."), std::u16string()}) {
        MainWindowState state;
        state.status = text;
        const ui::Surface frame = ComposeMainWindow(skin, state);
        int32_t leftmost = 500;
        int32_t rightmost = -1;
        int outside = 0;
        // The scan covers rows 280 to 359: a band around the status box that stops above the strip
        // at row 368.
        for (int32_t y = 280; y < 360; ++y) {
            for (int32_t x = 0; x < 500; ++x) {
                if (frame.At(x, y) == kBackground) {
                    continue;
                }
                const bool inside = x >= 10 && x < 490 && y >= 300 && y < 328;
                outside += inside ? 0 : 1;
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
        EXPECT_EQ(outside, 0);
        // An empty status draws nothing, so no pixel in the band leaves the background.
        if (text.empty()) {
            EXPECT_EQ(rightmost, -1);
            continue;
        }
        ASSERT_GT(rightmost, leftmost);
        // The left margin (leftmost - 10) and the right margin (489 - rightmost) must agree within
        // 4 pixels.
        EXPECT_NEAR(leftmost - 10, 490 - 1 - rightmost, 4);  // centred
    }
}

TEST(FilledStripColumnsTest, TruncatesTowardZero) {
    struct Case {
        int32_t width;
        int progress;
        int32_t filled;
    };
    // Each result is width * progress / 100 truncated: 500 * 33 gives 165, 333 * 50 / 100 = 166.5
    // gives 166, and 16 * 7 / 100 = 1.12 gives 1.
    const Case cases[] = {{500, 0, 0}, {500, 33, 165}, {500, 99, 495}, {333, 50, 166}, {16, 7, 1}, {500, 100, 500}};
    for (const Case& c : cases) {
        EXPECT_EQ(FilledStripColumns(c.width, c.progress), c.filled) << c.width << " " << c.progress;
    }
}

} // namespace
} // namespace skin
