// The X11 libraries of a normal build: linked, so always there.
#include "ui/PlatformDisplay.h"

namespace ui {

bool X11LibrariesLoad(std::string& /*problem*/) { return true; }

} // namespace ui
