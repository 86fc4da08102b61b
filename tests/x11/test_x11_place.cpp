// The star's place from one run to the next, under whichever window manager the test script
// started (PERIKAM_TEST_WM names it): shown where it was saved, written back unchanged, dragged
// with the grabbed point under the pointer, and saved where it really is.

#include "xkit.h"

#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

constexpr QSize windowSize{220, 193}; // the star's window, of which the shape shows the star
// A point of the star that is on the screen from every saved place here, where the user takes
// hold of it.
constexpr QPoint grab{25, 20};

std::string manager()
{
    return xkit::windowManager();
}

// These managers keep a program's windows wholly on the screen, whatever it asks (docs/desktops.md
// lists them); every other one shows a partly hidden star exactly where it was saved.
bool keepsWindowsOnScreen()
{
    static const std::string managers[] = {"mutter", "marco", "metacity", "mutter-wayland"};
    return std::find(std::begin(managers), std::end(managers), manager()) != std::end(managers);
}

// How much of a window these managers keep on the screen at its right and bottom edges (the
// left and top edges they leave free): openbox a tenth of its width and height, 22 and 19 pixels
// of the star's; xfwm4 29 pixels each way.
std::optional<QSize> keptOnScreen()
{
    if (manager() == "openbox")
        return windowSize / 10;
    if (manager() == "xfwm4")
        return QSize(29, 29);
    return std::nullopt;
}

// icewm shows a star saved partly off the screen where it was saved, but keeps every later
// move, the program's own and a pager's alike, wholly on the screen.
bool keepsMovesOnScreen()
{
    return manager() == "icewm";
}

bool partlyOff(QPoint at, QSize screen)
{
    return !QRect(QPoint(0, 0), screen).contains(QRect(at, windowSize));
}

// Towards the middle of the screen, so that a drag never meets an edge.
QPoint inwards(QPoint from, QSize screen, QPoint by)
{
    return {from.x() + windowSize.width() / 2 < screen.width() / 2 ? by.x() : -by.x(),
        from.y() + windowSize.height() / 2 < screen.height() / 2 ? by.y() : -by.y()};
}

} // namespace

