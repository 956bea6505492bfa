// The portable Linux build's Xlib and libXext: libX11.so.6 and libXext.so.6 are loaded when the
// window mode starts (X11LibrariesLoad, asked before the display is opened), and each Xlib function
// the X11 back-end calls is defined here under its own name and forwarded (see
// sys/linux/SharedLibrary.h). A new Xlib call in ui/x11 that is missing here shows up as an
// undefined reference when the portable build links: add it below with the header's signature.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "sys/linux/SharedLibrary.h"
#include "ui/PlatformDisplay.h"

namespace {

// The first call constructs the object for libX11.so.6, and every later call returns that same
// object, so X11LibrariesLoad and all the Xlib forwarders below share one handle. Because it is a
// function-local static, it is built on first use no matter which translation unit calls first,
// and C++ constructs it only once even when threads race to it.
sys::CSharedLibrary& Xlib() {
    static sys::CSharedLibrary library("libX11.so.6");
    return library;
}

// The same first-use pattern for libXext.so.6, which only the shape-extension forwarders at the
// end use.
sys::CSharedLibrary& Xext() {
    static sys::CSharedLibrary library("libXext.so.6");
    return library;
}

} // namespace

namespace ui {

// Returns true only when both libraries are loaded, and leaves problem untouched in that case. On
// failure it returns false with the text of the first unloaded library in the order libX11, then
// libXext. For example, if libX11 is loaded and libXext is missing, the result is false with
// libXext's problem.
bool X11LibrariesLoad(std::string& problem) {
    // The braced list takes both addresses before the loop runs, so both library objects are
    // constructed even when libX11 turns out to be missing.
    for (sys::CSharedLibrary* library : {&Xlib(), &Xext()}) {
        if (!library->IsLoaded()) {
            // Only this library's problem is reported. A later library that also failed is not
            // looked at.
            problem = library->Problem();
            return false;
        }
    }
    return true;
}

} // namespace ui

