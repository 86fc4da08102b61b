// The star under the wlroots compositors, sway and labwc, through their XWayland.
//
// sway places every window it manages itself (a floating one at the middle of the screen) and
// puts it back wherever its program moves it; it leaves alone a window no manager holds, and
// under sway the star's window is one. labwc manages the star's window as any X window: it shows
// it where the program asks and follows the program's own moves. Under both, the star is where
// the user left it, follows a right drag by itself, and the close saves where it ends.
//
// The hand and the eye are the compositor's own (tests/support/seat.h): XTest's events stay
// inside the X server, where the compositor never sees them, and XWayland keeps no picture of
// the screen. Under any other manager these rows skip.

#include "seat.h"
#include "tform1.h"
#include "xkit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <functional>
#include <string>

using namespace std::chrono_literals;
using seat::clickWith;
using seat::seenAt;

namespace {

constexpr QSize windowSize{220, 193};
constexpr QPoint grab{31, 30}; // a point of the star, where the hand takes hold of it
constexpr QPoint corner{3, 3}; // a point of the star's window outside the star
constexpr std::uint32_t beneathPixel = 0x336699;
constexpr QPoint saved{300, 100};

bool underSway()
{
    return xkit::windowManager() == "sway";
}

// Whether sway holds a window of that title in its tree, and how: its node's type
// ("floating_con", "con") and whether it is full-screen, as "type fullscreen-mode"; empty when
// no node has that title.
QString swayHolds(const QString &title)
{
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-t", "get_tree", "-r"});
    if (!swaymsg.waitForFinished(10000))
        return {};
    std::function<QString(const QJsonObject &)> find = [&](const QJsonObject &node) {
        if (node["name"].toString() == title)
            return node["type"].toString() + " " + QString::number(node["fullscreen_mode"].toInt());
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node[children].toArray())
                if (QString found = find(child.toObject()); !found.isEmpty())
                    return found;
        return QString();
    };
    return find(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object());
}

// The rule a labwc user writes to keep the star on top, and labwc reads its configuration
// again.
bool keepTheStarOnTopUnderLabwc()
{
    const QString folder = qEnvironmentVariable("PERIKAM_TEST_LABWC_CONFIG");
    const pid_t labwc = qEnvironmentVariableIntValue("LABWC_PID");
    QFile rc(folder + "/rc.xml");
    if (folder.isEmpty() || labwc <= 0 || !rc.open(QIODevice::WriteOnly))
        return false;
    rc.write("<?xml version=\"1.0\"?>\n<labwc_config>\n<windowRules>\n"
             "  <windowRule identifier=\"perikam\" title=\"ペリカモ\">\n"
             "    <action name=\"ToggleAlwaysOnTop\"/>\n  </windowRule>\n"
             "</windowRules>\n</labwc_config>\n");
    rc.close();
    if (::kill(labwc, SIGHUP) != 0)
        return false;
    QTest::qWait(500);
    return true;
}

// Ends the star as a logout does, and gives its exit status.
int endStar(xkit::Perikam &star)
{
    ::kill(star.process.pid(), SIGTERM);
    return star.process.waitForExit(10s);
}

std::string text(QPoint p)
{
    return std::to_string(p.x()) + "," + std::to_string(p.y());
}

std::string text(const QColor &colour)
{
    return colour.name().toStdString();
}

// How the user's window lies under the star.
enum class Lying { Ordinary, Floating, FullScreen };

} // namespace

Q_DECLARE_METATYPE(Lying)

