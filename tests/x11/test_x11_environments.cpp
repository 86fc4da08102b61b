// The star in the environments users' sessions set up for every program: Wayland asked for,
// a scale factor, the second screen of an X display. In each, on a real X server with real
// pointer events: the star appears at its saved place, a click shows the balloon with its tip on
// the pointer, the menu opens at the pointer, a right drag moves the star exactly, and a close
// writes the place in screen pixels.

#include "tform1.h"
#include "tform3.h"
#include "xkit.h"

#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

using xkit::text;

// Odd, so that a factor of 2 cannot name it in Qt's units; near the top-left, so that the star
// at a factor of 3 (660 by 579 pixels) stays wholly on a 1024 by 768 screen wherever the test
// moves it: some managers keep every window wholly on the screen.
constexpr QPoint saved{101, 51};
constexpr QPoint by{61, 43};
constexpr QPoint grab{31, 30}; // the star's middle, in its own unscaled coordinates
constexpr QPoint dragGrab{25, 40}; // a point of the star below the balloon
using xkit::keyC, xkit::keyEscape, xkit::keyN;
const QColor cream(255, 255, 204);

// A point of a window drawn at the factor, from its top-left corner in screen pixels.
QPoint scaled(QPoint point, qreal factor)
{
    return {qRound(point.x() * factor), qRound(point.y() * factor)};
}

// The window's places, from the configure notices the root has had of it since the last look.
std::string moves(xkit::Display &x, xcb_window_t window)
{
    std::string places = "; moved to";
    for (const auto &event : x.pendingEvents())
        if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
            const auto *notice = reinterpret_cast<xcb_configure_notify_event_t *>(event.get());
            if (notice->window == window)
                places += " " + text(QPoint(notice->x, notice->y)) + " "
                    + std::to_string(notice->width) + "x" + std::to_string(notice->height)
                    + (notice->event == window ? " (its own)" : "");
        } else if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            if (reinterpret_cast<xcb_map_notify_event_t *>(event.get())->window == window)
                places += " mapped";
        }
    return places;
}

// A window manager of its own on one screen of a private display, with an empty home.
struct ScreenManager
{
    ScreenManager(const std::string &display, const std::string &home)
        : process("/usr/bin/openbox", {"--sm-disable"},
            {{"DISPLAY", display}, {"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}})
    {
    }
    xkit::Child process;
};

// _NET_MOVERESIZE_WINDOW from a pager, with static gravity: the window's own pixels to the point.
void moveAsPager(xkit::Display &x, xcb_window_t window, QPoint to)
{
    const std::uint32_t flags = 10 | 1u << 8 | 1u << 9 | 2u << 12; // static, x and y, a pager
    x.askWindowManager(window, "_NET_MOVERESIZE_WINDOW",
        {flags, std::uint32_t(to.x()), std::uint32_t(to.y()), 0, 0});
}

// An X server of the test's own with no window manager, where the program alone places the star
// and the test may end the server.
struct BareServer
{
    // No window manager takes part: the tests on it run with the default manager alone.
    static bool needed() { return xkit::windowManager() == "openbox"; }

    BareServer()
    {
        if (server.display().empty())
            return;
        const QByteArray ours = qgetenv("DISPLAY");
        qputenv("DISPLAY", server.display().c_str());
        x = std::make_unique<xkit::Display>();
        qputenv("DISPLAY", ours);
    }

    bool ok() const { return x && x->ok(); }

    // The star's window, its one top-level that is not a popup, once it is at the place.
    bool starAt(xkit::Perikam &star, QPoint at)
    {
        return xkit::waitFor([&] {
            for (xcb_window_t w : x->topLevelsOf(star.process.pid()))
                if (!x->overrideRedirect(w) && x->viewable(w))
                    star.window = w;
            return star.window != XCB_WINDOW_NONE && x->rootPosition(star.window) == at;
        });
    }

    xkit::PrivateServer server{"Xvfb -screen 0 800x600x24"};
    std::unique_ptr<xkit::Display> x;
};

bool managed(xkit::Display &x)
{
    const auto check = x.cardinals(x.root(), "_NET_SUPPORTING_WM_CHECK");
    return !check.empty() && check.front() != 0;
}

} // namespace

class TestX11Environments : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { compositor.reset(); }

    void theStarWorksAsEverywhere_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<bool>("secondScreen");
        const auto row = [](const char *variable, const char *value, qreal factor) {
            QTest::addRow("%s=%s", variable, value)
                << QString(variable) << QString(value) << factor << false;
        };
        QTest::newRow("no variable") << QString() << QString() << 1.0 << false;
        for (const char *platform : {"wayland", "wayland;xcb", "eglfs"})
            row("QT_QPA_PLATFORM", platform, 1);
        for (const char *factor : {"1.25", "1.5", "2", "3"})
            row("QT_SCALE_FACTOR", factor, QString(factor).toDouble());
        row("QT_SCREEN_SCALE_FACTORS", "2", 2);
        QTest::newRow("the second screen") << QString() << QString() << 1.0 << true;
    }

