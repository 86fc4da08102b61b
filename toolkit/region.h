#pragma once

// Regions for window shapes and outlines. A region is a QRegion: a set of whole pixels of the
// device it is drawn on. The shapes are given in the window's own units; a desktop's scale
// draws each unit as `scale` pixels, and the shape is drawn at the device's own resolution, its
// edges as fine as the pixels, rather than magnified from the unit grid.

#include <QRegion>

#include <span>

class QColor;
class QPainter;
class QPoint;
class QRect;

namespace platform {

enum class FillRule { Alternate, Winding };

// The pixel a point of the window's units is drawn at: the middle of the `scale` by `scale`
// pixels its unit covers (the one right of and below the middle where that has an even side).
QPoint unitPixel(QPoint point, qreal scale);

// The pixels of a closed polygon, its vertices in the window's units. At a scale of 1, every
// pixel whose centre lies inside the polygon or on its edge, so a vertex's own pixel belongs to
// the region: vertices from 0 to 62 across give a region 63 pixels wide. At another scale, the
// same figure at that resolution: the polygon through the vertices' pixels (unitPixel), each
// pixel in it whose square of scale - 1 pixels a side meets it, so that the region covers what
// the unit pixels would (126 pixels across at 2), and each vertex's own pixel.
QRegion createPolygonRgn(std::span<const QPoint> vertices, FillRule rule, qreal scale = 1);

// The ellipse inscribed in a rectangle of the window's units, drawn at the scale.
QRegion createEllipticRgn(const QRect &bounds, qreal scale = 1);

// The pixels of the region that lie within width by height pixels of its edge, on the inside.
QRegion frameRegion(const QRegion &region, int width, int height);

// Paints that frame of a region of the painter's device pixels with a solid colour, width and
// height in the window's units, each at least one pixel.
void frameRgn(
    QPainter &painter, const QRegion &region, const QColor &colour, int width, int height);

} // namespace platform
