// The main window's painting: the whole window is composed in a back buffer of the background's
// size (background, title, layout name, both versions, the status line, and the progress strip
// while an update runs) and copied to the window in one operation. Nothing is cached between paints.
//
// Threads: the user-interface thread, inside the window's WM_PAINT.
#pragma once

#include <string>

#include "skin/MainWindowSkin.h"
#include "ui/gfx/Painter.h"
#include "ui/gfx/Surface.h"

namespace skin {

inline constexpr int kImageSlots = 9;  // selectable images 0..8

// What the painter reads from the rest of the window at the moment it paints.
struct MainWindowState {
    std::u16string title;       // the package's title
    int nSelImage = -1;         // the selected image; the layout name is drawn only for 0..8
    std::u16string layoutName;  // the layout name of the selected image's entry
    std::u16string version;     // the package's firmware version (control 1003)
    std::u16string curVersion;  // the keyboard's current version (control 1005)
    bool busy = false;          // the close button is disabled: an update runs, the strip shows
    int progress = 0;           // the progress control's position, 0..100
    std::u16string status;      // the status line: what is going on, one or two lines
    int pulse = -1;             // waiting without progress: the moving segment's step; -1: none
};

// The moving segment that shows the strip is waiting: its width and how far one step moves it.
inline constexpr int32_t kPulseWidth = 120;
inline constexpr int32_t kPulseStep = 12;

// The left edge of the moving segment at `pulse` on a strip `stripWidth` wide: it runs from the
// left end to the right end and back, kPulseStep columns per step.
int32_t PulseLeft(int32_t stripWidth, int pulse);

// The columns of a strip `stripWidth` wide that show the full strip at `progress` percent.
int32_t FilledStripColumns(int32_t stripWidth, int progress);

// Draws the progress strip onto the back buffer: the empty strip with a lighter track along its
// middle (the empty strip alone looks like the background, which carries it too), its filled part,
// the icon; with `pulse` >= 0 also the moving segment.
void DrawProgressStrip(ui::Painter& backBuffer, const MainWindowSkin& skin, int progress, int pulse = -1);

// The composed window; an empty surface when the skin has no background.
ui::Surface ComposeMainWindow(const MainWindowSkin& skin, const MainWindowState& state);

// WM_PAINT: the composed window copied to (0, 0). Without a background the window is filled with
// the plain face colour instead (the background is never erased separately).
void PaintMainWindow(ui::Painter& window, const MainWindowSkin& skin, const MainWindowState& state);

} // namespace skin
