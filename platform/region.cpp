#include "region.h"

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Edge
{
    QPoint a, b;
};

// Twice the signed area of the triangle (a, b, p): which side of a->b the point lies on.
std::int64_t cross(QPoint a, QPoint b, QPoint p)
{
    return std::int64_t(b.x() - a.x()) * (p.y() - a.y())
        - std::int64_t(p.x() - a.x()) * (b.y() - a.y());
}

bool onEdge(const Edge &e, QPoint p)
{
    return cross(e.a, e.b, p) == 0 && p.x() >= std::min(e.a.x(), e.b.x())
        && p.x() <= std::max(e.a.x(), e.b.x()) && p.y() >= std::min(e.a.y(), e.b.y())
        && p.y() <= std::max(e.a.y(), e.b.y());
}

// The winding number of the polygon around p (p not on an edge), by upward and downward
// crossings of the ray to the right of p.
int windingNumber(std::span<const Edge> edges, QPoint p)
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

bool inside(std::span<const Edge> edges, QPoint p, FillRule rule)
{
    if (std::any_of(edges.begin(), edges.end(), [p](const Edge &e) { return onEdge(e, p); }))
        return true;
    const int winding = windingNumber(edges, p);
    return rule == FillRule::Winding ? winding != 0 : (winding % 2) != 0;
}

} // namespace

QRegion createPolygonRgn(std::span<const QPoint> vertices, FillRule rule)
{
    if (vertices.empty())
        return {};

    std::vector<Edge> edges;
    edges.reserve(vertices.size());
    QRect box(vertices.front(), vertices.front());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        edges.push_back({vertices[i], vertices[(i + 1) % vertices.size()]});
        box = box.united(QRect(vertices[i], vertices[i]));
    }

    // Runs of inside pixels, row by row; the pixels are tested at their centres, in integer
    // arithmetic. Rows with the same runs are merged into one band, the form QRegion keeps.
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
            if (!inside(edges, QPoint(x, y), rule))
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

QRegion createEllipticRgn(const QRect &bounds)
{
    return QRegion(bounds, QRegion::Ellipse);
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
    const QRegion frame = frameRegion(region, width, height);
    for (const QRect &r : frame)
        painter.fillRect(r, colour);
}

} // namespace platform