class TestX11Place : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        screen = QSize(x.screen()->width_in_pixels, x.screen()->height_in_pixels);
        qInfo(
            "window manager: %s, screen %dx%d", manager().c_str(), screen.width(), screen.height());
    }

    void savedPlaces_data()
    {
        QTest::addColumn<QPoint>("saved");
        QTest::newRow("the top-left corner") << QPoint(0, 0);
        QTest::newRow("the first place") << QPoint(192, 107);
        QTest::newRow("mid-screen") << QPoint(400, 300);
        QTest::newRow("partly past the top-left") << QPoint(-20, -10);
        QTest::newRow("partly past the bottom-right")
            << QPoint(screen.width() - 40, screen.height() - 50);
        QTest::newRow("14 pixels of its width left at the right")
            << QPoint(screen.width() - 14, 300);
        QTest::newRow("14 pixels of its height left at the bottom")
            << QPoint(400, screen.height() - 14);
    }

    // Shown where saved, closed untouched: the file holds the same numbers.
    void savedPlaces()
    {
        QFETCH(QPoint, saved);
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        const QPoint expected = expectedPlace(saved);
        QVERIFY2(settlesAt(star, expected), where(star, expected).c_str());

        x.closeByWindowManager(star.window);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(expected));
    }

    void dragFromSavedPlaces_data() { savedPlaces_data(); }

    // A right drag by an odd offset moves the star by exactly that offset, the grabbed point
    // under the pointer all the way; the file then holds the new place.
    void dragFromSavedPlaces()
    {
        QFETCH(QPoint, saved);
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        const QPoint start = expectedPlace(saved);
        QVERIFY2(settlesAt(star, start), where(star, start).c_str());

        if (keepsMovesOnScreen() && partlyOff(start, screen))
            QSKIP("this manager brings the star wholly onto the screen at the first move");
        const QPoint by = inwards(start, screen, QPoint(37, 23));
        QVERIFY(dragFollowsThePointer(star, start, by));
        x.closeByWindowManager(star.window);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(start + by));
    }

    void sigtermSavesWhereTheStarIs()
    {
        const QPoint saved(400, 300);
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        QVERIFY2(settlesAt(star, saved), where(star, saved).c_str());
        QVERIFY(dragFollowsThePointer(star, saved, QPoint(-51, 33)));
        ::kill(star.process.pid(), SIGTERM);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(saved + QPoint(-51, 33)));
    }

    void twoCopiesFromTwoPlacesEachDrag()
    {
        const QPoint first(100, 80), second(520, 360);
        xkit::Perikam one(xkit::positionText(first));
        QVERIFY(one.appear(x));
        QVERIFY2(settlesAt(one, first), where(one, first).c_str());
        xkit::Perikam two(xkit::positionText(second));
        QVERIFY(two.appear(x));
        QVERIFY2(settlesAt(two, second), where(two, second).c_str());

        QVERIFY(dragFollowsThePointer(one, first, QPoint(29, 17)));
        QVERIFY(dragFollowsThePointer(two, second, QPoint(-41, 19)));
        QCOMPARE(x.rootPosition(one.window), first + QPoint(29, 17));

        x.closeByWindowManager(one.window);
        x.closeByWindowManager(two.window);
        QCOMPARE(one.process.waitForExit(5s), 0);
        QCOMPARE(two.process.waitForExit(5s), 0);
        QCOMPARE(one.readPositionFile(), xkit::positionText(first + QPoint(29, 17)));
        QCOMPARE(two.readPositionFile(), xkit::positionText(second + QPoint(-41, 19)));
    }

    // On a screen of its own without a window manager, one that can shrink as a laptop's does
    // when its monitor is unplugged: a star that would show no pixel comes back at once.
    void aStarNoScreenShowsIsBroughtBack()
    {
        if (!std::filesystem::exists("/usr/bin/Xephyr"))
            QSKIP("needs Xephyr (package xserver-xephyr) for a screen that can change size");
        xkit::PrivateServer server("Xephyr -screen 1024x768");
        QVERIFY(!server.display().empty());
        const std::string display = server.display();
        xkit::Display nested(display.c_str());
        QVERIFY(nested.ok());
        const xkit::Child::Environment onNested = {{"DISPLAY", display}};

        // Its box touches the screen's corner, but no pixel of the star itself would show.
        xkit::Perikam hidden(xkit::positionText(QPoint(1014, 758)), {}, onNested);
        const xcb_window_t hiddenWindow = starOf(nested, hidden);
        QVERIFY(hiddenWindow != XCB_WINDOW_NONE);
        QVERIFY(nested.placedAt(hiddenWindow, QPoint(961, 707)));
        ::kill(hidden.process.pid(), SIGTERM);
        QCOMPARE(hidden.process.waitForExit(5s), 0);
        QCOMPARE(hidden.readPositionFile(), xkit::positionText(QPoint(961, 707)));

        // The resolution lowered while the star runs: brought back at once, saved at the close.
        xkit::Perikam star(xkit::positionText(QPoint(900, 600)), {}, onNested);
        const xcb_window_t window = starOf(nested, star);
        QVERIFY(window != XCB_WINDOW_NONE);
        QVERIFY(nested.placedAt(window, QPoint(900, 600)));
        xkit::Child xrandr("/usr/bin/xrandr", {"-s", "640x480"}, onNested);
        QCOMPARE(xrandr.waitForExit(5s), 0);
        QVERIFY(nested.placedAt(window, QPoint(640 - 63, 480 - 61)));
        QCOMPARE(star.readPositionFile(), xkit::positionText(QPoint(900, 600)));
        ::kill(star.process.pid(), SIGTERM);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(QPoint(640 - 63, 480 - 61)));
    }

    // One screen of 2048 by 768 shown as two monitors side by side, the star on the right one;
    // that monitor goes (unplugged): the star comes to the nearest place where all of it is on
    // the left one, whether or not a window manager moves its windows on the change itself, as
    // openbox does (a tenth of the window on the monitor left: 22 pixels).
    void aStarOnAMonitorThatGoesIsBroughtBack_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::newRow("no window manager") << QString();
        QTest::newRow("openbox") << "openbox";
    }

    void aStarOnAMonitorThatGoesIsBroughtBack()
    {
        QFETCH(QString, manager);
        const std::string wm
            = manager.isEmpty() ? std::string() : "/usr/bin/" + manager.toStdString();
        if (!wm.empty() && !std::filesystem::exists(wm))
            QSKIP("the window manager is not installed");
        xkit::PrivateServer server("Xvfb -screen 0 2048x768x24");
        QVERIFY(!server.display().empty());
        const std::string display = server.display();
        xkit::Display nested(display.c_str()); // held open: the server resets with no client
        QVERIFY(nested.ok());
        const xkit::Child::Environment onNested = {{"DISPLAY", display}};
        std::optional<xkit::Child> windowManager;
        if (!wm.empty()) {
            windowManager.emplace(wm, std::vector<std::string>{"--sm-disable"}, onNested);
            QVERIFY(xkit::waitFor([&] {
                return !nested.cardinals(nested.root(), "_NET_SUPPORTING_WM_CHECK").empty();
            }));
            QTest::qSleep(1000); // it claims the screen before it has finished starting
        }
        // Xvfb's one output is called "screen".
        const auto xrandr = [&](const std::vector<std::string> &arguments) {
            xkit::Child command("/usr/bin/xrandr", arguments, onNested);
            return command.waitForExit(5s) == 0;
        };
        QVERIFY(xrandr({"--setmonitor", "left", "1024/270x768/203+0+0", "screen"}));
        QVERIFY(xrandr({"--setmonitor", "right", "1024/270x768/203+1024+0", "none"}));

        xkit::Perikam star(xkit::positionText(QPoint(1500, 300)), {}, onNested);
        if (wm.empty()) {
            star.window = starOf(nested, star);
            QVERIFY(star.window != XCB_WINDOW_NONE);
        } else {
            QVERIFY(star.appear(nested));
        }
        QVERIFY(nested.placedAt(star.window, QPoint(1500, 300)));

        QVERIFY(xrandr({"--delmonitor", "right"}));
        const QPoint back(1024 - 63, 300); // the star's right point on the monitor's last column
        QVERIFY2(nested.placedAt(star.window, back),
            ("the star is at " + std::to_string(nested.rootPosition(star.window).x())).c_str());
        ::kill(star.process.pid(), SIGTERM);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(back));
    }

