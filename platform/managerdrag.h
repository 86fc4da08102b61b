#pragma once

// A drag the window manager carries out. sway places every X window itself (a floating one at
// the middle of the screen) and answers a program's move by putting the window back, but it
// moves a window that asks it to (_NET_WM_MOVERESIZE), following the pointer until the button
// is let go.

class QPoint;
class QWidget;

namespace platform {

// Whether the window manager moves windows only by a drag of its own: sway's XWayland (its
// manager names itself "wlroots wm", and sway tells its clients SWAYSOCK), where it supports
// the request. Asked of the X server once.
bool managerDragsOnly();

// Gives up the pointer and asks the manager to move the window from the pointer's place on the
// screen, for as long as the button stays down.
void handDragToManager(QWidget &window, QPoint from, int button);

} // namespace platform
