#include "display.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include <xcb/xcb.h>

namespace platform {

namespace {

// Platforms on which the star can be placed at screen coordinates and its place read back: X11,
// and Qt's own offscreen and minimal ones, where Qt itself keeps every window's place. A Wayland
// client may neither place its window nor learn where it is; eglfs, linuxfb, vnc and the like
// show one full-screen window at most.
bool placesWindows(std::string_view platform)
{
    const std::string_view name = platform.substr(0, platform.find(':')); // before its options
    return name == "xcb" || name == "offscreen" || name == "minimal";
}

// The platforms named in a QT_QPA_PLATFORM value (a list separated by ';') that can place the
// star, in the user's order; xcb when none can.
std::string platformsThatPlace(std::string_view asked)
{
    std::string kept;
    while (!asked.empty()) {
        const std::size_t end = asked.find(';');
        const std::string_view entry = asked.substr(0, end);
        if (placesWindows(entry))
            kept.append(kept.empty() ? "" : ";").append(entry);
        asked = end == std::string_view::npos ? std::string_view() : asked.substr(end + 1);
    }
    return kept.empty() ? "xcb" : kept;
}

} // namespace

void chooseWindowSystem()
{
    // Many Wayland sessions ask every Qt program for Wayland; the star then runs through
    // XWayland instead, where it can be placed and dragged.
    const char *asked = std::getenv("QT_QPA_PLATFORM");
    setenv("QT_QPA_PLATFORM", platformsThatPlace(asked ? asked : "").c_str(), 1);
}

std::string displayProblem(const std::string &program)
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && !std::string_view(platform).starts_with("xcb"))
        return {}; // Qt's own offscreen or minimal platform: no display to reach

    const char *display = std::getenv("DISPLAY");
    const std::string howTo = "Run it in an X11 session, in a Wayland session with XWayland, "
                              "or on a virtual display, for example: xvfb-run "
        + program;
    if (!display || !*display) {
        const char *wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland && *wayland)
            return "perikam needs an X display, and this Wayland session has none (DISPLAY is "
                   "not set): XWayland is not running.\n"
                + howTo;
        return "perikam needs an X display, and DISPLAY is not set.\n" + howTo;
    }

    // Qt aborts when it cannot connect, or when the display names a screen the server lacks;
    // trying first lets the program say why and exit.
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display, &screen);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
        return "perikam cannot use the X display \"" + std::string(display)
            + "\": its server has no screen " + std::to_string(screen) + ".\n" + howTo;
    if (error != 0)
        return "perikam cannot connect to the X display \"" + std::string(display) + "\".\n"
            + howTo;
    return {};
}

} // namespace platform
