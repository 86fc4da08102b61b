#include "scale.h"

#include "region.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

struct Scale
{
    QPointF origin; // the screen's top-left corner, the same in both
    qreal factor = 1;
};

// The screen of the program's display that holds the point, or the nearest; the rectangle
// gives a screen's extent in the coordinates the point is in.
template <typename Extent> Scale scaleAt(QPointF point, Extent extent)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    const QScreen *nearest = primary;
    qreal nearestDistance = -1;
    for (const QScreen *screen : primary->virtualSiblings()) {
        const QRectF area = extent(*screen);
        const qreal dx = std::max({area.left() - point.x(), point.x() - area.right(), 0.0});
        const qreal dy = std::max({area.top() - point.y(), point.y() - area.bottom(), 0.0});
        const qreal distance = dx * dx + dy * dy;
        if (nearestDistance < 0 || distance < nearestDistance) {
            nearest = screen;
            nearestDistance = distance;
        }
    }
    return {nearest->geometry().topLeft(), nearest->devicePixelRatio()};
}

QRectF logicalExtent(const QScreen &screen)
{
    return QRectF(screen.geometry());
}

QRectF pixelExtent(const QScreen &screen)
{
    return QRectF(
        screen.geometry().topLeft(), QSizeF(screen.geometry().size()) * screen.devicePixelRatio());
}

QPoint rounded(QPointF point)
{
    // Qt rounds half away from zero when it turns its coordinates into pixels.
    return {qRound(point.x()), qRound(point.y())};
}

} // namespace

QPoint toScreenPixels(QPointF point)
{
    const Scale s = scaleAt(point, logicalExtent);
    return rounded((point - s.origin) * s.factor + s.origin);
}

QPointF fromScreenPixels(QPoint pixel)
{
    const Scale s = scaleAt(pixel, pixelExtent);
    return (QPointF(pixel) - s.origin) / s.factor + s.origin;
}

qreal factorAt(QPoint pixel)
{
    return scaleAt(pixel, pixelExtent).factor;
}

QList<QRect> screensInPixels()
{
    QList<QRect> screens;
    // The screens of the program's own display: an X display's other screens are not reached
    // from this one.
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        for (const QScreen *screen : primary->virtualSiblings())
            screens.append(pixelExtent(*screen).toRect());
    return screens;
}

QPoint qtPoint(QPointF point)
{
    constexpr qreal limit = std::numeric_limits<int>::max() / 2;
    return rounded({std::clamp(point.x(), -limit, limit), std::clamp(point.y(), -limit, limit)});
}

QPoint toWindowPixels(const QWidget &window, QPoint point)
{
    return unitPixel(point, window.devicePixelRatioF());
}

} // namespace platform