    void theStarWorksAsEverywhere()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(qreal, factor);
        QFETCH(bool, secondScreen);

        xkit::Child::Environment environment;
        if (!variable.isEmpty())
            environment.emplace_back(variable.toStdString(), value.toStdString());
        if (value.startsWith("wayland")) {
            const std::string socket = startCompositor();
            if (socket.empty())
                QSKIP("needs weston (Debian package weston) for a Wayland compositor");
            environment.emplace_back("WAYLAND_DISPLAY", socket);
            environment.emplace_back("XDG_RUNTIME_DIR", compositor->runtime());
        }

        // The second screen: a display of two, with a window manager on each.
        std::unique_ptr<xkit::PrivateServer> server;
        std::vector<std::unique_ptr<ScreenManager>> managers;
        std::unique_ptr<xkit::Display> own;
        std::string home;
        if (secondScreen) {
            if (!std::filesystem::exists("/usr/bin/openbox"))
                QSKIP("needs openbox for a window manager on each screen");
            server = std::make_unique<xkit::PrivateServer>(
                "Xvfb -screen 0 800x600x24 -screen 1 1024x768x24");
            QVERIFY(!server->display().empty());
            home = xkit::newFolder();
            for (const char *screen : {".0", ".1"})
                managers.push_back(
                    std::make_unique<ScreenManager>(server->display() + screen, home));
            const std::string display = server->display() + ".1";
            own = std::make_unique<xkit::Display>(display.c_str());
            QVERIFY(own->ok());
            QVERIFY(xkit::waitFor([&] { return managed(*own); }));
            QTest::qSleep(500); // the manager has finished starting up
            environment.emplace_back("DISPLAY", display);
        }
        xkit::Display &x = own ? *own : shared;

        xkit::Perikam star(xkit::positionText(saved), {}, environment);
        QVERIFY2(star.appear(x), "the star is a window of the X display");
        QVERIFY2(
            x.placedAt(star.window, saved), ("at " + text(x.rootPosition(star.window))).c_str());
        // Drawn at the factor, the whole star: the pointer hits exactly what is drawn.
        QCOMPARE(x.boundingShape(star.window), TForm1::makeRgn(factor));

