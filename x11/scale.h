#pragma once

// Qt's coordinates and the X server's pixels. With a scale factor set (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS) Qt measures in units of that many pixels, each screen scaled from its
// own top-left corner; the star keeps its places, and the position file, in screen pixels, so the
// same file puts it at the same place at every factor. Without a factor both are the same.

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>

class QWidget;

namespace platform {

// A point of the desktop in Qt's coordinates, as the screen pixel Qt puts it on.
QPoint toScreenPixels(QPointF point);
// A screen pixel in Qt's coordinates (fractional where the factor is).
QPointF fromScreenPixels(QPoint pixel);

// Qt's whole units nearest to a point of them. A place far beyond every screen (a position
// file's left=2000000000 at a factor below 1) is held where the sums of a window's place and
// size still fit Qt's integer coordinates.
QPoint qtPoint(QPointF point);

// The scale factor of the screen that holds the screen pixel, or of the nearest one.
qreal factorAt(QPoint pixel);

// The screens of the program's display, in screen pixels: where a single column of a window's
// pixels shows is told there, not in Qt's coarser units.
QList<QRect> screensInPixels();

// A point of the window in its own units, as the pixel it is drawn at from the window's top-left
// corner (unitPixel at the window's scale).
QPoint toWindowPixels(const QWidget &window, QPoint point);

} // namespace platform
