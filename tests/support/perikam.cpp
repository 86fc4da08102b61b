// The program under test: installed in a folder of its own, started, its windows found, and
// the gestures a hand makes on it.

#include "xkit.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace xkit {

std::string newFolder()
{
    const std::string runs = std::string(PERIKAM_ARTEFACTS) + "/runs";
    QDir().mkpath(QString::fromStdString(runs));
    std::string name = runs + "/XXXXXX";
    if (!::mkdtemp(name.data()))
        qFatal("cannot make a folder under %s", runs.c_str());
    return name;
}

std::string installPerikam(const std::string &folder, const std::optional<std::string> &ini)
{
    // A hard link where it can be: the program's real path is then in this folder.
    const std::string exe = folder + "/perikam";
    if (::link(PERIKAM_EXE, exe.c_str()) != 0)
        std::filesystem::copy_file(PERIKAM_EXE, exe);
    if (ini)
        std::ofstream(folder + "/perikam.ini", std::ios::binary) << *ini;
    return exe;
}

namespace {

// The test's environment for the star, with its pointer trace in its folder unless the test
// asked for one elsewhere.
Child::Environment withTrace(const std::string &folder, Child::Environment extra)
{
    if (std::none_of(
            extra.begin(), extra.end(), [](const auto &v) { return v.first == "PERIKAM_TRACE"; }))
        extra.emplace_back("PERIKAM_TRACE", folder + "/pointer.trace");
    return extra;
}

} // namespace

Perikam::Perikam(const std::optional<std::string> &positionFile,
    const std::vector<std::string> &arguments, const Child::Environment &extra)
    : folder(newFolder()),
      process(installPerikam(folder, positionFile), arguments, withTrace(folder, extra))
{
}

Perikam::~Perikam()
{
    process.stop();
    // Said where it happens: every later test of the display fails on it, far from here.
    std::vector<xcb_window_t> gone;
    if (shownOn
        && !waitFor(
            [&] { return (gone = shownOn->listedButGone()).empty(); }, std::chrono::seconds(2))) {
        std::string ids;
        for (xcb_window_t window : gone)
            ids += " " + std::to_string(window);
        qWarning("once the star has ended, the window manager still lists windows that are gone "
                 "(%s): it missed their end, and ignores every later window of those IDs",
            ids.c_str() + 1);
    }
    std::filesystem::remove_all(folder);
}

std::string Perikam::readPositionFile() const
{
    return readFile(positionFile());
}

xcb_window_t shownWindowOf(Display &x, pid_t pid)
{
    xcb_window_t window = XCB_WINDOW_NONE;
    const bool shown = waitFor([&] {
        const auto clients = x.clientsOf(pid);
        window = clients.empty() ? xcb_window_t(XCB_WINDOW_NONE) : clients.front();
        return window != XCB_WINDOW_NONE && x.viewable(window);
    });
    return shown ? window : xcb_window_t(XCB_WINDOW_NONE);
}

bool Perikam::appear(Display &x)
{
    shownOn = &x;
    window = shownWindowOf(x, process.pid());
    if (window == XCB_WINDOW_NONE) {
        const auto clients = x.clientsOf(process.pid());
        const auto tops = x.topLevelsOf(process.pid());
        const auto viewable = std::count_if(
            tops.begin(), tops.end(), [&](xcb_window_t w) { return x.viewable(w); });
        const char *listed = "no window of its";
        // Listed, yet never put in a frame: the manager holds a window of the same ID whose end
        // it missed (see shownWindowOf).
        if (!clients.empty())
            listed = std::count(tops.begin(), tops.end(), clients.front()) > 0
                ? "its window, not viewable and not taken in"
                : "its window, not viewable";
        qWarning("the star did not show: it %s; the manager lists %s; it has %zu top-level "
                 "windows, %td viewable; its trace:\n%s",
            process.running() ? "runs" : "has ended", listed, tops.size(), viewable,
            readFile(pointerTrace()).c_str());
        return false;
    }
    // The star looks at its place for half a second after it is first painted, and asks for it
    // again where the manager put it elsewhere: wait until the place has held that long.
    QPoint last = x.rootPosition(window);
    int moves = 0;
    auto since = std::chrono::steady_clock::now();
    const bool held = waitFor([&] {
        const QPoint now = x.rootPosition(window);
        if (now != last) {
            last = now;
            ++moves;
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(600);
    });
    if (!held)
        qWarning("the star's place did not hold: it moved %d times, last to %s; its trace:\n%s",
            moves, text(last).c_str(), readFile(pointerTrace()).c_str());
    return held;
}

xcb_window_t Perikam::balloon(Display &x)
{
    for (xcb_window_t w : x.topLevelsOf(process.pid()))
        if (isBalloon(x, w))
            return w;
    return XCB_WINDOW_NONE;
}

xcb_window_t Perikam::heardForeground() const
{
    // "<time> foreground WINDOW", the window in decimal.
    const std::string trace = readFile(pointerTrace());
    const std::size_t at = trace.rfind(" foreground ");
    unsigned long window = XCB_WINDOW_NONE;
    if (at == std::string::npos || std::sscanf(trace.c_str() + at, " foreground %lu", &window) != 1)
        return XCB_WINDOW_NONE;
    return xcb_window_t(window);
}

bool isBalloon(Display &x, xcb_window_t window)
{
    return x.text(window, "WM_NAME") == "Form3";
}

std::vector<xcb_window_t> helpWindows(Display &x, const Perikam &star)
{
    std::vector<xcb_window_t> found;
    for (xcb_window_t w : x.clientsOf(star.process.pid()))
        if (x.text(w, "_NET_WM_NAME") == helpTitle)
            found.push_back(w);
    return found;
}

std::string positionText(QPoint at)
{
    return "[mainform]\ntop=" + std::to_string(at.y()) + "\nleft=" + std::to_string(at.x()) + "\n";
}

xcb_window_t openMenu(Display &x, const Perikam &star)
{
    for (xcb_window_t w : x.topLevelsOf(star.process.pid()))
        if (w != star.window && x.overrideRedirect(w) && x.viewable(w) && !isBalloon(x, w))
            return w;
    return XCB_WINDOW_NONE;
}

void drag(Display &x, QPoint from, QPoint by)
{
    x.moveTo(from);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the hand rests on the star
    x.button(3, true);
    // The star reads the cursor when it handles the press.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int step = 1; step <= 5; ++step) {
        x.moveTo(from + by * step / 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    x.button(3, false);
}

namespace {

long long sinceMs(std::chrono::steady_clock::time_point then)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - then)
        .count();
}

// The last place the star's trace says it asked for, if any: "<time> ask X,Y of ...".
std::optional<QPoint> lastAsk(const std::string &trace)
{
    const std::size_t at = trace.rfind(" ask ");
    int x = 0, y = 0;
    if (at == std::string::npos || std::sscanf(trace.c_str() + at, " ask %d,%d", &x, &y) != 2)
        return std::nullopt;
    return QPoint(x, y);
}

} // namespace