        // A click: the balloon's tip on the pointer.
        const QPoint at = saved + scaled(grab, factor);
        x.watchTopLevels();
        x.pendingEvents();
        x.click(at);
        xcb_window_t balloon = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor([&] {
            balloon = star.balloon(x);
            return balloon != XCB_WINDOW_NONE && x.viewable(balloon);
        }));
        // The tail's lowest pixel on the pointer.
        const QRegion balloonShape = x.boundingShape(balloon);
        QVERIFY2(xkit::waitFor(
                     [&] {
                         const QRegion drawn = balloonShape.translated(x.rootPosition(balloon));
                         return xkit::tipOn(drawn, at, factor);
                     },
                     2s),
            ("the balloon at " + text(x.rootPosition(balloon)) + moves(x, balloon)).c_str());
        if (xkit::screenPixelsReadable() && !secondScreen) {
            QColor seen;
            const bool drawn = xkit::waitFor([&] {
                seen = x.screenshot(QRect(at, QSize(1, 1))).pixelColor(0, 0);
                return seen == cream;
            });
            // What lay there instead, and where the balloon went since the click.
            QVERIFY2(drawn,
                ("the tip's pixel " + seen.name().toStdString() + ", the balloon at "
                    + text(x.rootPosition(balloon)) + moves(x, balloon))
                    .c_str());
        }

        // The menu at the pointer.
        const QPoint menuAt = at + QPoint(3, 5); // beside the balloon, which lies above the tip
        QVERIFY(xkit::rightClick(x, star, menuAt));
        QVERIFY(
            xkit::waitFor([&] { return x.rootPosition(xkit::openMenu(x, star)) == menuAt; }, 2s));
        x.type(keyEscape);
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) == XCB_WINDOW_NONE; }));

        // A right drag: the grabbed point stays under the pointer all the way.
        QVERIFY(xkit::dragFollowsThePointer(x, star, saved, saved + scaled(dragGrab, factor), by));

        if (secondScreen) {
            minimizeAndRestore(x, star);
            cancelGivesTheFocusBack(x, star, at + by);
        }

        // A move the window manager makes, as a pager asks for it: the close writes that place.
        const QPoint moved = saved + by + QPoint(-37, 29);
        moveAsPager(x, star.window, moved);
        QVERIFY2(
            x.placedAt(star.window, moved), ("at " + text(x.rootPosition(star.window))).c_str());

        x.closeByWindowManager(star.window);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(moved));

        for (auto &manager : managers)
            manager->process.stop();
        if (server)
            server->stop();
        if (!home.empty())
            std::filesystem::remove_all(home);
    }

    // The desktop's font resolution (Xft.dpi, which desktops set for HiDPI screens, or
    // QT_FONT_DPI) is the scale Qt gives the program, as every Qt program: the star and the
    // balloon grow by the same factor (Qt 6.4 takes 2 from either, newer ones may leave the
    // resource alone at 1), the menu's text at least as much. Nothing grows apart.
    void theFontResolutionScalesTheStarAsOne()
    {
        struct Sizes
        {
            QSize star, balloon, menu;
        };
        const auto measure = [&](const xkit::Child::Environment &environment) {
            Sizes sizes;
            xkit::Perikam star(xkit::positionText(saved), {}, environment);
            if (!star.appear(shared))
                return sizes;
            sizes.star = shared.size(star.window);
            const QPoint middle = saved + shared.boundingShape(star.window).boundingRect().center();
            shared.click(middle);
            xcb_window_t balloon = XCB_WINDOW_NONE;
            if (xkit::waitFor([&] {
                    balloon = star.balloon(shared);
                    return balloon != XCB_WINDOW_NONE && shared.viewable(balloon);
                }))
                sizes.balloon = shared.size(balloon);
            if (xkit::rightClick(shared, star, middle + QPoint(3, 5)))
                sizes.menu = shared.size(xkit::openMenu(shared, star));
            shared.type(keyEscape);
            return sizes;
        };
        const Sizes plain = measure({{"QT_FONT_DPI", "96"}});
        QVERIFY(plain.star.isValid() && plain.balloon.isValid() && plain.menu.isValid());

        const Sizes byVariable = measure({{"QT_FONT_DPI", "192"}});
        // Xft.dpi as desktops publish it, in the root window's resources.
        xcb_connection_t *c = shared.connection();
        const xcb_window_t root = shared.screen()->root;
        const std::string resources = shared.text(root, "RESOURCE_MANAGER");
        const std::string hiDpi = resources + "Xft.dpi:\t192\n";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER,
            XCB_ATOM_STRING, 8, hiDpi.size(), hiDpi.data());
        shared.sync();
        const Sizes byResource = measure({});
        if (resources.empty())
            xcb_delete_property(c, root, XCB_ATOM_RESOURCE_MANAGER);
        else
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER,
                XCB_ATOM_STRING, 8, resources.size(), resources.data());
        shared.sync();

        for (const Sizes &large : {byVariable, byResource}) {
            const int factor = large.star.width() / plain.star.width();
            QVERIFY(factor == 1 || factor == 2);
            QCOMPARE(large.star, plain.star * factor);
            QCOMPARE(large.balloon, plain.balloon * factor);
            QVERIFY2(large.menu.width() > plain.menu.width() * 3 / 2
                    && large.menu.height() > plain.menu.height() * 3 / 2,
                (std::to_string(large.menu.width()) + "x" + std::to_string(large.menu.height())
                    + " at 192 dpi, " + std::to_string(plain.menu.width()) + "x"
                    + std::to_string(plain.menu.height()) + " at 96")
                    .c_str());
        }
    }

    void aPlaceFarBeyondTheScreenComesToItsEdge_data()
    {
        QTest::addColumn<QString>("factor");
        for (const char *factor : {"0.5", "1", "2"})
            QTest::newRow((std::string("QT_SCALE_FACTOR=") + factor).c_str()) << factor;
    }

    // A place far beyond the right edge, as a hand-edited position file may hold, and beyond
    // what Qt's integer units can name at a factor below 1: the star comes to the right edge,
    // all of it showing, and a close keeps it there. Managers that keep a whole window on the
    // screen (mutter, marco) put its window's edge there instead.
    void aPlaceFarBeyondTheScreenComesToItsEdge()
    {
        QFETCH(QString, factor);
        xkit::Perikam star("[mainform]\ntop=100\nleft=2000000000\n", {},
            {{"QT_SCALE_FACTOR", factor.toStdString()}});
        QVERIFY(star.appear(shared));
        const QPoint at = shared.rootPosition(star.window);
        const QRect drawn = shared.boundingShape(star.window).boundingRect().translated(at);
        const int right = shared.screen()->width_in_pixels - 1;
        const int windowRight = at.x() + shared.size(star.window).width() - 1;
        QVERIFY2(drawn.right() <= right
                && (drawn.right() >= right - 2 || std::abs(windowRight - right) <= 1),
            ("the star's right edge at " + std::to_string(drawn.right()) + ", its window's at "
                + std::to_string(windowRight))
                .c_str());
        QCOMPARE(at.y(), 100);
        ::kill(star.process.pid(), SIGTERM);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(at));
    }

    void aBalloonMovedAsideGoesBackToThePointer_data()
    {
        QTest::addColumn<QString>("factor");
        for (const char *factor : {"1", "3"})
            QTest::newRow((std::string("QT_SCALE_FACTOR=") + factor).c_str()) << factor;
    }

    // Something may move the shown balloon (a balloon larger than the screen has been seen
    // fitted onto it, on a busy machine): it goes back, its tip on the pointer.
    void aBalloonMovedAsideGoesBackToThePointer()
    {
        QFETCH(QString, factor);
        const double f = factor.toDouble();
        xkit::Perikam star(
            xkit::positionText(saved), {}, {{"QT_SCALE_FACTOR", factor.toStdString()}});
        QVERIFY(star.appear(shared));
        const QPoint at = saved + scaled(grab, f);
        shared.click(at);
        xcb_window_t balloon = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor([&] {
            balloon = star.balloon(shared);
            return balloon != XCB_WINDOW_NONE && shared.viewable(balloon);
        }));
        // Settled first, its tip on the pointer: the program may still be placing it.
        const QRegion shape = shared.boundingShape(balloon);
        const auto tipOnPointer
            = [&] { return xkit::tipOn(shape.translated(shared.rootPosition(balloon)), at, f); };
        QVERIFY(whileShown(star, balloon, tipOnPointer, "as shown"));
        const QPoint place = shared.rootPosition(balloon);
        const std::uint32_t aside[] = {0, 0};
        xcb_configure_window(
            shared.connection(), balloon, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, aside);
        shared.sync();
        QVERIFY(whileShown(
            star, balloon, [&] { return shared.rootPosition(balloon) == place; },
            ("moved aside from " + text(place)).c_str()));
    }

    void aReleaseCountsOverTheDrawnStarAlone_data()
    {
        QTest::addColumn<QString>("factor");
        for (const char *factor : {"1", "1.25", "1.5", "2", "3"})
            QTest::newRow((std::string("QT_SCALE_FACTOR=") + factor).c_str()) << factor;
    }

    // A left press released on a pixel of the star shows the balloon; released on a pixel
    // beside it, nothing. Pixels are taken on the star's edge where rounding the pointer to
    // Qt's units would judge otherwise, where there are such.
    void aReleaseCountsOverTheDrawnStarAlone()
    {
        QFETCH(QString, factor);
        const qreal f = factor.toDouble();
        xkit::Perikam star(
            xkit::positionText(saved), {}, {{"QT_SCALE_FACTOR", factor.toStdString()}});
        QVERIFY(star.appear(shared));
        QVERIFY(shared.placedAt(star.window, saved));
        const QRegion logical = TForm1::makeRgn();
        const QRegion drawn = TForm1::makeRgn(f);
        QCOMPARE(shared.boundingShape(star.window), drawn);

        // Along each row, the last pixel of the star and the first beyond it.
        const auto roundedJudges
            = [&](QPoint p) { return logical.contains(QPointF(p.x() / f, p.y() / f).toPoint()); };
        QPoint inside, outside;
        int misjudged = -1;
        for (int y = drawn.boundingRect().top(); y <= drawn.boundingRect().bottom(); ++y)
            for (int x = drawn.boundingRect().left(); x <= drawn.boundingRect().right(); ++x) {
                const QPoint p(x, y), beyond(x + 1, y);
                if (!drawn.contains(p) || drawn.contains(beyond))
                    continue;
                const int wrong = int(!roundedJudges(p)) + int(roundedJudges(beyond));
                if (wrong > misjudged) {
                    inside = p;
                    outside = beyond;
                    misjudged = wrong;
                }
            }
        QVERIFY(misjudged >= 0);
        const QPoint middle = saved + scaled(QPoint(31, 40), f);

        const auto pressAndRelease = [&](QPoint at) {
            shared.moveTo(middle);
            QTest::qSleep(100);
            shared.button(1, true);
            QTest::qSleep(50);
            shared.moveTo(saved + at);
            shared.button(1, false);
        };
        pressAndRelease(outside);
        QTest::qSleep(600); // the press times on into a long one, and is over
        const auto balloonShown = [&] {
            const xcb_window_t balloon = star.balloon(shared);
            return balloon != XCB_WINDOW_NONE && shared.viewable(balloon);
        };
        QVERIFY2(!balloonShown(), ("released beside the star at " + text(outside)).c_str());
        pressAndRelease(inside);
        QVERIFY2(
            xkit::waitFor(balloonShown, 3s), ("released on the star at " + text(inside)).c_str());
    }

    void aColumnShowingAtTheEdgeStays_data()
    {
        QTest::addColumn<QString>("factor");
        for (const char *factor : {"1", "1.5", "2"})
            QTest::newRow((std::string("QT_SCALE_FACTOR=") + factor).c_str()) << factor;
    }

    // A star saved with only its leftmost column on the screen, at the right edge: a pixel of it
    // shows, so the program leaves it there at every factor, though Qt's rounded units would put
    // it beyond the edge. With no window manager, which might keep more of it on the screen.
    void aColumnShowingAtTheEdgeStays()
    {
        QFETCH(QString, factor);
        if (!BareServer::needed())
            QSKIP("on a server with no window manager: runs under the default manager alone");
        BareServer bare;
        QVERIFY(bare.ok());
        const QPoint edge(799, 100);
        xkit::Perikam star(xkit::positionText(edge), {},
            {{"DISPLAY", bare.server.display()}, {"QT_SCALE_FACTOR", factor.toStdString()}});
        QVERIFY2(
            bare.starAt(star, edge), ("at " + text(bare.x->rootPosition(star.window))).c_str());
        ::kill(star.process.pid(), SIGTERM);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(edge));
    }

    void aMapRequestTheManagerDropsIsMadeAgain()
    {
        // A window manager still starting as the star asks to be shown (openbox started by
        // lxqt-session with the session's programs) may drop the request, and the star would
        // never show. Here the test is that manager: it drops the first request and grants the
        // next.
        if (!BareServer::needed())
            QSKIP("on a server with no window manager: runs under the default manager alone");
        BareServer bare;
        QVERIFY(bare.ok());
        xcb_connection_t *c = bare.x->connection();
        const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        QVERIFY(!xcb_request_check(c,
            xcb_change_window_attributes_checked(c, bare.x->root(), XCB_CW_EVENT_MASK, &redirect)));
        xkit::Perikam star(
            xkit::positionText({300, 100}), {}, {{"DISPLAY", bare.server.display()}});
        int requests = 0;
        const auto granted = [&](xcb_generic_event_t *event) {
            if ((event->response_type & 0x7f) != XCB_MAP_REQUEST)
                return false;
            const auto *request = reinterpret_cast<xcb_map_request_event_t *>(event);
            if (++requests == 1)
                return false; // dropped
            star.window = request->window;
            xcb_map_window(c, request->window);
            xcb_flush(c);
            return true;
        };
        QVERIFY2(bare.x->waitForEvent(granted, 15s), "the star asked only once");
        QVERIFY(xkit::waitFor([&] { return bare.x->viewable(star.window); }));
        QCOMPARE(bare.x->text(star.window, "_NET_WM_NAME"), std::string("ペリカモ"));
    }

    void aQuickRightDragEndsOnThePixel_data()
    {
        QTest::addColumn<QString>("factor");
        QTest::addColumn<bool>("busy");
        for (const char *factor : {"1", "1.5", "2"})
            for (const bool busy : {false, true})
                QTest::newRow(
                    (std::string("QT_SCALE_FACTOR=") + factor + (busy ? ", busy" : "")).c_str())
                    << factor << busy;
    }

    // A right drag by an odd number of pixels, as quick as XTest makes it (a press, two motions
    // and the release, none waiting for the program), or while the program is stopped: the star
    // moves by exactly the pointer's way, though Qt hands each event on rounded to its units.
    void aQuickRightDragEndsOnThePixel()
    {
        QFETCH(QString, factor);
        QFETCH(bool, busy);
        const QPoint from(300, 100), grabbed(345, 150), released(376, 197);
        xkit::Perikam star(
            xkit::positionText(from), {}, {{"QT_SCALE_FACTOR", factor.toStdString()}});
        QVERIFY(star.appear(shared));
        QVERIFY(shared.placedAt(star.window, from));
        shared.moveTo(grabbed);
        QTest::qSleep(200); // the hand rests on the star
        if (busy)
            ::kill(star.process.pid(), SIGSTOP);
        shared.button(3, true);
        shared.moveTo(grabbed + QPoint(5, 5));
        shared.moveTo(released);
        shared.button(3, false);
        if (busy) {
            QTest::qSleep(100);
            ::kill(star.process.pid(), SIGCONT);
        }
        const QPoint to = from + released - grabbed;
        xkit::waitFor([&] { return shared.rootPosition(star.window) == to; }, 3s);
        QCOMPARE(shared.rootPosition(star.window), to);
        ::kill(star.process.pid(), SIGTERM);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(to));
    }

    void theLastPlaceIsThePixelWhenTheWindowCannotBeAsked_data()
    {
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QPoint>("way");
        QTest::addColumn<bool>("serverEnds");
        for (const bool serverEnds : {false, true}) {
            const char *ending = serverEnds ? ", the server ends" : ", the window destroyed";
            QTest::newRow((std::string("1.5, never moved") + ending).c_str())
                << QString("1.5") << QPoint() << serverEnds;
            QTest::newRow((std::string("2, dragged by an odd way") + ending).c_str())
                << QString("2") << QPoint(31, 47) << serverEnds;
        }
    }

    // Where the X server can no longer be asked where the star is (another program destroyed
    // its window, or the server went away), the close saves the last place in screen pixels,
    // not Qt's rounded idea of it. On a server of its own, which the test may end.
    void theLastPlaceIsThePixelWhenTheWindowCannotBeAsked()
    {
        QFETCH(QString, factor);
        if (!BareServer::needed())
            QSKIP("on a server with no window manager: runs under the default manager alone");
        QFETCH(QPoint, way);
        QFETCH(bool, serverEnds);
        BareServer bare;
        QVERIFY(bare.ok());
        xkit::Display &own = *bare.x;
        const QPoint from(300, 100);
        xkit::Perikam star(xkit::positionText(from), {},
            {{"DISPLAY", bare.server.display()}, {"QT_SCALE_FACTOR", factor.toStdString()}});
        QVERIFY(bare.starAt(star, from));
        if (!way.isNull()) {
            QTest::qSleep(300); // painted
            const QPoint grabbed = from + QPoint(45, 50);
            own.moveTo(grabbed);
            QTest::qSleep(100);
            own.button(3, true);
            for (int step = 1; step <= 4; ++step) {
                own.moveTo(grabbed + way * step / 4);
                QTest::qSleep(50);
            }
            own.button(3, false);
            QVERIFY(own.placedAt(star.window, from + way));
        }
        if (serverEnds) {
            bare.server.stop();
        } else {
            xcb_destroy_window(own.connection(), star.window);
            own.sync();
        }
        QCOMPARE(star.process.waitForExit(5s), serverEnds ? 1 : 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(from + way));
    }

