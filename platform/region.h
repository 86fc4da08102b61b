#pragma once

// Regions for window shapes and outlines. A region is a QRegion: a set of whole pixels.

#include <QRegion>

#include <span>

class QColor;
class QPainter;
class QPoint;
class QRect;

namespace platform {

enum class FillRule { Alternate, Winding };

// The pixels of a closed polygon: every pixel whose centre lies inside the polygon or on its
// edge, so a vertex's own pixel belongs to the region. A polygon with vertices from 0 to 62
// across gives a region 63 pixels wide.
QRegion createPolygonRgn(std::span<const QPoint> vertices, FillRule rule);

// The ellipse inscribed in a rectangle.
QRegion createEllipticRgn(const QRect &bounds);

// The pixels of the region that lie within width by height of its edge, on the inside.
QRegion frameRegion(const QRegion &region, int width, int height);

// Paints that frame with a solid colour.
void frameRgn(
    QPainter &painter, const QRegion &region, const QColor &colour, int width, int height);

} // namespace platform