bool dragFollowsThePointer(Display &x, const Perikam &star, QPoint start, QPoint from, QPoint way)
{
    const xcb_window_t window = star.window;
    // In Qt's strings: GCC 12 warns of a false overlap in a chain of std::string sums (-Wrestrict).
    const auto text
        = [](QPoint p) { return QString("(%1, %2)").arg(p.x()).arg(p.y()).toStdString(); };
    x.moveTo(from);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the hand rests on the star
    x.button(3, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool followed = true;
    bool managerLate = false;
    constexpr int steps = 7;
    for (int step = 1; step <= steps && followed; ++step) {
        const QPoint part = way * step / steps;
        x.moveTo(from + part);
        const auto there = [&] { return x.rootPosition(window) == start + part; };
        followed = waitFor(there, std::chrono::seconds(2));
        if (followed)
            continue;
        qWarning("step %d: expected %s, the star is at %s under %s", step,
            text(start + part).c_str(), text(x.rootPosition(window)).c_str(),
            windowManager().c_str());
        // The star asks nothing more while the hand holds still. A move it asked for that the
        // window manager makes later all the same is the manager's lateness, not the star's
        // (mutter, under load, has made one 2.4 s late): told, and let pass once in a drag.
        const auto held = std::chrono::steady_clock::now();
        const bool came = waitFor(there, std::chrono::seconds(5));
        const bool askedThere = lastAsk(readFile(star.pointerTrace())) == start + part;
        qWarning("with the button held, the star %s %lld ms later (at %lld); its last ask was %s",
            came ? "got there" : "was not there", sinceMs(held),
            static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
            askedThere ? "for that place" : "not for that place");
        if (came && askedThere && !managerLate) {
            qWarning("the window manager made the move the star asked for late: the drag goes on");
            managerLate = followed = true;
            continue;
        }
        // Whether the manager answers anybody: a window of the test's own.
        const auto asked = std::chrono::steady_clock::now();
        const xcb_window_t probe = x.createWindow(QRect(1000, 740, 8, 8), 0, "probe");
        const bool mapped = waitFor([&] { return x.viewable(probe); });
        qWarning("a window of the test's was %s %lld ms after it asked for its map",
            mapped ? "mapped" : "not mapped", sinceMs(asked));
    }
    x.button(3, false);
    if (!followed) {
        // The release too, and what the star asks for then.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        qWarning("the star's trace:\n%s", readFile(star.pointerTrace()).c_str());
    }
    return followed && x.placedAt(window, start + way);
}

void closeFromTheMenu(Display &x, QPoint at)
{
    x.moveTo(at);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the hand rests on the star
    x.button(3, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    x.button(3, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the menu opens
    x.type(keyX);
}

bool rightClick(Display &x, const Perikam &star, QPoint at)
{
    x.moveTo(at);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the hand rests on the star
    x.button(3, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    x.button(3, false);
    // The kit's usual limit: under two busy loops the first menu of a new star on a new display
    // once came 7.3 s after the click (5 s had been asked), the click passing through the window
    // manager's hold on the star's frame first.
    return waitFor([&] { return openMenu(x, star) != XCB_WINDOW_NONE; });
}

} // namespace xkit