// clang-format off
KESTREL_FORWARD(Xlib(), Status, XInitThreads, (), ())
KESTREL_FORWARD(Xlib(), XErrorHandler, XSetErrorHandler, (XErrorHandler a0), (a0))
KESTREL_FORWARD(Xlib(), int, XGetErrorText, (Display* a0, int a1, char* a2, int a3), (a0, a1, a2, a3))
KESTREL_FORWARD(Xlib(), Display*, XOpenDisplay, (const char* a0), (a0))
KESTREL_FORWARD(Xlib(), int, XCloseDisplay, (Display* a0), (a0))
KESTREL_FORWARD(Xlib(), int, XFlush, (Display* a0), (a0))
KESTREL_FORWARD(Xlib(), int, XSync, (Display* a0, Bool a1), (a0, a1))
KESTREL_FORWARD(Xlib(), int, XFree, (void* a0), (a0))
KESTREL_FORWARD(Xlib(), int, XEventsQueued, (Display* a0, int a1), (a0, a1))
KESTREL_FORWARD(Xlib(), int, XPeekEvent, (Display* a0, XEvent* a1), (a0, a1))
KESTREL_FORWARD(Xlib(), int, XNextEvent, (Display* a0, XEvent* a1), (a0, a1))
KESTREL_FORWARD(Xlib(), Status, XSendEvent, (Display* a0, Window a1, Bool a2, long a3, XEvent* a4), (a0, a1, a2, a3, a4))
KESTREL_FORWARD(Xlib(), KeySym, XLookupKeysym, (XKeyEvent* a0, int a1), (a0, a1))
KESTREL_FORWARD(Xlib(), Status, XInternAtoms, (Display* a0, char** a1, int a2, Bool a3, Atom* a4), (a0, a1, a2, a3, a4))
KESTREL_FORWARD(Xlib(), int, XChangeProperty, (Display* a0, Window a1, Atom a2, Atom a3, int a4, int a5, const unsigned char* a6, int a7), (a0, a1, a2, a3, a4, a5, a6, a7))
KESTREL_FORWARD(Xlib(), int, XDeleteProperty, (Display* a0, Window a1, Atom a2), (a0, a1, a2))
KESTREL_FORWARD(Xlib(), int, XGetWindowProperty, (Display* a0, Window a1, Atom a2, long a3, long a4, Bool a5, Atom a6, Atom* a7, int* a8, unsigned long* a9, unsigned long* a10, unsigned char** a11), (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11))
KESTREL_FORWARD(Xlib(), Status, XMatchVisualInfo, (Display* a0, int a1, int a2, int a3, XVisualInfo* a4), (a0, a1, a2, a3, a4))
KESTREL_FORWARD(Xlib(), XPixmapFormatValues*, XListPixmapFormats, (Display* a0, int* a1), (a0, a1))
KESTREL_FORWARD(Xlib(), Colormap, XCreateColormap, (Display* a0, Window a1, Visual* a2, int a3), (a0, a1, a2, a3))
KESTREL_FORWARD(Xlib(), int, XFreeColormap, (Display* a0, Colormap a1), (a0, a1))
KESTREL_FORWARD(Xlib(), Window, XCreateWindow, (Display* a0, Window a1, int a2, int a3, unsigned int a4, unsigned int a5, unsigned int a6, int a7, unsigned int a8, Visual* a9, unsigned long a10, XSetWindowAttributes* a11), (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11))
KESTREL_FORWARD(Xlib(), int, XDestroyWindow, (Display* a0, Window a1), (a0, a1))
KESTREL_FORWARD(Xlib(), int, XMapRaised, (Display* a0, Window a1), (a0, a1))
KESTREL_FORWARD(Xlib(), Status, XWithdrawWindow, (Display* a0, Window a1, int a2), (a0, a1, a2))
KESTREL_FORWARD(Xlib(), int, XMoveWindow, (Display* a0, Window a1, int a2, int a3), (a0, a1, a2, a3))
KESTREL_FORWARD(Xlib(), int, XMoveResizeWindow, (Display* a0, Window a1, int a2, int a3, unsigned int a4, unsigned int a5), (a0, a1, a2, a3, a4, a5))
KESTREL_FORWARD(Xlib(), int, XClearArea, (Display* a0, Window a1, int a2, int a3, unsigned int a4, unsigned int a5, Bool a6), (a0, a1, a2, a3, a4, a5, a6))
KESTREL_FORWARD(Xlib(), int, XSetWindowBackgroundPixmap, (Display* a0, Window a1, Pixmap a2), (a0, a1, a2))
KESTREL_FORWARD(Xlib(), Bool, XTranslateCoordinates, (Display* a0, Window a1, Window a2, int a3, int a4, int* a5, int* a6, Window* a7), (a0, a1, a2, a3, a4, a5, a6, a7))
KESTREL_FORWARD(Xlib(), Bool, XQueryPointer, (Display* a0, Window a1, Window* a2, Window* a3, int* a4, int* a5, int* a6, int* a7, unsigned int* a8), (a0, a1, a2, a3, a4, a5, a6, a7, a8))
KESTREL_FORWARD(Xlib(), int, XGrabPointer, (Display* a0, Window a1, Bool a2, unsigned int a3, int a4, int a5, Window a6, Cursor a7, Time a8), (a0, a1, a2, a3, a4, a5, a6, a7, a8))
KESTREL_FORWARD(Xlib(), int, XUngrabPointer, (Display* a0, Time a1), (a0, a1))
KESTREL_FORWARD(Xlib(), int, XSetInputFocus, (Display* a0, Window a1, int a2, Time a3), (a0, a1, a2, a3))
KESTREL_FORWARD(Xlib(), Status, XSetWMProtocols, (Display* a0, Window a1, Atom* a2, int a3), (a0, a1, a2, a3))
KESTREL_FORWARD(Xlib(), XSizeHints*, XAllocSizeHints, (), ())
KESTREL_FORWARD(Xlib(), void, XSetWMNormalHints, (Display* a0, Window a1, XSizeHints* a2), (a0, a1, a2))
KESTREL_FORWARD(Xlib(), int, XSetWMHints, (Display* a0, Window a1, XWMHints* a2), (a0, a1, a2))
KESTREL_FORWARD(Xlib(), int, XSetTransientForHint, (Display* a0, Window a1, Window a2), (a0, a1, a2))
KESTREL_FORWARD(Xlib(), int, XSetClassHint, (Display* a0, Window a1, XClassHint* a2), (a0, a1, a2))
KESTREL_FORWARD(Xlib(), Pixmap, XCreatePixmap, (Display* a0, Drawable a1, unsigned int a2, unsigned int a3, unsigned int a4), (a0, a1, a2, a3, a4))
KESTREL_FORWARD(Xlib(), int, XFreePixmap, (Display* a0, Pixmap a1), (a0, a1))
KESTREL_FORWARD(Xlib(), GC, XCreateGC, (Display* a0, Drawable a1, unsigned long a2, XGCValues* a3), (a0, a1, a2, a3))
KESTREL_FORWARD(Xlib(), int, XFreeGC, (Display* a0, GC a1), (a0, a1))
KESTREL_FORWARD(Xlib(), int, XSetForeground, (Display* a0, GC a1, unsigned long a2), (a0, a1, a2))
KESTREL_FORWARD(Xlib(), int, XFillRectangle, (Display* a0, Drawable a1, GC a2, int a3, int a4, unsigned int a5, unsigned int a6), (a0, a1, a2, a3, a4, a5, a6))
KESTREL_FORWARD(Xlib(), int, XCopyArea, (Display* a0, Drawable a1, Drawable a2, GC a3, int a4, int a5, unsigned int a6, unsigned int a7, int a8, int a9), (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9))
KESTREL_FORWARD(Xlib(), XImage*, XCreateImage, (Display* a0, Visual* a1, unsigned int a2, int a3, int a4, char* a5, unsigned int a6, unsigned int a7, int a8, int a9), (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9))
KESTREL_FORWARD(Xlib(), int, XPutImage, (Display* a0, Drawable a1, GC a2, XImage* a3, int a4, int a5, int a6, int a7, unsigned int a8, unsigned int a9), (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9))

// libXext: the shape extension.
KESTREL_FORWARD(Xext(), Bool, XShapeQueryExtension, (Display* a0, int* a1, int* a2), (a0, a1, a2))
KESTREL_FORWARD(Xext(), void, XShapeCombineRectangles, (Display* a0, Window a1, int a2, int a3, int a4, XRectangle* a5, int a6, int a7, int a8), (a0, a1, a2, a3, a4, a5, a6, a7, a8))
KESTREL_FORWARD(Xext(), void, XShapeCombineMask, (Display* a0, Window a1, int a2, int a3, int a4, Pixmap a5, int a6), (a0, a1, a2, a3, a4, a5, a6))
// clang-format on