class TestX11Wlroots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const std::string manager = xkit::windowManager();
        if (manager != "sway" && manager != "labwc")
            QSKIP("these rows are for sway and labwc, with a pointer of the compositor's seat");
        if (!seat::available())
            QSKIP("needs the compositor's Wayland socket (PERIKAM_TEST_WAYLAND_SOCKET, set by "
                  "scripts/xserver.sh) for a pointer of its seat");
    }

    void theStarIsWhereItWasLeft_data()
    {
        QTest::addColumn<QPoint>("place");
        QTest::newRow("saved at 300,100") << QPoint(300, 100);
        QTest::newRow("saved near the bottom right") << QPoint(1001, 777);
        QTest::newRow("the form's first place") << QPoint(192, 107);
    }

    void theStarIsWhereItWasLeft()
    {
        QFETCH(QPoint, place);
        QVERIFY(seat::handAway());
        xkit::Perikam star(xkit::positionText(place));
        QVERIFY(star.appear(x));
        QVERIFY2(x.placedAt(star.window, place), text(x.rootPosition(star.window)).c_str());
        // Under sway no window of sway's: sway neither places it nor draws a border round it.
        QCOMPARE(x.overrideRedirect(star.window), underSway());
        if (underSway())
            QCOMPARE(swayHolds("ペリカモ"), QString());
        QCOMPARE(x.size(star.window), windowSize);
        QCOMPARE(x.boundingShape(star.window), TForm1::makeRgn());
        // Drawn where it is, with no frame of the compositor's: the photograph at the grab, the
        // desktop at the corner and just above the window.
        QVERIFY(xkit::waitFor([&] {
            const QColor photo = seenAt(place + grab);
            return photo.isValid() && photo != QColor(Qt::black) && photo != seenAt(place + corner);
        }));
        QCOMPARE(seenAt(place + QPoint(110, -4)), seenAt(place + corner));
        QCOMPARE(endStar(star), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(place));
    }

    void aRightDragFollowsThePointer_data()
    {
        QTest::addColumn<int>("pause");
        QTest::newRow("quick") << 10;
        QTest::newRow("slow") << 120;
    }

    // The grabbed point stays under the hand all the way, from the press.
    void aRightDragFollowsThePointer()
    {
        QFETCH(int, pause);
        const QPoint way{301, 207};
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        QVERIFY(x.placedAt(star.window, saved));
        const std::string wrong = seat::rightDrag(x, star.window, saved, grab, way, pause);
        QVERIFY2(wrong.empty(), wrong.c_str());
        // The drag has ended for the star too: a right click opens the menu, its corner at the
        // pointer.
        const QPoint menuAt = saved + way + grab + QPoint(2, 3);
        QVERIFY(clickWith(3, menuAt));
        xcb_window_t menu = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor([&] { return (menu = xkit::openMenu(x, star)) != XCB_WINDOW_NONE; }));
        QCOMPARE(x.rootPosition(menu), menuAt);
        // Its last item, by the hand: the star ends and keeps where the drag left it.
        QVERIFY(clickWith(1, x.rootPosition(menu) + QPoint(20, x.size(menu).height() - 8)));
        QCOMPARE(star.process.waitForExit(10s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(saved + way));
    }

    // A window the user has clicked lies under the star's window. sway draws every window no
    // manager holds above all its own, a full-screen one too. labwc 0.8 does not take an X
    // program's own ask to stay above: the clicked window comes over the star, unless the
    // user's window rule keeps the star on top; then labwc draws it above every other window,
    // a full-screen one too.
    void theStarStaysAboveTheOtherWindows_data()
    {
        QTest::addColumn<Lying>("lying");
        QTest::addColumn<bool>("rule");
        QTest::addColumn<bool>("above");
        if (underSway()) {
            QTest::newRow("tiled") << Lying::Ordinary << false << true;
            QTest::newRow("floating") << Lying::Floating << false << true;
            QTest::newRow("full-screen") << Lying::FullScreen << false << true;
        } else {
            QTest::newRow("labwc's defaults") << Lying::Ordinary << false << false;
            // From here on the rule stays in labwc's session.
            QTest::newRow("the user's rule") << Lying::Ordinary << true << true;
            QTest::newRow("the user's rule, full-screen") << Lying::FullScreen << true << true;
        }
    }

    void theStarStaysAboveTheOtherWindows()
    {
        QFETCH(Lying, lying);
        QFETCH(bool, rule);
        QFETCH(bool, above);
        if (rule)
            QVERIFY(keepTheStarOnTopUnderLabwc());
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        const xcb_window_t other
            = x.createWindow(QRect(200, 50, 600, 500), beneathPixel, "the user's work");
        xcb_map_window(x.connection(), other);
        x.sync();
        QVERIFY(xkit::waitFor([&] { return x.viewable(other); }));
        if (underSway())
            QVERIFY(xkit::waitFor([&] { return !swayHolds("the user's work").isEmpty(); }));
        // Clicked, as a user takes up their work: it has the focus and comes to the top.
        QVERIFY(clickWith(1, QPoint(700, 500)));
        if (lying == Lying::Floating)
            QCOMPARE(QProcess::execute("swaymsg",
                         {"[title=\"the user's work\"] floating enable, move position 200 50"}),
                0);
        if (lying == Lying::FullScreen) {
            x.askWindowManager(
                other, "_NET_WM_STATE", {1, x.atom("_NET_WM_STATE_FULLSCREEN"), 0, 1, 0});
            QVERIFY(xkit::waitFor([&] { return x.size(other) == QSize(1280, 1024); }));
        }
        QVERIFY(xkit::waitFor([&] { return seenAt(saved + corner) == QColor(beneathPixel); }));
        QTest::qWait(500);
        const QColor seen = seenAt(saved + grab);
        QVERIFY2((seen != QColor(beneathPixel)) == above, text(seen).c_str());
        QVERIFY(x.viewable(star.window));
        xcb_destroy_window(x.connection(), other);
        x.sync();
    }

    void aClickOnTheCornerOfItsWindow()
    {
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        const xcb_window_t beneath = x.createWindow(QRect(0, 0, 900, 700), beneathPixel, "beneath");
        xcb_map_window(x.connection(), beneath);
        x.sync();
        QVERIFY(xkit::waitFor([&] { return seenAt(saved + corner) == QColor(beneathPixel); }));
        x.pendingEvents();
        QVERIFY(clickWith(1, saved + corner));
        // Through the star, to the window the user sees there; the star hears nothing of it.
        QVERIFY(xkit::waitFor([&] { return x.pressedOn(beneath); }, 5s));
        QTest::qWait(500);
        const xcb_window_t balloon = star.balloon(x);
        QVERIFY(balloon == XCB_WINDOW_NONE || !x.viewable(balloon));
        xcb_destroy_window(x.connection(), beneath);
        x.sync();
    }

    void aClickShowsTheBalloonAtThePointer()
    {
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        QVERIFY(clickWith(1, saved + grab));
        xcb_window_t balloon = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor(
            [&] {
                balloon = star.balloon(x);
                return balloon != XCB_WINDOW_NONE && x.viewable(balloon);
            },
            3s));
        // Its tail's tip on the pointer, and drawn there once the hand has left it.
        QCOMPARE(x.rootPosition(balloon), saved + grab - QPoint(30, 30));
        QVERIFY(x.overrideRedirect(balloon));
        QVERIFY(seat::handAway());
        QColor seen;
        QVERIFY2(xkit::waitFor(
                     [&] { return (seen = seenAt(saved + grab)) == QColor(255, 255, 204); }, 3s),
            text(seen).c_str());
    }

    // sway minimizes no window: the star stays on the screen, where it was, and still answers.
    // labwc hides it, keeping it mapped in the X server; a taskbar's request brings it back
    // where it was, and it answers again.
    void minimizing()
    {
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        QVERIFY(seat::handAway());
        QColor photo;
        QVERIFY(xkit::waitFor(
            [&] { return (photo = seenAt(saved + grab)) != seenAt(saved + corner); }));
        QVERIFY(clickWith(3, saved + grab));
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) != XCB_WINDOW_NONE; }, 5s));
        QTest::qWait(300);
        QVERIFY(seat::handAway());
        x.type(xkit::keyN);
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) == XCB_WINDOW_NONE; }, 5s));
        if (underSway()) {
            QTest::qWait(1000);
            QVERIFY(!x.iconic(star.window));
        } else {
            QVERIFY(xkit::waitFor([&] { return x.iconic(star.window); }, 5s));
            QVERIFY(xkit::waitFor([&] { return seenAt(saved + grab) == seenAt(saved + corner); }));
            x.activate(star.window);
            QVERIFY(xkit::waitFor([&] { return !x.iconic(star.window); }, 5s));
        }
        QVERIFY(xkit::waitFor([&] { return seenAt(saved + grab) == photo; }, 5s));
        QVERIFY(x.viewable(star.window));
        QCOMPARE(x.rootPosition(star.window), saved);
        QVERIFY(clickWith(1, saved + grab));
        QVERIFY(xkit::waitFor([&] {
            const xcb_window_t balloon = star.balloon(x);
            return balloon != XCB_WINDOW_NONE && x.viewable(balloon);
        }));
    }

    // sway tiles it as any ordinary window, or floats it by the user's rule; labwc shows it as
    // any window.
    void theHelpWindowOpensFromTheMenu_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("held");
        if (underSway()) {
            QTest::newRow("sway's defaults: tiled") << QString() << QString("con");
            // Last: the rule stays in sway's session.
            QTest::newRow("floated by the user's rule")
                << QString("for_window [title=\"バージョン＆ヘルプ\"] floating enable")
                << QString("floating_con");
        } else {
            QTest::newRow("labwc's defaults") << QString() << QString();
        }
    }

    void theHelpWindowOpensFromTheMenu()
    {
        QFETCH(QString, rule);
        QFETCH(QString, held);
        if (!rule.isEmpty())
            QCOMPARE(QProcess::execute("swaymsg", {rule}), 0);
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        QVERIFY(clickWith(3, saved + grab));
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) != XCB_WINDOW_NONE; }, 5s));
        QTest::qWait(300); // a hand's time to read it
        x.type(xkit::keyV);
        xcb_window_t help = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor([&] {
            const auto windows = xkit::helpWindows(x, star);
            help = windows.size() == 1 ? windows.front() : xcb_window_t(XCB_WINDOW_NONE);
            return help != XCB_WINDOW_NONE && x.viewable(help);
        }));
        if (underSway())
            QCOMPARE(swayHolds(QString::fromStdString(xkit::helpTitle)).section(' ', 0, 0), held);
        else
            QVERIFY(!x.overrideRedirect(help));
        QCOMPARE(endStar(star), 0);
    }

private:
    xkit::Display x;
};

XKIT_EVERY_MANAGER_TEST_MAIN(TestX11Wlroots)
#include "test_x11_wlroots.moc"
