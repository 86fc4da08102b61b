#include "pointer.h"

#include "place.h"
#include "scale.h"
#include "x11.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

QPoint eventScreenPos(const QMouseEvent &event)
{
    // Qt passes on the root coordinates of the X event. Without a scale factor they are the X
    // server's pixels; the pixel is the one the point lies in.
    const QPointF at = event.globalPosition();
    const QPoint pixel(int(std::floor(at.x())), int(std::floor(at.y())));
    if (qGuiApp->devicePixelRatio() == 1.0)
        return pixel;
    // With a factor Qt rounds the event's place to its own, coarser units. The pointer's place
    // now is exact, and it is the event's own as long as it still lies in the same unit, as it
    // does unless the hand has moved on since; otherwise the event's unit is the best there is.
    const QPoint now = getCursorPos();
    if (fromScreenPixels(now).toPoint() == at.toPoint())
        return now;
    return toScreenPixels(at);
}

QPoint getCursorPos()
{
    // Asked of the X server itself, on the program's own screen: Qt's answer is rounded to its
    // own coordinates, which a scale factor makes coarser than the screen's pixels.
    if (xcb_connection_t *c = x11::connection()) {
        auto reply = x11::own(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, x11::rootWindow()), nullptr));
        if (reply && reply->same_screen)
            return {reply->root_x, reply->root_y};
    }
    return toScreenPixels(QCursor::pos());
}

void setCapture(QWidget &window)
{
    window.grabMouse();
}

void releaseCapture(QWidget &window)
{
    window.releaseMouse();
}

namespace {

const char *kindOf(const QMouseEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        return "press";
    case QEvent::MouseButtonRelease:
        return "release";
    case QEvent::MouseButtonDblClick:
        return "double";
    case QEvent::MouseMove:
        return "move";
    default:
        return "other";
    }
}

std::FILE *traceFile()
{
    static std::FILE *file = [] {
        const char *name = std::getenv("PERIKAM_TRACE");
        return name && *name ? std::fopen(name, "a") : nullptr;
    }();
    return file;
}

} // namespace

bool tracingPointer()
{
    return traceFile() != nullptr;
}

void tracePointer(QWidget &window, const QMouseEvent &event, std::string_view state)
{
    std::FILE *file = traceFile();
    if (!file)
        return;
    const QPoint at = eventScreenPos(event);
    const QPoint cursor = getCursorPos();
    const QPoint place = windowPos(window);
    std::fprintf(file,
        "%lld x-time %llu %s button %d buttons %d at %d,%d cursor %d,%d star %d,%d %.*s\n",
        QDateTime::currentMSecsSinceEpoch(), static_cast<unsigned long long>(event.timestamp()),
        kindOf(event), int(event.button()), int(event.buttons()), at.x(), at.y(), cursor.x(),
        cursor.y(), place.x(), place.y(), int(state.size()), state.data());
    std::fflush(file);
}

} // namespace platform
