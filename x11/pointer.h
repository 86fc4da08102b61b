#pragma once

// The pointer as the star's gestures see it: where each pointer event happened on the screen,
// where the cursor is right now, and whether the star has the mouse to itself during a drag.

#include <QPoint>

#include <string>
#include <string_view>

class QMouseEvent;
class QWidget;

namespace platform {

// Where the X server saw the pointer when it made the event, on the screen, in the pixels of
// windowPos and moveWindow. Unlike getCursorPos it does not change with the time the program
// takes to handle the event: a press handled after the hand has moved on still says where the
// press was.
QPoint eventScreenPos(const QMouseEvent &event);

// Keeps the X server's own places of the pointer events the program receives, for
// eventScreenPos: with a scale factor Qt hands the events on rounded to its coarser units. Once,
// before the first event; nothing on a platform other than X.
void watchPointerPlaces();

// The cursor's position on the screen at this moment, in screen pixels (a round trip to the X
// server).
QPoint getCursorPos();

// Sends every pointer event to the window until released, wherever the cursor goes.
void setCapture(QWidget &window);
void releaseCapture(QWidget &window);

// With PERIKAM_TRACE naming a file, appends one line per pointer event the star handles: the
// event, its place, the cursor's place at handling, where the window is and what the gesture
// logic makes of it. For the soak test, to say what the program saw of a gesture that went
// wrong; without the variable it costs one test of a flag.
bool tracingPointer();
void tracePointer(QWidget &window, const QMouseEvent &event, std::string_view state);
// With the trace on, a line of the program's own: a move asked for, a move of the balloon, each
// notice of a window's place that the program receives, and the foreground window it reads.
void traceLine(std::string_view line);
// A place as the trace writes it: "X,Y".
std::string tracePlace(QPoint p);

} // namespace platform
