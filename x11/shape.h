#pragma once

// A window cut to a shape, kept as fine as the screen's pixels at any scale.

#include <functional>

class QPoint;
class QRegion;
class QWidget;

namespace platform {

// Cuts the window to the region that `shape` makes for the window's scale, in its pixels:
// outside it the window is neither drawn nor hit by the mouse, so clicks there reach whatever
// lies beneath. Made again whenever the window comes to a screen of another scale.
void setWindowRgn(QWidget &window, std::function<QRegion()> shape);

// Lets the pointer hit the whole window, shape or not, or only its shape again.
void takeInputOverTheWholeWindow(QWidget &window, bool whole);

// Whether a screen pixel lies on a pixel of the window's shape as the window system has it.
bool hitsWindowRgn(QWidget &window, QPoint screenPixel);

} // namespace platform
