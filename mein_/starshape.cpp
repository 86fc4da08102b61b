// The star's outline: the shape that cuts the window, and the black line along its inside.

#include "tform1.h"

#include "region.h"

#include <QPainter>

#include <array>

namespace {

// Ten corners, clockwise from the top point, in window coordinates.
constexpr std::array<QPoint, 10> starPolygon
    = {QPoint(31, 0), QPoint(18, 17), QPoint(0, 23), QPoint(13, 42), QPoint(10, 60), QPoint(31, 51),
        QPoint(52, 60), QPoint(51, 42), QPoint(62, 23), QPoint(44, 17)};

} // namespace

QRegion TForm1::makeRgn(qreal scale)
{
    return platform::createPolygonRgn(starPolygon, platform::FillRule::Winding, scale);
}

void TForm1::futiRgn(QPainter &painter, const QRegion &region)
{
    platform::frameRgn(painter, region, Qt::black, 1, 1);
}

void TForm1::FormPaint(QPainter &painter)
{
    // At the scale the window is drawn at, so that the outline lies along the shape's own edge.
    const QRegion star = makeRgn(devicePixelRatioF());
    futiRgn(painter, star);
}
