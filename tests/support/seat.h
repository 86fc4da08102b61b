// A user's hand and eye under a wlroots compositor (sway, labwc), for the tests that run as
// clients of its XWayland: the hand is a pointer of the compositor's own seat (wlpointer), which
// the compositor sees as it sees a user's, where XTest's events stay inside the X server; the
// eye is the compositor's own screenshot (grim), as XWayland keeps no picture of the screen.

#pragma once

#include <QColor>
#include <QPoint>

#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

namespace xkit {
class Child;
class Display;
} // namespace xkit

namespace seat {

// Whether the test runs where the compositor's socket is known (PERIKAM_TEST_WAYLAND_SOCKET,
// set by scripts/xserver.sh).
bool available();

// wlpointer's step: a move to the pixel.
std::string at(QPoint p);

// One gesture, its steps as wlpointer takes them; it runs until the process returned has ended.
std::unique_ptr<xkit::Child> startHand(const std::vector<std::string> &steps);

// The gesture, to its end; whether every step was delivered.
bool hand(const std::vector<std::string> &steps);

// The hand comes to the point as a hand does, not in one jump (the first motion onto a window
// can reach its program from a wrong place, the hand's own before it), and clicks there.
bool clickWith(int button, QPoint p);

// The hand goes to the bottom right corner of the screen, out of the eye's way: a compositor
// may draw its cursor into what the eye sees.
bool handAway();

// The steps that bring the hand to the point that way and press the button there.
std::vector<std::string> pressAt(int button, QPoint p);

// A right drag of the window by the hand, from its grab point at `from` on the way `way`, in
// twelve steps `pause` ms apart with a rest every fourth; at each rest of the hand, where the
// pointer and the window both stand still, the window must be where the grab puts it. Gives
// what went wrong, or nothing once the window followed and ended at from + way.
std::string rightDrag(
    xkit::Display &x, xcb_window_t window, QPoint from, QPoint grab, QPoint way, int pause);

// The screen's pixel as the compositor shows it; invalid when it could not be read.
QColor seenAt(QPoint p);

} // namespace seat
