// What every real-X test shares: the window manager it runs under, waiting for the server,
// files and artefacts.

#include "xkit.h"

#include <QDir>

#include <fstream>
#include <sstream>
#include <thread>

namespace xkit {

// Answers which window manager the tests run under, from one environment variable where unset and
// empty both mean openbox, and derives from that name what the screen and XTest can do there. The
// rest is polling and small path and text helpers.
std::string windowManager()
{
    const char *manager = std::getenv("PERIKAM_TEST_WM");
    return manager && *manager ? manager : "openbox";
}

bool screenPixelsReadable()
{
    const std::string manager = windowManager();
    return manager.find("wayland") == std::string::npos && manager != "sway" && manager != "labwc";
}

bool compositorIgnoresXTest()
{
    return windowManager() == "sway" || windowManager() == "labwc";
}

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it runs at least once even with a limit of
    // zero; a slow condition can overrun the limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string text(QPoint p)
{
    return "(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ")";
}

std::string artefactPath(const std::string &name)
{
    QDir().mkpath(QStringLiteral(PERIKAM_ARTEFACTS));
    return std::string(PERIKAM_ARTEFACTS) + "/" + name;
}

} // namespace xkit
