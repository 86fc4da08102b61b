#include "managerdrag.h"

#include "x11.h"

#include <QPoint>
#include <QWidget>

namespace platform {

bool managerDragsOnly()
{
    static const bool dragsOnly = !qEnvironmentVariableIsEmpty("SWAYSOCK")
        && x11::managerName() == "wlroots wm"
        && x11::managerSupports(x11::atom("_NET_WM_MOVERESIZE"));
    return dragsOnly;
}

void handDragToManager(QWidget &window, QPoint from, int button)
{
    xcb_connection_t *c = x11::connection();
    if (!c)
        return;
    window.releaseMouse();
    // The manager can take the pointer only once this program has let it go, the hold that
    // came with the press included.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    constexpr std::uint32_t move = 8; // _NET_WM_MOVERESIZE_MOVE
    constexpr std::uint32_t fromAProgram = 1;
    x11::askWindowManager(xcb_window_t(window.winId()), x11::atom("_NET_WM_MOVERESIZE"),
        {std::uint32_t(from.x()), std::uint32_t(from.y()), move, std::uint32_t(button),
            fromAProgram});
}

} // namespace platform
