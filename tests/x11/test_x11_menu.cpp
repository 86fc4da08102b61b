// The menu, the help window, giving the focus back, and the ends of the program, on a real X
// server with a real window manager and real keyboard and pointer events.

#include "xkit.h"

#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/wait.h>
#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

// Lets each process go on when the test ends, however it ends: a test that stops one never
// leaves it stopped for the next.
struct ResumeAtEnd
{
    std::vector<pid_t> pids;
    ~ResumeAtEnd()
    {
        for (const pid_t pid : pids)
            if (pid > 0)
                ::kill(pid, SIGCONT);
    }
};

constexpr QPoint starAt = xkit::Perikam::formAt;
constexpr QPoint centre = starAt + QPoint(31, 30);
using xkit::keyC, xkit::keyEscape, xkit::keyN, xkit::keyV, xkit::keyX;

} // namespace

class TestX11Menu : public QObject
{
    Q_OBJECT

private slots:
    void theMenuOpensAtTheCursor()
    {
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        QVERIFY(xkit::rightClick(x, star, centre));
        const xcb_window_t menu = xkit::openMenu(x, star);
        QCOMPARE(x.rootPosition(menu), centre);
        QTest::qSleep(200); // drawn
        x.screenshot(QRect(starAt, QSize(300, 200)))
            .save(QString::fromStdString(xkit::artefactPath("menu.png")));
        x.type(keyEscape);
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) == XCB_WINDOW_NONE; }));
    }

    void exitSavesThePlaceAndTheNextRunStartsThere()
    {
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        xkit::drag(x, centre, QPoint(40, 20));
        QVERIFY(
            xkit::waitFor([&] { return x.rootPosition(star.window) == starAt + QPoint(40, 20); }));
        QVERIFY(xkit::rightClick(x, star, centre + QPoint(40, 20)));
        x.type(keyX);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), std::string("[mainform]\ntop=127\nleft=232\n"));

        xkit::Child again(star.folder + "/perikam");
        QVERIFY(xkit::waitFor([&] {
            const auto clients = x.clientsOf(again.pid());
            return !clients.empty() && x.viewable(clients.front())
                && x.rootPosition(clients.front()) == starAt + QPoint(40, 20);
        }));
    }

    void aHandEditedFileIsReadAsWritten()
    {
        xkit::Perikam star("; edited by hand\n[mainform]\ntop=0x20\nleft=abc\n");
        QVERIFY(star.appear(x));
        QVERIFY(x.placedAt(star.window, QPoint(0, 32)));
    }

    void helpOpensOnceWithItsTitleAndNoTaskbarEntry()
    {
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(xkit::rightClick(x, star, centre));
            x.type(keyV);
            QVERIFY(xkit::waitFor([&] { return xkit::helpWindows(x, star).size() == 1; }));
        }
        QTest::qSleep(300);
        const auto help = xkit::helpWindows(x, star);
        QCOMPARE(help.size(), std::size_t(1));
        QVERIFY(x.viewable(help.front()));
        QVERIFY(x.hasState(help.front(), "_NET_WM_STATE_SKIP_TASKBAR"));
        QVERIFY(!x.hasState(help.front(), "_NET_WM_STATE_ABOVE"));
        // An ordinary window of its own size; a tiling manager lays it out as any other.
        if (xkit::windowManager() != "i3")
            QCOMPARE(x.size(help.front()), QSize(381, 391));
        x.screenshot(QRect(QPoint(150, 80), QSize(480, 480)))
            .save(QString::fromStdString(xkit::artefactPath("help.png")));
    }

    void cancelGivesTheFocusBack()
    {
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        QTest::qSleep(300); // the star follows the active window once it has been painted
        const xcb_window_t other = x.createWindow(QRect(600, 500, 300, 200), 0x884422, "other");
        QVERIFY(xkit::waitFor([&] { return x.viewable(other); }));
        x.activate(other);
        QVERIFY(xkit::waitFor([&] { return x.activeWindow() == other; }));
        QTest::qSleep(150); // the star's watch has seen it

        QVERIFY(xkit::rightClick(x, star, centre)); // the window manager gives the star the focus
        x.type(keyC);
        QVERIFY(xkit::waitFor([&] { return x.activeWindow() == other; }, 3s));
        xcb_destroy_window(x.connection(), other);
        x.sync();

        // The window the focus would go back to has gone: nothing happens, nothing breaks.
        QTest::qSleep(150);
        QVERIFY(xkit::rightClick(x, star, centre));
        x.type(keyC);
        QTest::qSleep(300);
        QVERIFY(x.viewable(star.window));
        QCOMPARE(star.process.waitForExit(0ms), -1); // still running
    }

    void cancelRemembersAWindowActiveOnlyForAMoment()
    {
        // The user's work in one window, a glance at another, then the star: the focus goes
        // back to the glance. The glance lasts 100 ms, about the quickest a hand switches
        // windows and reaches the star; a program that looked every half second would miss it
        // in most rounds. (The program reads the active window when it hears it change, so a
        // glance shorter than the program's own lag, 15 ms on a loaded machine, is a pace no
        // hand has, and it could not tell.)
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        QTest::qSleep(300); // the star follows the active window once it has been painted
        const xcb_window_t a = x.createWindow(QRect(600, 500, 300, 200), 0x884422, "a");
        const xcb_window_t b = x.createWindow(QRect(700, 600, 300, 200), 0x228844, "b");
        QVERIFY(xkit::waitFor([&] { return x.viewable(a) && x.viewable(b); }));
        // Each round could pass by luck with a window seen at random moments; ten cannot.
        for (int round = 0; round < 10; ++round) {
            const xcb_window_t work = round % 2 ? a : b;
            const xcb_window_t glance = round % 2 ? b : a;
            x.activate(work);
            QVERIFY(xkit::waitFor([&] { return x.activeWindow() == work; }));
            QVERIFY2(heard(star, work), qPrintable(QString("round %1: the work").arg(round)));
            QTest::qSleep(100); // settled
            x.activate(glance);
            // The glance's 100 ms count from when the manager has made it active, as a hand
            // sees it: a busy manager acts on the request late, and would otherwise hand over
            // to the star at once, a glance no hand makes. And from when the star has read it:
            // a program slower than a hand (a sanitizer build under two busy loops) would read
            // the active window only after the glance.
            QVERIFY(xkit::waitFor([&] { return x.activeWindow() == glance; }));
            QVERIFY2(heard(star, glance), qPrintable(QString("round %1: the glance").arg(round)));
            QTest::qSleep(100);
            x.activate(star.window);
            QVERIFY(xkit::waitFor([&] { return x.activeWindow() == star.window; }));
            QVERIFY(xkit::rightClick(x, star, centre));
            x.type(keyC);
            QVERIFY2(xkit::waitFor([&] { return x.activeWindow() == glance; }, 3s),
                qPrintable(QString("round %1").arg(round)));
        }
        xcb_destroy_window(x.connection(), a);
        xcb_destroy_window(x.connection(), b);
        x.sync();
    }

    void withoutAWindowManagerCancelFollowsTheInputFocusAndTheStarSleeps()
    {
        // A server of its own with no window manager: programs set the input focus themselves.
        xkit::PrivateServer server("Xvfb -screen 0 1024x768x24");
        QVERIFY(!server.display().empty());
        const std::string display = server.display();
        const QByteArray ours = qgetenv("DISPLAY");
        qputenv("DISPLAY", display.c_str());
        xkit::Display bare;
        qputenv("DISPLAY", ours);
        QVERIFY(bare.ok());

        xkit::Perikam star(xkit::Perikam::formPlace, {}, {{"DISPLAY", display}});
        QVERIFY(xkit::waitFor([&] {
            for (xcb_window_t w : bare.topLevelsOf(star.process.pid()))
                if (!bare.overrideRedirect(w) && bare.viewable(w))
                    star.window = w;
            return star.window != XCB_WINDOW_NONE;
        }));
        // The star follows the focus once it has been painted, when it starts to hear the root's
        // focus changes: a fixed pause was too short for round 0 on a busy machine.
        QVERIFY(xkit::waitFor([&] {
            const auto root = xkit::own(xcb_get_window_attributes_reply(bare.connection(),
                xcb_get_window_attributes(bare.connection(), bare.root()), nullptr));
            return root && (root->all_event_masks & XCB_EVENT_MASK_FOCUS_CHANGE);
        }));
        const xcb_window_t a = bare.createWindow(QRect(600, 500, 200, 100), 0x884422, "a");
        const xcb_window_t b = bare.createWindow(QRect(700, 600, 200, 100), 0x228844, "b");
        const auto focus = [&](xcb_window_t window) {
            xcb_set_input_focus(
                bare.connection(), XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
            bare.sync();
        };
        const auto menuOpen = [&] { return xkit::openMenu(bare, star) != XCB_WINDOW_NONE; };
        for (int round = 0; round < 10; ++round) {
            const xcb_window_t work = round % 2 ? a : b;
            const xcb_window_t glance = round % 2 ? b : a;
            focus(work);
            QVERIFY2(heard(star, work), qPrintable(QString("round %1: the work").arg(round)));
            QTest::qSleep(100);
            // A glance of 100 ms, as above, from when the star has read it: the program reads
            // the focus when it hears it change, and a glance shorter than its own lag is a pace
            // no hand has (15 ms failed once under two busy loops, and 100 ms once in a sanitizer
            // build beside them).
            focus(glance);
            QVERIFY2(heard(star, glance), qPrintable(QString("round %1: the glance").arg(round)));
            QTest::qSleep(100);
            focus(star.window); // as a window manager does on a click
            bare.moveTo(centre);
            bare.button(3, true);
            QTest::qSleep(50);
            bare.button(3, false);
            QVERIFY(xkit::waitFor(menuOpen, 5s));
            bare.type(keyC);
            const auto name = [&](xcb_window_t w) {
                return w == glance     ? "the glance"
                    : w == work        ? "the work"
                    : w == star.window ? "the star"
                    : menuOpen()       ? "elsewhere, the menu open"
                                       : "elsewhere";
            };
            QVERIFY2(xkit::waitFor([&] { return bare.inputFocus() == glance; }, 3s),
                qPrintable(
                    QString("round %1: the focus on %2").arg(round).arg(name(bare.inputFocus()))));
        }

        QVERIFY(xkit::waitFor([&] { return !menuOpen(); }));
        QTest::qSleep(500);
        const long before = xkit::sleepsOf(star.process.pid());
        QTest::qSleep(2000);
        const long wakeUps = xkit::sleepsOf(star.process.pid()) - before;
        QVERIFY2(wakeUps <= 2, qPrintable(QString("%1 wake-ups in 2 s").arg(wakeUps)));
        star.process.stop();
    }

    void minimizeAndRestoreFromTheTaskbar_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("at a hand's pace") << false;
        // The program hears of the minimize only after the restore: the state it reads then is
        // normal again (seen once under two busy loops).
        QTest::newRow("restored while the program is stopped") << true;
    }

    void minimizeAndRestoreFromTheTaskbar()
    {
        QFETCH(bool, busy);
        if (xkit::windowManager() == "i3")
            QSKIP("i3 has no minimize: it leaves every window where it is");
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        // The help window is open: it goes with the star and comes back with it.
        QVERIFY(xkit::rightClick(x, star, centre));
        x.type(keyV);
        QVERIFY(xkit::waitFor([&] {
            const auto help = xkit::helpWindows(x, star);
            return help.size() == 1 && x.viewable(help.front());
        }));
        const xcb_window_t help = xkit::helpWindows(x, star).front();
        // Busy: the manager is held back until the program has asked and is stopped, so the
        // program hears of the minimize only once the restore is done too.
        const pid_t manager = busy ? pid_t(qEnvironmentVariableIntValue("PERIKAM_TEST_WM_PID")) : 0;
        if (busy && manager <= 0)
            QSKIP("needs the window manager's process (PERIKAM_TEST_WM_PID, set by "
                  "scripts/xserver.sh)");
        // Whatever happens, neither is left stopped for the tests after this one.
        const ResumeAtEnd resume{{manager, star.process.pid()}};
        QVERIFY(xkit::rightClick(x, star, centre));
        if (busy)
            ::kill(manager, SIGSTOP);
        x.type(keyN);
        // The help window hidden: the program has asked for the minimize too.
        QVERIFY(xkit::waitFor([&] { return !x.viewable(help); }));
        if (busy) {
            QTest::qSleep(300); // the program is done with the command
            ::kill(star.process.pid(), SIGSTOP);
            ::kill(manager, SIGCONT);
        }
        // Hidden, as the manager says; a compositing manager may keep the window mapped.
        const auto minimized = [&] {
            return x.hasState(star.window, "_NET_WM_STATE_HIDDEN")
                && (!x.viewable(star.window) || x.iconic(star.window));
        };
        QVERIFY(xkit::waitFor(minimized));
        QCOMPARE(x.clientsOf(star.process.pid()).size(), std::size_t(1)); // the entry stays
        x.activate(star.window); // as a taskbar does
        QVERIFY(xkit::waitFor([&] { return x.viewable(star.window) && !minimized(); }));
        if (busy)
            ::kill(star.process.pid(), SIGCONT);
        QCOMPARE(x.rootPosition(star.window), starAt);
        QVERIFY(x.hasState(star.window, "_NET_WM_STATE_ABOVE"));
        QVERIFY(xkit::waitFor([&] {
            const auto again = xkit::helpWindows(x, star);
            return again.size() == 1 && x.viewable(again.front());
        }));
    }

    void anUnwritableFileKeepsTheProgramOpen()
    {
        xkit::Perikam star(std::nullopt);
        std::filesystem::create_directory(star.positionFile()); // a folder in the file's way
        QVERIFY(star.appear(x));
        QVERIFY(x.placedAt(star.window, QPoint(0, 0))); // nothing could be read
        QVERIFY(xkit::rightClick(x, star, QPoint(31, 30)));
        x.type(keyX);
        // The error box: a second window of the program, and the program still runs.
        QVERIFY(xkit::waitFor([&] { return x.clientsOf(star.process.pid()).size() == 2; }));
        QTest::qSleep(300);
        x.screenshot(QRect(0, 0, 1280, 1024))
            .save(QString::fromStdString(xkit::artefactPath("error.png")));
        QCOMPARE(star.process.waitForExit(0ms), -1);
        QVERIFY(x.viewable(star.window));
    }

    void sigtermSavesAndEndsWithStatusZero()
    {
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        xkit::drag(x, centre, QPoint(-20, 30));
        QVERIFY(
            xkit::waitFor([&] { return x.rootPosition(star.window) == starAt + QPoint(-20, 30); }));
        ::kill(star.process.pid(), SIGTERM);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), std::string("[mainform]\ntop=137\nleft=172\n"));
    }

    void twoCopiesInOneFolderTheLastClosedWins()
    {
        xkit::Perikam first;
        QVERIFY(first.appear(x));
        xkit::Child second(first.folder + "/perikam");
        const xcb_window_t secondWindow = xkit::shownWindowOf(x, second.pid());
        QVERIFY(secondWindow != XCB_WINDOW_NONE);
        // Both read the same place; the second is dragged away, then closed last.
        xkit::drag(x, centre, QPoint(100, 100));
        QVERIFY(xkit::waitFor([&] {
            return x.rootPosition(secondWindow) == starAt + QPoint(100, 100)
                || x.rootPosition(first.window) == starAt + QPoint(100, 100);
        }));
        const bool firstMoved = x.rootPosition(first.window) == starAt + QPoint(100, 100);
        xkit::Child &stay = firstMoved ? first.process : second;
        const xcb_window_t stayWindow = firstMoved ? first.window : secondWindow;
        xkit::Child &leave = firstMoved ? second : first.process;
        const xcb_window_t leaveWindow = firstMoved ? secondWindow : first.window;
        x.closeByWindowManager(leaveWindow);
        QCOMPARE(leave.waitForExit(5s), 0);
        x.closeByWindowManager(stayWindow);
        QCOMPARE(stay.waitForExit(5s), 0);
        QCOMPARE(first.readPositionFile(), std::string("[mainform]\ntop=207\nleft=292\n"));
    }

    void aBrokenXConnectionSavesTheLastPlace()
    {
        // A server of its own, ended under the program as a session ends without asking.
        xkit::PrivateServer server("Xvfb -screen 0 640x480x24");
        QVERIFY(!server.display().empty());
        const std::string display = server.display();

        const std::string folder = xkit::newFolder();
        const std::string exe = xkit::installPerikam(folder, "[mainform]\ntop=0x32\nleft=$3C\n");
        xkit::Child star(exe, {}, {{"DISPLAY", display}});
        const QByteArray ours = qgetenv("DISPLAY");
        qputenv("DISPLAY", display.c_str());
        xkit::Display bare;
        qputenv("DISPLAY", ours);
        QVERIFY(bare.ok());
        xcb_window_t window = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor([&] {
            for (xcb_window_t w : bare.topLevelsOf(star.pid()))
                if (!bare.overrideRedirect(w) && bare.viewable(w))
                    window = w;
            return window != XCB_WINDOW_NONE && bare.rootPosition(window) == QPoint(60, 50);
        }));
        // Dragged from where it was read: the place saved is the last one, not the first.
        QTest::qSleep(300); // painted
        xkit::drag(bare, QPoint(60, 50) + QPoint(31, 30), QPoint(40, 30));
        QVERIFY(xkit::waitFor([&] { return bare.rootPosition(window) == QPoint(100, 80); }));
        server.stop();
        QCOMPARE(star.waitForExit(5s), 1);
        std::ifstream in(folder + "/perikam.ini");
        std::stringstream text;
        text << in.rdbuf();
        QCOMPARE(text.str(), std::string("[mainform]\ntop=80\nleft=100\n"));
        std::filesystem::remove_all(folder);
    }

private:
    // Whether the star has read that the window has the focus, as it tells in its trace: it
    // reads the foreground window each time it hears it change.
    static bool heard(const xkit::Perikam &star, xcb_window_t window)
    {
        return xkit::waitFor([&] { return star.heardForeground() == window; });
    }

    xkit::Display x;
};

XKIT_TEST_MAIN(TestX11Menu)
#include "test_x11_menu.moc"
