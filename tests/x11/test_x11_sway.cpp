// The star under sway, through its XWayland: sway places every X window itself (a floating one
// at the middle of the screen) and puts a window back wherever its program moves it, so the
// star is where sway put it, the user moves it by a right drag that sway carries out, and a
// place the user never chose is not written over the one in the file. The pointer is a device
// of sway's own seat (tests/support/wlpointer.cpp), as a user's hand is: XTest's events stay
// inside the X server, where sway never sees them. Under any other manager these rows skip.

#include "tform1.h"
#include "xkit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <functional>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr QSize screen{1280, 1024};
constexpr QSize windowSize{220, 193};
// sway's place for a floating window: the middle of the output, rounded down.
constexpr QPoint middle{
    (screen.width() - windowSize.width()) / 2, (screen.height() - windowSize.height()) / 2};
constexpr QPoint grab{31, 30}; // a point of the star, where the hand takes hold of it

// The hand, as sway's seat sees it: one gesture, its steps as wlpointer takes them.
bool hand(const std::vector<std::string> &steps)
{
    std::vector<std::string> arguments{
        qEnvironmentVariable("PERIKAM_TEST_WAYLAND_SOCKET").toStdString()};
    arguments.insert(arguments.end(), steps.begin(), steps.end());
    xkit::Child pointer(PERIKAM_WLPOINTER, arguments);
    return pointer.waitForExit(20s) == 0;
}

std::string at(QPoint p)
{
    return "at " + std::to_string(p.x()) + " " + std::to_string(p.y());
}

// A right drag as a user makes it: the hand rests, presses, twitches by the first step, and
// moves on in ten steps to the end and lets go.
bool rightDrag(QPoint from, QPoint first, QPoint by)
{
    std::vector<std::string> steps{
        at(from), "wait 200", "down 3", "wait 100", at(from + first), "wait 200"};
    for (int step = 1; step <= 10; ++step) {
        steps.push_back(at(from + by * step / 10));
        steps.push_back("wait 20");
    }
    steps.insert(steps.end(), {"wait 100", "up 3"});
    return hand(steps);
}

bool clickWith(int button, QPoint p)
{
    return hand({at(p), "wait 200", "down " + std::to_string(button), "wait 50",
        "up " + std::to_string(button)});
}

// How sway holds the window of that title: its node's type ("floating_con" for a floating
// window, "con" for a tiled one) and border ("csd" where sway draws none), as "type border";
// empty when its tree has no such window.
QString swayHolds(const QString &title)
{
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-t", "get_tree", "-r"});
    if (!swaymsg.waitForFinished(10000))
        return {};
    std::function<QString(const QJsonObject &)> find = [&](const QJsonObject &node) {
        if (node["name"].toString() == title)
            return node["type"].toString() + " " + node["border"].toString();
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

} // namespace

class TestX11Sway : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (xkit::windowManager() != "sway")
            QSKIP("these rows are for sway, which places every window itself");
        if (qEnvironmentVariableIsEmpty("PERIKAM_TEST_WAYLAND_SOCKET"))
            QSKIP("needs sway's Wayland socket (PERIKAM_TEST_WAYLAND_SOCKET, set by "
                  "scripts/xserver.sh) for a pointer of its seat");
    }

    void theStarFloatsAtTheMiddleAndTheFileKeepsItsPlace_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("saved at 300,100") << QString::fromStdString(xkit::positionText({300, 100}));
        QTest::newRow("saved partly off the screen")
            << QString::fromStdString(xkit::positionText({1200, -50}));
        QTest::newRow("the form's first place") << QString(xkit::Perikam::formPlace);
    }

    void theStarFloatsAtTheMiddleAndTheFileKeepsItsPlace()
    {
        QFETCH(QString, file);
        xkit::Perikam star(file.toStdString());
        QVERIFY(star.appear(x));
        QVERIFY(x.placedAt(star.window, middle));
        // Floating, and no border of sway's: "csd", the window draws its own (the star asks for
        // no decoration).
        QCOMPARE(swayHolds("ペリカモ"), QString("floating_con csd"));
        QCOMPARE(x.size(star.window), windowSize);
        QCOMPARE(x.boundingShape(star.window), TForm1::makeRgn());
        QCOMPARE(endStar(star), 0);
        // The place sway chose is nobody's choice: the user's saved one stays.
        QCOMPARE(star.readPositionFile(), file.toStdString());
    }

    void aRightDragMovesTheStarAndIsSaved()
    {
        xkit::Perikam star(xkit::positionText({300, 100}));
        QVERIFY(star.appear(x));
        QVERIFY(x.placedAt(star.window, middle));
        // sway takes the drag over at the first motion the star hears of, and moves it from
        // there: the star follows the rest of the way.
        const QPoint first{2, 1}, way{200, 100};
        QVERIFY(rightDrag(middle + grab, first, way));
        const QPoint moved = middle + way - first;
        QVERIFY2(x.placedAt(star.window, moved),
            qPrintable(QString("at %1,%2")
                           .arg(x.rootPosition(star.window).x())
                           .arg(x.rootPosition(star.window).y())));
        // The drag has ended for the star too: a right click opens the menu.
        QVERIFY(clickWith(3, moved + grab));
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) != XCB_WINDOW_NONE; }, 5s));
        x.type(xkit::keyEscape);
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) == XCB_WINDOW_NONE; }, 5s));
        QCOMPARE(endStar(star), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(moved));
    }

    void aClickShowsTheBalloonAtThePointer()
    {
        xkit::Perikam star(xkit::positionText({300, 100}));
        QVERIFY(star.appear(x));
        QVERIFY(clickWith(1, middle + grab));
        xcb_window_t balloon = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor(
            [&] {
                balloon = star.balloon(x);
                return balloon != XCB_WINDOW_NONE && x.viewable(balloon);
            },
            3s));
        // Its tail's tip on the pointer as the X server has it (sway keeps its windows on half
        // pixels, which the server rounds), as anywhere: sway leaves a window that no manager
        // places where its program puts it.
        const auto pointer = xkit::own(xcb_query_pointer_reply(
            x.connection(), xcb_query_pointer(x.connection(), x.root()), nullptr));
        QVERIFY(pointer);
        QCOMPARE(
            x.rootPosition(balloon), QPoint(pointer->root_x, pointer->root_y) - QPoint(30, 30));
        QVERIFY(x.overrideRedirect(balloon));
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
        xkit::Perikam star(xkit::positionText({300, 100}));
        QVERIFY(star.appear(x));
        QVERIFY(clickWith(3, middle + grab));
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) != XCB_WINDOW_NONE; }, 5s));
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
