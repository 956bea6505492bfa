// Composing the main window in a back buffer.
#include "skin/MainWindowPaint.h"

#include <algorithm>
#include <vector>

#include "ui/Paint.h"
#include "ui/gfx/Text.h"

namespace skin {

namespace {

// Neither format asks for a single line, so every text starts at the top of its box.
void DrawBoxText(ui::Painter& painter, const std::u16string& text, const ui::Rect& box, const ui::FontSpec& font,
                 SkinColor color, ui::TextAlign align) {
    // An empty text or a box with no area is skipped without calling DrawText.
    if (text.empty() || box.IsEmpty()) {
        return;
    }
    ui::DrawText(painter, text, box, font, color, align);
}

// Values are not clamped: 50 gives 0.5, and 120 would give 1.2.
float ProgressFraction(int progress) { return static_cast<float>(progress / 100.0); }

// The track: a band of kTrackRows rows along the strip's middle, lightened by a quarter.
constexpr int32_t kTrackRows = 4;
constexpr uint8_t kTrackCoverage = 64;
constexpr ui::Pixel kTrackColor = ui::MakePixel(0x9B, 0xA7, 0xB9);

// The track runs from column `from` to the strip's right end, so it lies only under the unfilled
// part; it is not drawn when that part is empty or the strip is under four rows high.
void DrawTrack(ui::Painter& painter, const ui::Rect& strip, int32_t from) {
    const int32_t width = strip.right - from;
    if (width <= 0 || strip.Height() < kTrackRows) {
        return;
    }
    const std::vector<uint8_t> coverage(static_cast<size_t>(width) * kTrackRows, kTrackCoverage);
    // This centres the band: a 20-row strip with top 100 gets the track on rows 108 to 111.
    const int32_t top = strip.top + (strip.Height() - kTrackRows) / 2;
    painter.BlendMask(ui::Point{from, top}, coverage, width, kTrackRows, width, kTrackColor);
}

} // namespace

// The result is truncated: a 250-column strip at 25 % gives 62 columns (62.5). Negative progress
// gives negative columns, which the strip drawing clamps.
int32_t FilledStripColumns(int32_t stripWidth, int progress) {
    return static_cast<int32_t>(static_cast<float>(stripWidth) * ProgressFraction(progress));
}

// For a 600-column strip, travel is 480 and steps is 40. Pulses 0..40 move right 12 columns each,
// 41..79 move back, and the cycle repeats every 80. The min stops the last step from overshooting
// when travel is not a multiple of 12.
int32_t PulseLeft(int32_t stripWidth, int pulse) {
    const int32_t travel = stripWidth - kPulseWidth;
    if (travel <= 0 || pulse <= 0) {
        return 0;
    }
    const int32_t steps = (travel + kPulseStep - 1) / kPulseStep;  // one way
    const int32_t at = pulse % (2 * steps);
    return std::min(travel, (at <= steps ? at : 2 * steps - at) * kPulseStep);
}

// The filled part is painted after the moving segment, so it covers the segment where they
// overlap.
void DrawProgressStrip(ui::Painter& backBuffer, const MainWindowSkin& skin, int progress, int pulse) {
    const ui::Rect& strip = skin.m_rcStrip;
    if (const ui::Surface* empty = skin.m_bmpStripEmpty.Get()) {
        backBuffer.CopyIntoBox(strip, *empty);
    }
    const int32_t filled = FilledStripColumns(strip.Width(), progress);
    DrawTrack(backBuffer, strip, strip.left + std::max(filled, 0));
    if (const ui::Surface* full = skin.m_bmpStripFull.Get(); full != nullptr && pulse >= 0) {
        const int32_t left = strip.left + PulseLeft(strip.Width(), pulse);
        const int32_t right = std::min(strip.right, left + kPulseWidth);
        // The source offset takes the full picture's columns under the segment, not its leftmost
        // ones.
        backBuffer.CopyIntoBox(ui::Rect{left, strip.top, right, strip.bottom}, *full, ui::Point{left - strip.left, 0});
    }
    if (const ui::Surface* full = skin.m_bmpStripFull.Get(); full != nullptr && filled > 0) {
        backBuffer.CopyIntoBox(ui::Rect{strip.left, strip.top, strip.left + filled, strip.bottom}, *full);
    }
    // x is the same product as FilledStripColumns plus the left edge: a 250-column strip at left
    // 10 and 25 % puts the icon at 72.
    if (const ui::Surface* icon = skin.m_bmpBarIcon.Get()) {
        // Its left edge on the boundary of the filled part, its bottom on the strip's bottom.
        const auto x = static_cast<int32_t>(static_cast<float>(strip.Width()) * ProgressFraction(progress) +
                                            static_cast<float>(strip.left));
        const int32_t y = strip.top + strip.Height() - icon->Height();
        backBuffer.Copy(ui::Point{x, y}, *icon);
    }
}

// The buffer takes the background's size, not the window's; the background is copied first and
// every later step paints over it in order.
ui::Surface ComposeMainWindow(const MainWindowSkin& skin, const MainWindowState& state) {
    const ui::Surface* background = skin.m_bmpBackground.Get();
    if (background == nullptr) {
        return {};
    }
    ui::Surface buffer(background->Width(), background->Height());
    ui::Painter painter(buffer);
    painter.Copy(ui::Point{0, 0}, *background);

    // The title uses a fixed face and height, while the body and status fonts come from the skin.
    const ui::FontSpec title{std::u16string(kTitleFontFace), kTitleFontHeight, ui::kFontWeightNormal};
    DrawBoxText(painter, state.title, skin.m_rcTitle, title, kTitleColor, ui::TextAlign::Center);

    const ui::FontSpec body{skin.m_strBodyFont, skin.m_nBodyFontSize, ui::kFontWeightBold};
    // The layout name is drawn only for a selected image within 0..8; -1 (nothing selected) skips
    // it.
    if (state.nSelImage >= 0 && state.nSelImage < kImageSlots) {
        DrawBoxText(painter, state.layoutName, skin.m_rcLayout, body, skin.m_clrLayout, ui::TextAlign::Left);
    }
    DrawBoxText(painter, state.version, skin.m_rcVersion, body, skin.m_clrVersion, ui::TextAlign::Left);
    DrawBoxText(painter, state.curVersion, skin.m_rcCurVersion, body, skin.m_clrCurVersion, ui::TextAlign::Left);

    const ui::FontSpec status{skin.m_strBodyFont, skin.m_nStatusFontSize, ui::kFontWeightNormal};
    DrawBoxText(painter, state.status, skin.m_rcStatus, status, skin.m_clrStatus, ui::TextAlign::Center);

    // The strip is drawn only while busy.
    if (state.busy) {
        DrawProgressStrip(painter, skin, state.progress, state.pulse);
    }
    return buffer;
}

void PaintMainWindow(ui::Painter& window, const MainWindowSkin& skin, const MainWindowState& state) {
    const ui::Surface buffer = ComposeMainWindow(skin, state);
    // An empty buffer means ComposeMainWindow found no background.
    if (buffer.IsEmpty()) {
        window.FillRect(window.Target().Bounds(), ui::kFaceColor);
        return;
    }
    window.Copy(ui::Point{0, 0}, buffer);
}

} // namespace skin
