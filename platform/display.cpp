/*
 * Settles Qt's platform through environment variables, then tries the X display and words the
 * reason when it cannot be reached. The display is tested only when the platform variable is unset
 * or exactly xcb.
 */
#include "display.h"

#include <cstdlib>
#include <string_view>

#include <xcb/xcb.h>

namespace platform {

void chooseWindowSystem()
{
    // The last argument is setenv's overwrite flag: 0 keeps a platform the user has set, 1
    // replaces any scaling value already there.
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
}

std::string displayProblem(const std::string &program)
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string_view(platform) != "xcb")
        return {}; // the user's own choice; Qt reports its own failures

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

    // Qt aborts when it cannot connect; trying first lets the program say why and exit.
    xcb_connection_t *connection = xcb_connect(display, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    // xcb_connect returns an object even on failure, so it is released either way, after its error
    // has been read.
    xcb_disconnect(connection);
    if (!reached)
        return "perikam cannot connect to the X display \"" + std::string(display) + "\".\n"
            + howTo;
    return {};
}

} // namespace platform
