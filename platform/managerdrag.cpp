#include "managerdrag.h"

#include "x11.h"

#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <string>

namespace platform {

namespace {

// The running manager's name, from its check window; empty without one.
std::string managerName()
{
    xcb_connection_t *c = x11::connection();
    const xcb_atom_t check = x11::atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t checkWindow = x11::cardinal(x11::rootWindow(), check);
    if (!c || checkWindow == 0 || x11::cardinal(checkWindow, check) != checkWindow)
        return {};
    auto reply = x11::own(xcb_get_property_reply(c,
        xcb_get_property(
            c, 0, checkWindow, x11::atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr));
    if (!reply || reply->format != 8)
        return {};
    const auto *text = static_cast<const char *>(xcb_get_property_value(reply.get()));
    return {text, text + xcb_get_property_value_length(reply.get())};
}

bool supports(const char *request)
{
    const auto supported = x11::atoms(x11::rootWindow(), x11::atom("_NET_SUPPORTED"));
    return std::find(supported.begin(), supported.end(), x11::atom(request)) != supported.end();
}

} // namespace

bool managerDragsOnly()
{
    static const bool dragsOnly = !qEnvironmentVariableIsEmpty("SWAYSOCK")
        && managerName() == "wlroots wm" && supports("_NET_WM_MOVERESIZE");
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
