// The star under sway, through its XWayland. sway places every window it manages itself (a
// floating one at the middle of the screen) and puts it back wherever its program moves it; it
// leaves alone a window no manager holds, and there the star's window is one. So the star is
// where the user left it, follows a right drag by itself, and the close saves where it ends. The
// pointer is a device of sway's own seat (tests/support/wlpointer.cpp), as a user's hand is:
// XTest's events stay inside the X server, where sway never sees them. What the screen shows is
// read through sway (grim), as the user's eye sees it: XWayland keeps no picture of the screen.
// Under any other manager these rows skip.

#include "tform1.h"
#include "xkit.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr QSize windowSize{220, 193};
constexpr QPoint grab{31, 30}; // a point of the star, where the hand takes hold of it
constexpr QPoint corner{3, 3}; // a point of the star's window outside the star
constexpr std::uint32_t beneathPixel = 0x336699;

std::string at(QPoint p)
{
    return "at " + std::to_string(p.x()) + " " + std::to_string(p.y());
}

// The hand, as sway's seat sees it: one gesture, its steps as wlpointer takes them; running
// until the process it returns has ended.
std::unique_ptr<xkit::Child> startHand(const std::vector<std::string> &steps)
{
    std::vector<std::string> arguments{
        qEnvironmentVariable("PERIKAM_TEST_WAYLAND_SOCKET").toStdString()};
    arguments.insert(arguments.end(), steps.begin(), steps.end());
    return std::make_unique<xkit::Child>(PERIKAM_WLPOINTER, arguments);
}

bool hand(const std::vector<std::string> &steps)
{
    return startHand(steps)->waitForExit(20s) == 0;
}

// The hand comes to the point as a hand does, not in one jump: the first motion onto a window
// that no manager holds can reach its program from a wrong place, the hand's own before it.
bool clickWith(int button, QPoint p)
{
    return hand({at(p - QPoint(12, 8)), "wait 50", at(p - QPoint(6, 4)), "wait 50", at(p),
        "wait 200", "down " + std::to_string(button), "wait 50", "up " + std::to_string(button)});
}

// The screen's pixel as sway shows it.
QColor seenAt(QPoint p)
{
    QProcess grim;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WAYLAND_DISPLAY", qEnvironmentVariable("PERIKAM_TEST_WAYLAND_SOCKET"));
    grim.setProcessEnvironment(environment);
    grim.start("grim", {"-t", "ppm", "-g", QString("%1,%2 1x1").arg(p.x()).arg(p.y()), "-"});
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        return {};
    const QImage shot = QImage::fromData(grim.readAllStandardOutput(), "PPM");
    return shot.isNull() ? QColor() : shot.pixelColor(0, 0);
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

} // namespace