private:
    // The star's window on a display without a window manager, once it is mapped.
    static xcb_window_t starOf(xkit::Display &display, xkit::Perikam &star)
    {
        xcb_window_t found = XCB_WINDOW_NONE;
        xkit::waitFor([&] {
            for (xcb_window_t w : display.topLevelsOf(star.process.pid()))
                if (display.text(w, "_NET_WM_NAME") == "ペリカモ" && display.viewable(w))
                    found = w;
            return found != XCB_WINDOW_NONE;
        });
        return found;
    }

    // Where the star must appear: the saved place, or, under a manager that keeps windows on
    // the screen, the nearest place where the whole window, or the part it keeps, is on it.
    QPoint expectedPlace(QPoint saved) const
    {
        if (const auto kept = keptOnScreen())
            return {std::min(saved.x(), screen.width() - kept->width()),
                std::min(saved.y(), screen.height() - kept->height())};
        if (!keepsWindowsOnScreen())
            return saved;
        return {std::clamp(saved.x(), 0, screen.width() - windowSize.width()),
            std::clamp(saved.y(), 0, screen.height() - windowSize.height())};
    }

    bool settlesAt(xkit::Perikam &star, QPoint expected)
    {
        return x.placedAt(star.window, expected);
    }

    std::string where(xkit::Perikam &star, QPoint expected)
    {
        const QPoint at = x.rootPosition(star.window);
        return "expected (" + std::to_string(expected.x()) + ", " + std::to_string(expected.y())
            + "), the star is at (" + std::to_string(at.x()) + ", " + std::to_string(at.y())
            + ") under " + manager();
    }

    // A point of the star a user can take hold of: the usual one, or, with the star mostly off
    // the screen, the middle of the largest piece of its shape left on it.
    QPoint grabPoint(xkit::Perikam &star, QPoint start)
    {
        const QRect onScreen(QPoint(0, 0), screen);
        if (onScreen.contains(start + grab))
            return grab;
        const QRegion shown = x.boundingShape(star.window).translated(start) & onScreen;
        QRect largest;
        for (const QRect &piece : shown)
            if (piece.width() * piece.height() > largest.width() * largest.height())
                largest = piece;
        return largest.center() - start;
    }

    // A drag from the point a user would take hold of, followed step by step.
    bool dragFollowsThePointer(xkit::Perikam &star, QPoint start, QPoint by)
    {
        return xkit::dragFollowsThePointer(x, star, start, start + grabPoint(star, start), by);
    }

    xkit::Display x;
    QSize screen;
};

XKIT_TEST_MAIN(TestX11Place)
#include "test_x11_place.moc"
