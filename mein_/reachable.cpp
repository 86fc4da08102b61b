#include "reachable.h"

#include <algorithm>
#include <limits>

namespace {

// A box in 64 bits: a saved position may be anywhere in 32 bits, and its far edge beyond.
struct Box
{
    qint64 left, top, right, bottom; // inclusive
};

Box boxOf(const QRect &r)
{
    return {r.left(), r.top(), qint64(r.left()) + r.width() - 1, qint64(r.top()) + r.height() - 1};
}

// How far apart two boxes lie, squared: 0 when they overlap.
double distance(const Box &a, const Box &b)
{
    const double dx = double(std::max<qint64>({0, b.left - a.right, a.left - b.right}));
    const double dy = double(std::max<qint64>({0, b.top - a.bottom, a.top - b.bottom}));
    return dx * dx + dy * dy;
}

} // namespace

QPoint reachablePosition(QPoint saved, const QRegion &shape, const QList<QRect> &screens)
{
    // The shape's box, not the whole window: the user must reach the star itself.
    const QRect box = shape.boundingRect();
    const Box star{qint64(saved.x()) + box.left(), qint64(saved.y()) + box.top(),
        qint64(saved.x()) + box.right(), qint64(saved.y()) + box.bottom()};
    const QRect *nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::max();
    for (const QRect &screen : screens) {
        const double d = distance(star, boxOf(screen));
        // Touching boxes keep the place within a star's width of the screen, where the
        // shape can be moved without overflow; a pixel of the shape itself must show.
        if (d == 0 && shape.translated(saved).intersects(screen))
            return saved;
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = &screen;
        }
    }
    if (!nearest)
        return saved;
    // Wholly on the screen, as near to the saved place as it can be.
    const int x = std::clamp(saved.x(), nearest->left() - box.left(),
        std::max(nearest->left() - box.left(), nearest->right() - box.right()));
    const int y = std::clamp(saved.y(), nearest->top() - box.top(),
        std::max(nearest->top() - box.top(), nearest->bottom() - box.bottom()));
    return {x, y};
}