class TestX11Sway : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (xkit::windowManager() != "sway")
            QSKIP("these rows are for sway, which places every window it manages itself");
        if (qEnvironmentVariableIsEmpty("PERIKAM_TEST_WAYLAND_SOCKET"))
            QSKIP("needs sway's Wayland socket (PERIKAM_TEST_WAYLAND_SOCKET, set by "
                  "scripts/xserver.sh) for a pointer of its seat");
    }

    void theStarIsWhereItWasLeft_data()
    {
        QTest::addColumn<QPoint>("saved");
        QTest::newRow("saved at 300,100") << QPoint(300, 100);
        QTest::newRow("saved near the bottom right") << QPoint(1001, 777);
        QTest::newRow("the form's first place") << QPoint(192, 107);
    }

    void theStarIsWhereItWasLeft()
    {
        QFETCH(QPoint, saved);
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        QVERIFY2(x.placedAt(star.window, saved), text(x.rootPosition(star.window)).c_str());
        // No window of sway's: sway neither places it nor draws a border round it.
        QVERIFY(x.overrideRedirect(star.window));
        QCOMPARE(swayHolds("ペリカモ"), QString());
        QCOMPARE(x.size(star.window), windowSize);
        QCOMPARE(x.boundingShape(star.window), TForm1::makeRgn());
        // Drawn where it is: the photograph at the grab, sway's background at the corner.
        QVERIFY(xkit::waitFor([&] {
            const QColor photo = seenAt(saved + grab);
            return photo.isValid() && photo != QColor(Qt::black) && photo != seenAt(saved + corner);
        }));
        QCOMPARE(endStar(star), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(saved));
    }

    void aRightDragFollowsThePointer_data()
    {
        QTest::addColumn<int>("pause");
        QTest::newRow("quick") << 10;
        QTest::newRow("slow") << 120;
    }

    // The grabbed point stays under the hand all the way, from the press: at each rest of the
    // hand, where the pointer and the star both stand still, the star is where the grab puts it.
    void aRightDragFollowsThePointer()
    {
        QFETCH(int, pause);
        const QPoint from{300, 100}, way{301, 207};
        xkit::Perikam star(xkit::positionText(from));
        QVERIFY(star.appear(x));
        QVERIFY(x.placedAt(star.window, from));
        std::vector<std::string> steps{at(from + grab - QPoint(12, 8)), "wait 50",
            at(from + grab - QPoint(6, 4)), "wait 50", at(from + grab), "wait 200", "down 3",
            "wait 100"};
        const int count = 12;
        for (int step = 1; step <= count; ++step) {
            steps.push_back(at(from + grab + way * step / count));
            steps.push_back("wait " + std::to_string(step % 4 == 0 ? 400 : pause));
        }
        steps.push_back("up 3");
        auto drag = startHand(steps);
        int rests = 0;
        bool taken = false; // the hand has come to the star
        QPoint lastPointer, lastStar;
        std::string wrong;
        while (drag->running()) {
            auto pointer = xkit::own(xcb_query_pointer_reply(
                x.connection(), xcb_query_pointer(x.connection(), x.root()), nullptr));
            const QPoint starAt = x.rootPosition(star.window);
            const QPoint pointerAt = pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint();
            taken = taken || pointerAt == from + grab;
            if (taken && pointerAt == lastPointer && starAt == lastStar
                && pointerAt != from + grab) {
                if (starAt != pointerAt - grab && wrong.empty())
                    wrong = "the hand at " + text(pointerAt) + ", the star at " + text(starAt);
                ++rests;
            }
            lastPointer = pointerAt;
            lastStar = starAt;
            QTest::qWait(50);
        }
        QCOMPARE(drag->waitForExit(1s), 0);
        QVERIFY2(wrong.empty(), wrong.c_str());
        QVERIFY2(rests >= 3, "the hand's rests were seen");
        QVERIFY2(x.placedAt(star.window, from + way), text(x.rootPosition(star.window)).c_str());
        // The drag has ended for the star too: a right click opens the menu, its corner at the
        // pointer.
        const QPoint menuAt = from + way + grab + QPoint(2, 3);
        QVERIFY(clickWith(3, menuAt));
        xcb_window_t menu = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor([&] { return (menu = xkit::openMenu(x, star)) != XCB_WINDOW_NONE; }));
        QCOMPARE(x.rootPosition(menu), menuAt);
        // Its last item, by the hand: the star ends and keeps where the drag left it.
        const QPoint exit = x.rootPosition(menu) + QPoint(20, x.size(menu).height() - 8);
        QVERIFY(clickWith(1, exit));
        QCOMPARE(star.process.waitForExit(10s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(from + way));
    }

    // Above an ordinary window, tiled or floating, that lies where it is. A full-screen window
    // is one sway draws the star above too: it draws every window no manager holds above all
    // its own.
    void theStarStaysAboveTheOtherWindows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("tiled") << QString();
        QTest::newRow("floating") << QString("floating enable, move position 200 50");
        QTest::newRow("full-screen") << QString("fullscreen enable");
    }

    void theStarStaysAboveTheOtherWindows()
    {
        QFETCH(QString, how);
        const QPoint saved{300, 100};
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        const xcb_window_t other
            = x.createWindow(QRect(200, 50, 600, 500), beneathPixel, "the user's work");
        xcb_map_window(x.connection(), other);
        x.sync();
        QVERIFY(xkit::waitFor([&] { return !swayHolds("the user's work").isEmpty(); }));
        if (!how.isEmpty())
            QCOMPARE(QProcess::execute("swaymsg", {"[title=\"the user's work\"] " + how}), 0);
        // The user's window has the focus, and it lies under the corner of the star's window.
        QVERIFY(xkit::waitFor([&] { return seenAt(saved + corner) == QColor(beneathPixel); }));
        QVERIFY(seenAt(saved + grab) != QColor(beneathPixel));
        QVERIFY(x.viewable(star.window));
        xcb_destroy_window(x.connection(), other);
        x.sync();
    }

    void aClickOnTheCornerOfItsWindow()
    {
        const QPoint saved{300, 100};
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
        const QPoint saved{300, 100};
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
        // Its tail's tip on the pointer, and drawn there.
        QCOMPARE(x.rootPosition(balloon), saved + grab - QPoint(30, 30));
        QVERIFY(x.overrideRedirect(balloon));
        QVERIFY(xkit::waitFor([&] { return seenAt(saved + grab) == QColor(255, 255, 204); }, 3s));
    }

    // sway minimizes no window: the star stays on the screen, where it was, and still answers.
    void minimizingLeavesTheStarOnTheScreen()
    {
        const QPoint saved{300, 100};
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        QVERIFY(clickWith(3, saved + grab));
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) != XCB_WINDOW_NONE; }, 5s));
        QTest::qWait(300);
        x.type(xkit::keyN);
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) == XCB_WINDOW_NONE; }, 5s));
        QTest::qWait(1000);
        QVERIFY(x.viewable(star.window));
        QCOMPARE(x.rootPosition(star.window), saved);
        QVERIFY(clickWith(1, saved + grab));
        QVERIFY(xkit::waitFor([&] {
            const xcb_window_t balloon = star.balloon(x);
            return balloon != XCB_WINDOW_NONE && x.viewable(balloon);
        }));
    }

    void theHelpWindowOpensFromTheMenu_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("held");
        QTest::newRow("sway's defaults: tiled") << QString() << QString("con");
        // Last: the rule stays in sway's session.
        QTest::newRow("floated by the user's rule")
            << QString("for_window [title=\"バージョン＆ヘルプ\"] floating enable")
            << QString("floating_con");
    }

    void theHelpWindowOpensFromTheMenu()
    {
        QFETCH(QString, rule);
        QFETCH(QString, held);
        if (!rule.isEmpty())
            QCOMPARE(QProcess::execute("swaymsg", {rule}), 0);
        const QPoint saved{300, 100};
        xkit::Perikam star(xkit::positionText(saved));
        QVERIFY(star.appear(x));
        QVERIFY(clickWith(3, saved + grab));
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) != XCB_WINDOW_NONE; }, 5s));
        QTest::qWait(300); // a hand's time to read it
        x.type(xkit::keyV);
        QVERIFY(xkit::waitFor([&] {
            const auto help = xkit::helpWindows(x, star);
            return help.size() == 1 && x.viewable(help.front());
        }));
        QCOMPARE(swayHolds(QString::fromStdString(xkit::helpTitle)).section(' ', 0, 0), held);
    }

private:
    xkit::Display x;
};

XKIT_EVERY_MANAGER_TEST_MAIN(TestX11Sway)
#include "test_x11_sway.moc"
