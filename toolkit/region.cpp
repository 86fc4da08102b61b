#include "region.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Edge
{
    QPointF a, b;
};

// Twice the signed area of the triangle (a, b, p): which side of a->b the point lies on. At a
// scale of 1 every coordinate is a whole number and the sign is exact.
qreal cross(QPointF a, QPointF b, QPointF p)
{
    return (b.x() - a.x()) * (p.y() - a.y()) - (p.x() - a.x()) * (b.y() - a.y());
}

// Whether the edge meets the square of half a side around p (a point where the half side is 0):
// their boxes overlap, and the square's corners do not all lie on one side of the edge's line.
bool meets(const Edge &e, QPointF p, qreal half)
{
    if (std::max(e.a.x(), e.b.x()) < p.x() - half || std::min(e.a.x(), e.b.x()) > p.x() + half
        || std::max(e.a.y(), e.b.y()) < p.y() - half || std::min(e.a.y(), e.b.y()) > p.y() + half)
        return false;
    int above = 0, below = 0;
    for (const QPointF corner : {p + QPointF(-half, -half), p + QPointF(half, -half),
             p + QPointF(-half, half), p + QPointF(half, half)}) {
        const qreal side = cross(e.a, e.b, corner);
        above += side > 0;
        below += side < 0;
    }
    return above < 4 && below < 4;
}

// The winding number of the polygon around p, by upward and downward crossings of the ray to
// the right of p.
int windingNumber(std::span<const Edge> edges, QPointF p)
{
    int winding = 0;
    for (const Edge &e : edges) {
        if (e.a.y() <= p.y()) {
            if (e.b.y() > p.y() && cross(e.a, e.b, p) > 0)
                ++winding;
        } else if (e.b.y() <= p.y() && cross(e.a, e.b, p) < 0) {
            --winding;
        }
    }
    return winding;
}

bool inside(std::span<const Edge> edges, QPointF p, qreal half, FillRule rule)
{
    if (std::any_of(edges.begin(), edges.end(), [&](const Edge &e) { return meets(e, p, half); }))
        return true;
    const int winding = windingNumber(edges, p);
    return rule == FillRule::Winding ? winding != 0 : (winding % 2) != 0;
}

// Where a point of the window's units lies among the device's pixels, before rounding.
QPointF unitPoint(QPoint point, qreal scale)
{
    return QPointF(point) * scale + QPointF(scale - 1, scale - 1) / 2;
}

} // namespace

QPoint unitPixel(QPoint point, qreal scale)
{
    const QPointF at = unitPoint(point, scale);
    return {qRound(at.x()), qRound(at.y())};
}

QRegion createPolygonRgn(std::span<const QPoint> vertices, FillRule rule, qreal scale)
{
    if (vertices.empty())
        return {};

    const qreal half = std::max<qreal>(scale - 1, 0) / 2;
    std::vector<Edge> edges;
    edges.reserve(vertices.size());
    std::vector<QPoint> corners; // each vertex's own pixel
    QRectF extent(unitPoint(vertices.front(), scale), QSizeF());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const QPointF a = unitPoint(vertices[i], scale);
        edges.push_back({a, unitPoint(vertices[(i + 1) % vertices.size()], scale)});
        corners.push_back(unitPixel(vertices[i], scale));
        extent = extent.united(QRectF(a, QSizeF()));
    }
    const QRect box(
        QPoint(int(std::floor(extent.left() - half)), int(std::floor(extent.top() - half))),
        QPoint(int(std::ceil(extent.right() + half)), int(std::ceil(extent.bottom() + half))));

    // Runs of inside pixels, row by row. Rows with the same runs are merged into one band, the
    // form QRegion keeps.
    QList<QRect> bands;
    std::vector<std::pair<int, int>> previous, current;
    int bandTop = box.top();
    auto closeBand = [&](int bottom) {
        for (const auto &[left, right] : previous)
            bands.append(QRect(QPoint(left, bandTop), QPoint(right, bottom)));
    };
    for (int y = box.top(); y <= box.bottom(); ++y) {
        current.clear();
        for (int x = box.left(); x <= box.right(); ++x) {
            const QPoint pixel(x, y);
            if (!inside(edges, pixel, half, rule)
                && std::find(corners.begin(), corners.end(), pixel) == corners.end())
                continue;
            if (!current.empty() && current.back().second == x - 1)
                current.back().second = x;
            else
                current.emplace_back(x, x);
        }
        if (current != previous) {
            closeBand(y - 1);
            previous.swap(current);
            bandTop = y;
        }
    }
    closeBand(box.bottom());

    QRegion region;
    region.setRects(bands.constData(), int(bands.size()));
    return region;
}

QRegion createEllipticRgn(const QRect &bounds, qreal scale)
{
    const QRectF drawn(QPointF(bounds.topLeft()) * scale, QSizeF(bounds.size()) * scale);
    return QRegion(drawn.toRect(), QRegion::Ellipse);
}

QRegion frameRegion(const QRegion &region, int width, int height)
{
    // The interior keeps the pixels whose neighbours within the frame's width all lie inside.
    QRegion interior = region;
    for (int d = 1; d <= width; ++d)
        interior &= region.translated(d, 0) & region.translated(-d, 0);
    for (int d = 1; d <= height; ++d)
        interior &= region.translated(0, d) & region.translated(0, -d);
    return region - interior;
}

void frameRgn(QPainter &painter, const QRegion &region, const QColor &colour, int width, int height)
{
    const qreal scale = painter.device()->devicePixelRatioF();
    const auto pixels = [scale](int units) { return std::max(1, qRound(units * scale)); };
    const QRegion frame = frameRegion(region, pixels(width), pixels(height));
    // In the device's own pixels: the painter's units are the window's.
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
    for (const QRect &r : frame)
        painter.fillRect(r, colour);
    painter.restore();
}

} // namespace platform
