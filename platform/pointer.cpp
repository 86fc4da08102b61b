#include "pointer.h"

#include <QCursor>
#include <QWidget>

namespace platform {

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

} // namespace platform
