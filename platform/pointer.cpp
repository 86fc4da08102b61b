#include "pointer.h"

#include "place.h"

#include <QCursor>
#include <QDateTime>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

QPoint eventScreenPos(const QMouseEvent &event)
{
    // Qt passes on the root coordinates of the X event. With Qt's own scaling off (display.cpp)
    // its global coordinates are the X server's pixels; the pixel is the one the point lies in.
    const QPointF at = event.globalPosition();
    return QPoint(int(std::floor(at.x())), int(std::floor(at.y())));
}

QPoint getCursorPos()
{
    return QCursor::pos();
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