private:
    // The compositor, started once for the test; its socket's name, or empty when weston
    // cannot run here.
    std::string startCompositor()
    {
        if (!compositor)
            compositor = std::make_unique<xkit::HeadlessWeston>();
        return compositor->socket();
    }

    // Waits for the condition while the balloon shows, for a slow program has no other limit
    // to keep; says where the balloon is and what the star did when it does not hold.
    bool whileShown(xkit::Perikam &star, xcb_window_t balloon,
        const std::function<bool()> &condition, const char *when)
    {
        const bool held = xkit::waitFor([&] { return condition() || !shared.viewable(balloon); })
            && condition();
        if (!held)
            qWarning("%s: the balloon at %s, %s; the star's trace:\n%s", when,
                text(shared.rootPosition(balloon)).c_str(),
                shared.viewable(balloon) ? "shown" : "hidden",
                xkit::readFile(star.pointerTrace()).c_str());
        return held;
    }

    // From the menu; the taskbar's request brings it back where it was.
    static void minimizeAndRestore(xkit::Display &x, xkit::Perikam &star)
    {
        const QPoint place = x.rootPosition(star.window);
        QVERIFY(xkit::rightClick(x, star, place + grab));
        x.type(keyN);
        QVERIFY2(xkit::waitFor([&] { return x.iconic(star.window); }), "minimized");
        x.activate(star.window);
        QVERIFY(xkit::waitFor([&] { return x.viewable(star.window) && !x.iconic(star.window); }));
        QVERIFY(x.placedAt(star.window, place));
    }

    // "キャンセル" gives the focus back to the window the user was working in.
    static void cancelGivesTheFocusBack(xkit::Display &x, xkit::Perikam &star, QPoint on)
    {
        const xcb_window_t other = x.createWindow(QRect(500, 450, 300, 200), 0x884422, "other");
        QVERIFY(xkit::waitFor([&] { return x.viewable(other); }));
        x.activate(other);
        QVERIFY(xkit::waitFor([&] { return x.activeWindow() == other; }));
        QTest::qSleep(150); // the star's watch has seen it
        QVERIFY(xkit::rightClick(x, star, on));
        x.type(keyC);
        QVERIFY2(xkit::waitFor([&] { return x.activeWindow() == other; }, 3s), "focus back");
        xcb_destroy_window(x.connection(), other);
        x.sync();
    }

    xkit::Display shared;
    std::unique_ptr<xkit::HeadlessWeston> compositor;
};

XKIT_TEST_MAIN(TestX11Environments)
#include "test_x11_environments.moc"
