#pragma once

// A top-level window's place on the screen, as the user sees it: the origin of the window's own
// pixels in root coordinates, never the corner of a frame that a window manager put around it.
//
// Qt's idea of a top-level window's position can go stale under a window manager that
// reparents (the frame is moved after Qt has asked where the window is), and some managers put
// their frame, not the window, at the requested point, or centre a window asked for at 0,0.
// So the place is read from the X server when it matters, and a place asked for before the
// window is on screen is checked once the manager has placed it, and asked for again.

#include <QPoint>

class QWidget;

namespace platform {

// Places are in screen pixels, whatever scale factor Qt works at.

// Whether the window system tells where a window is: X does, and so do Qt's offscreen and
// minimal platforms, on which Qt itself places every window.
bool placeKnown();

// Where the window's pixels start on the screen right now (one round trip to the X server).
// Before the window exists on X, and off X, the place Qt was given.
QPoint windowPos(QWidget &window);

// Puts the window's pixels at the point. Before the window is on screen the point is also
// checked after the window manager has placed it, and asked for again (as a move after the
// map, then as a pager asks) until the window is there or the manager keeps it elsewhere.
void moveWindow(QWidget &window, QPoint to);

// sway places every X window itself, a floating one at the middle of the screen, and puts it
// back wherever its program moves it; it leaves a window alone that no manager holds
// (override-redirect), showing it where its program puts it, above the others. Under sway's
// XWayland the window is made one of those: called before the window is created. Anywhere
// else nothing changes.
void placeItselfUnderSway(QWidget &window);
// Whether it did: the window is one no manager holds.
bool placesItself(const QWidget &window);

// Puts the pixels of a window that no manager places (the balloon, the menu) at the point.
void movePopup(QWidget &window, QPoint to);

} // namespace platform
