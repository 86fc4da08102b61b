// The hand and the eye through the compositor (seat.h).

#include "seat.h"

#include "xkit.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <thread>

using namespace std::chrono_literals;

namespace seat {

namespace {

// Turns gestures into wlpointer's step strings, runs them in a child process on the compositor's
// socket, and reads single pixels back through grim. A press is built by pressAt, extended by
// clickWith or rightDrag, and played by hand, which waits for the end, or by startHand, which lets
// rightDrag watch the window over X while the hand moves. Both tools find the compositor through
// the same environment variable.
QString socket()
{
    return qEnvironmentVariable("PERIKAM_TEST_WAYLAND_SOCKET");
}

std::string text(QPoint p)
{
    return std::to_string(p.x()) + "," + std::to_string(p.y());
}

} // namespace

bool available()
{
    return !socket().isEmpty();
}

std::string at(QPoint p)
{
    return "at " + std::to_string(p.x()) + " " + std::to_string(p.y());
}

std::unique_ptr<xkit::Child> startHand(const std::vector<std::string> &steps)
{
    std::vector<std::string> arguments{socket().toStdString()};
    arguments.insert(arguments.end(), steps.begin(), steps.end());
    return std::make_unique<xkit::Child>(PERIKAM_WLPOINTER, arguments);
}

bool hand(const std::vector<std::string> &steps)
{
    // The unnamed Child lives until the comparison is done; after 20 seconds waitForExit gives -1,
    // the result is false, and the destructor kills the process.
    return startHand(steps)->waitForExit(20s) == 0;
}

bool handAway()
{
    return hand({at(QPoint(1270, 1010))});
}

std::vector<std::string> pressAt(int button, QPoint p)
{
    // Two short hops lead to the point: for (100, 100) the hand goes by (88, 92) and (94, 96).
    return {at(p - QPoint(12, 8)), "wait 50", at(p - QPoint(6, 4)), "wait 50", at(p), "wait 200",
        "down " + std::to_string(button)};
}

bool clickWith(int button, QPoint p)
{
    std::vector<std::string> steps = pressAt(button, p);
    steps.insert(steps.end(), {"wait 50", "up " + std::to_string(button)});
    return hand(steps);
}

std::string rightDrag(
    xkit::Display &x, xcb_window_t window, QPoint from, QPoint grab, QPoint way, int pause)
{
    std::vector<std::string> steps = pressAt(3, from + grab);
    steps.push_back("wait 100");
    const int count = 12;
    for (int step = 1; step <= count; ++step) {
        // Multiplying before dividing keeps the rounding from adding up: a way of 100 ends at 100,
        // where twelve rounded steps of 8 would end at 96.
        steps.push_back(at(from + grab + way * step / count));
        // Steps 4, 8 and 12 rest for 400 ms, long enough for several of the 50 ms polls below to
        // see the same place twice.
        steps.push_back("wait " + std::to_string(step % 4 == 0 ? 400 : pause));
    }
    steps.push_back("up 3");
    auto drag = startHand(steps);
    int rests = 0;
    bool taken = false; // the hand has come to the window
    QPoint lastPointer, lastWindow;
    std::string wrong;
    while (drag->running()) {
        auto pointer = xkit::own(xcb_query_pointer_reply(
            x.connection(), xcb_query_pointer(x.connection(), x.root()), nullptr));
        const QPoint windowAt = x.rootPosition(window);
        const QPoint pointerAt = pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint();
        // Until the pointer has reached the grab point, it may be standing where an earlier
        // gesture left it, which says nothing about this drag.
        taken = taken || pointerAt == from + grab;
        if (taken && pointerAt == lastPointer && windowAt == lastWindow
            && pointerAt != from + grab) {
            // With a grab of (10, 10) and the pointer at (210, 160), the window must be at (200,
            // 150). Only the first mismatch is kept.
            if (windowAt != pointerAt - grab && wrong.empty())
                wrong = "the hand at " + text(pointerAt) + ", the window at " + text(windowAt);
            ++rests;
        }
        lastPointer = pointerAt;
        lastWindow = windowAt;
        std::this_thread::sleep_for(50ms);
    }
    // Checked first, since undelivered steps would also explain a misplaced window or missing
    // rests.
    if (drag->waitForExit(1s) != 0)
        return "the hand's steps were not all delivered";
    if (!wrong.empty())
        return wrong;
    if (rests < 3)
        return "the hand's rests were not seen";
    if (!x.placedAt(window, from + way))
        return "the drag ended with the window at " + text(x.rootPosition(window));
    return {};
}

QColor seenAt(QPoint p)
{
    QProcess grim;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WAYLAND_DISPLAY", socket());
    grim.setProcessEnvironment(environment);
    grim.start("grim", {"-t", "ppm", "-g", QString("%1,%2 1x1").arg(p.x()).arg(p.y()), "-"});
    // A grim that cannot be started also ends here, with an invalid colour.
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        return {};
    const QImage shot = QImage::fromData(grim.readAllStandardOutput(), "PPM");
    return shot.isNull() ? QColor() : shot.pixelColor(0, 0);
}

} // namespace seat
