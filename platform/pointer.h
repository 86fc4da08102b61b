#pragma once

// The pointer as the star's gestures see it: where the cursor is on the screen right now, and
// whether the star has the mouse to itself during a drag.

#include <QPoint>

class QWidget;

namespace platform {

// The cursor's position on the screen at this moment, in screen pixels (a round trip to the X
// server).
QPoint getCursorPos();

// Sends every pointer event to the window until released, wherever the cursor goes.
void setCapture(QWidget &window);
void releaseCapture(QWidget &window);

} // namespace platform
