#include "pointer.h"

#include "scale.h"
#include "x11.h"

#include <QCursor>
#include <QWidget>

namespace platform {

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

} // namespace platform
