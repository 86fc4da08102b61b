#include "shape.h"

#include "place.h"
#include "x11.h"

#include <QEvent>
#include <QRegion>
#include <QTransform>
#include <QWidget>

#include <utility>
#include <vector>

#include <xcb/shape.h>

namespace platform {

namespace {

// The window's shape, made for its scale and given to the window system whenever the scale or
// the native window changes. Qt's own mask is in its units, and a scale of 2 would draw every
// edge in steps of two pixels; the X shape is given in the server's pixels instead.
class Shape : public QObject
{
public:
    Shape(QWidget &window, std::function<QRegion()> make)
        : QObject(&window), mWindow(window), mMake(std::move(make))
    {
        window.installEventFilter(this);
        apply();
    }

    const QRegion &region() const { return mRegion; }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::WinIdChange:
        case QEvent::Show:
        case QEvent::ScreenChangeInternal:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        case QEvent::DevicePixelRatioChange:
#endif
            apply();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void apply()
    {
        const qreal scale = mWindow.devicePixelRatioF();
        if (scale != mScale || mRegion.isEmpty()) {
            mScale = scale;
            mRegion = mMake();
        }
        xcb_connection_t *c = x11::connection();
        if (!c) {
            // Qt's offscreen platform: its mask, in its units, is the shape there is.
            mWindow.setMask(QTransform::fromScale(1 / scale, 1 / scale).map(mRegion));
            return;
        }
        if (!mWindow.testAttribute(Qt::WA_WState_Created))
            return; // given when Qt makes the native window
        const auto id = xcb_window_t(mWindow.winId());
        if (id == mGiven.first && scale == mGiven.second)
            return;
        mGiven = {id, scale};
        // The input shape too, though X takes the bounding one for it: XWayland gives the
        // compositor the input shape alone as the surface's input region.
        for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
            give(kind, mRegion);
    }

public:
    void takeWholeWindow(bool whole)
    {
        if (x11::connection() && mWindow.testAttribute(Qt::WA_WState_Created))
            give(XCB_SHAPE_SK_INPUT,
                whole ? QRegion(QRect(QPoint(0, 0), mWindow.size() * mScale)) : mRegion);
    }

private:
    void give(xcb_shape_kind_t kind, const QRegion &region)
    {
        xcb_connection_t *c = x11::connection();
        std::vector<xcb_rectangle_t> rectangles;
        for (const QRect &r : region)
            rectangles.push_back({std::int16_t(r.x()), std::int16_t(r.y()),
                std::uint16_t(r.width()), std::uint16_t(r.height())});
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_YX_BANDED,
            xcb_window_t(mWindow.winId()), 0, 0, std::uint32_t(rectangles.size()),
            rectangles.data());
        xcb_flush(c);
    }

    QWidget &mWindow;
    std::function<QRegion()> mMake;
    QRegion mRegion;
    qreal mScale = 0;
    std::pair<xcb_window_t, qreal> mGiven{XCB_WINDOW_NONE, 0};
};

Shape *shapeOf(QWidget &window)
{
    for (QObject *child : window.children())
        if (auto *shape = dynamic_cast<Shape *>(child))
            return shape;
    return nullptr;
}

} // namespace

void setWindowRgn(QWidget &window, std::function<QRegion()> shape)
{
    delete shapeOf(window);
    new Shape(window, std::move(shape));
}

void takeInputOverTheWholeWindow(QWidget &window, bool whole)
{
    if (Shape *shape = shapeOf(window))
        shape->takeWholeWindow(whole);
}

bool hitsWindowRgn(QWidget &window, QPoint screenPixel)
{
    // In the server's pixels throughout: Qt's idea of the window's place and of the pointer are
    // rounded to its own units, which a scale makes coarser.
    const Shape *shape = shapeOf(window);
    return shape && shape->region().contains(screenPixel - windowPos(window));
}

} // namespace platform
