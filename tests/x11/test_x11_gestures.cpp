// The gestures on a real X server with a real window manager: the balloon after a click, the
// face after a long press, and a right drag.

#include "region.h"
#include "tform1.h"
#include "tform3.h"
#include "xkit.h"

#include <QtTest>

#include <optional>
#include <thread>

#include <xcb/xcb.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

constexpr QPoint starAt = xkit::Perikam::formAt;
constexpr QPoint centre = starAt + QPoint(31, 30);
const QColor cream(255, 255, 204);

bool near(const QColor &a, const QColor &b, int tolerance = 60)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
        + std::abs(a.blue() - b.blue())
        <= tolerance;
}

// How many pixels of the label's area are drawn near the colour: the text is antialiased.
int pixelsNear(const QImage &shot, const QColor &colour)
{
    int n = 0;
    for (int y = 5; y < 25; ++y)
        for (int x = 5; x < 105; ++x)
            n += near(shot.pixelColor(x, y), colour);
    return n;
}

// How many pixels of the label's area inside the balloon are drawn in ink, far from the
// balloon's cream, in whatever colour the day gives the reading: the text is antialiased, and
// how much of it is dark depends on the reading (a short "0:27" has less than "23:27").
int inkPixels(const QImage &shot)
{
    const QRegion balloon = TForm3::balloonRgn();
    int n = 0;
    for (int y = 5; y < 25; ++y)
        for (int x = 5; x < 105; ++x)
            n += balloon.contains(QPoint(x, y)) && !near(shot.pixelColor(x, y), cream);
    return n;
}

// When the server tells of the window's map or unmap: the time is the test's own within a few
// milliseconds, whatever the test did before.
std::optional<std::chrono::steady_clock::time_point> notified(
    xkit::Display &x, xcb_window_t window, std::uint8_t type)
{
    const bool seen = x.waitForEvent([&](xcb_generic_event_t *event) {
        return (event->response_type & 0x7f) == type
            && reinterpret_cast<xcb_map_notify_event_t *>(event)->window == window;
    });
    if (!seen)
        return std::nullopt;
    return std::chrono::steady_clock::now();
}

constexpr int handPace = 20; // ms between a hand's moves while the program is stopped

// A hand's moves on the pointer, each a moment after the last; the program may be busy.
struct Hand
{
    enum Kind { To, Down, Up, Rest } kind;
    QPoint at = {}; // from the start of the gesture, for To
    int ms = 0; // for Rest
};

// Stops the program for as long as it lives: the events meanwhile wait in its queue, as they
// do while it is busy painting or the machine is loaded.
class Busy
{
public:
    explicit Busy(pid_t pid) : mPid(pid) { ::kill(mPid, SIGSTOP); }
    ~Busy() { ::kill(mPid, SIGCONT); }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    pid_t mPid;
};

// A click the program sees only once the hand has let go and moved on: it is stopped meanwhile.
void clickWhileBusy(xkit::Display &x, pid_t pid, QPoint at, int button)
{
    Busy stopped(pid);
    x.moveTo(at);
    x.button(button, true);
    QTest::qSleep(handPace);
    x.button(button, false);
    QTest::qSleep(handPace);
    x.moveTo(at + QPoint(300, 200));
    QTest::qSleep(100);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Hand>)

class TestX11Gestures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        beneath = x.createBeneath();
        QVERIFY(beneath != XCB_WINDOW_NONE);
    }

    void aClickShowsTheBalloonAtTheCursorForFiveSeconds()
    {
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        // The balloon's window is made once the star is up, hidden: its mapping and unmapping
        // are timed as the server tells them.
        xcb_window_t balloon = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor([&] { return (balloon = star.balloon(x)) != XCB_WINDOW_NONE; }));
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(x.connection(), balloon, XCB_CW_EVENT_MASK, &structure);
        const QPoint at = centre + QPoint(4, 6);
        x.click(at);
        const auto mapped = notified(x, balloon, XCB_MAP_NOTIFY);
        QVERIFY(mapped);
        QVERIFY(x.viewable(balloon));
        QCOMPARE(x.rootPosition(balloon), at - QPoint(30, 30));
        QCOMPARE(x.boundingShape(balloon), TForm3::balloonRgn());
        // Not managed: it never takes the focus and never shows in a taskbar or pager.
        QVERIFY(x.overrideRedirect(balloon));
        QVERIFY(x.inputFocus() != balloon);

        if (xkit::screenPixelsReadable()) {
            const QRect area(at - QPoint(30, 30), QSize(120, 40));
            QImage shot;
            const auto readingDrawn = [&] { return inkPixels(shot) > 30; };
            // The balloon and its reading, as the screen shows them once painted: a busy
            // machine may show the cream a moment before the text.
            QVERIFY2(xkit::waitFor([&] {
                shot = x.screenshot(area);
                return shot.pixelColor(60, 21) == cream && readingDrawn();
            }),
                "the balloon shows, with the reading drawn");
            shot.save(QString::fromStdString(xkit::artefactPath("balloon.png")));
            QCOMPARE(shot.pixelColor(30, 30), cream); // the tail's tip, on the cursor
            QCOMPARE(shot.pixelColor(30, 21), cream); // over the star: the balloon is on top
            QCOMPARE(shot.pixelColor(2, 2), QColor(QRgb(xkit::beneathPixel))); // cut by its shape
            QCOMPARE(shot.pixelColor(115, 11), QColor(QRgb(xkit::beneathPixel)));
        }

        // Ten ticks of 500 ms from the click: the real timers run at their rate.
        const auto unmapped = notified(x, balloon, XCB_UNMAP_NOTIFY);
        QVERIFY(unmapped);
        const double shownFor = std::chrono::duration<double>(*unmapped - *mapped).count();
        qInfo("shown for %.3f s", shownFor);
        QVERIFY2(shownFor >= 4.8 && shownFor <= 5.6, qPrintable(QString::number(shownFor)));
        QVERIFY(!x.viewable(balloon));

        // Hidden, not destroyed: the next click shows the same window with the same shape.
        x.click(at);
        QVERIFY(xkit::waitFor([&] { return x.viewable(balloon); }));
        QCOMPARE(x.boundingShape(balloon), TForm3::balloonRgn());
    }

    void aLongPressHidesThePhotograph()
    {
        if (!xkit::screenPixelsReadable())
            QSKIP(xkit::noPixels);
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        QTest::qSleep(500); // the program's start-up work is done: the press is timed at once
        x.moveTo(centre);
        x.button(1, true);
        QTest::qSleep(800);
        x.button(1, false);
        const QRegion frame = platform::frameRegion(TForm1::makeRgn(), 1, 1);
        QImage shot;
        // The yellow flash ends about 200 ms after the release.
        QVERIFY(xkit::waitFor([&] {
            shot = x.screenshot(QRect(starAt, QSize(63, 61)));
            return shot.pixelColor(31, 30) == QColor(0, 255, 255);
        }));
        shot.save(QString::fromStdString(xkit::artefactPath("face.png")));
        for (const QRect &r : frame)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int xx = r.left(); xx <= r.right(); ++xx)
                    QCOMPARE(shot.pixelColor(xx, y), QColor(Qt::black));
        QVERIFY(star.balloon(x) == XCB_WINDOW_NONE || !x.viewable(star.balloon(x)));

        // Held again: the face turns yellow while the button is still down.
        QTest::qSleep(300);
        x.button(1, true);
        QVERIFY(xkit::waitFor(
            [&] {
                shot = x.screenshot(QRect(starAt, QSize(63, 61)));
                return shot.pixelColor(31, 30) == QColor(255, 255, 0);
            },
            3s));
        shot.save(QString::fromStdString(xkit::artefactPath("face-long-press.png")));
        x.button(1, false);
    }

    // The real timers, not only their logic: a press shorter than four ticks of 100 ms clicks,
    // a longer one toggles the photograph. The server holds the button exactly that long.
    void aPressIsTimedByTheRealClock_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("click");
        QTest::newRow("300 ms: a click") << 300 << true;
        QTest::newRow("550 ms: a long press") << 550 << false;
    }

    void aPressIsTimedByTheRealClock()
    {
        QFETCH(int, heldMs);
        QFETCH(bool, click);
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        QTest::qSleep(500); // the program's start-up work is done: the press is timed at once
        x.moveTo(centre);
        x.button(1, true);
        x.button(1, false, std::uint32_t(heldMs));
        const auto balloonShown = [&] {
            const xcb_window_t balloon = star.balloon(x);
            return balloon != XCB_WINDOW_NONE && x.viewable(balloon);
        };
        if (click) {
            QVERIFY(xkit::waitFor(balloonShown, 3s));
            return;
        }
        QTest::qSleep(1000);
        QVERIFY(!balloonShown());
        if (xkit::screenPixelsReadable()) // the photograph is hidden: a cyan face
            QVERIFY(xkit::waitFor([&] {
                return x.screenshot(QRect(starAt, QSize(63, 61))).pixelColor(31, 30)
                    == QColor(0, 255, 255);
            }));
    }

    // Under a compositing manager too: the balloon casts nothing on the face, and nothing of
    // the star's window is drawn outside the star.
    void theBalloonLeavesTheFaceAsItIs()
    {
        if (!xkit::screenPixelsReadable())
            QSKIP(xkit::noPixels);
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        QTest::qSleep(500);
        x.moveTo(centre);
        x.button(1, true);
        QTest::qSleep(800);
        x.button(1, false); // the photograph hides: a cyan face
        QTest::qSleep(400);
        x.click(centre); // the balloon's window now covers the lower right of the star
        QVERIFY(xkit::waitFor([&] {
            const xcb_window_t balloon = star.balloon(x);
            return balloon != XCB_WINDOW_NONE && x.viewable(balloon);
        }));
        QImage shot;
        QVERIFY(xkit::waitFor([&] {
            shot = x.screenshot(QRect(starAt, QSize(80, 80)));
            return shot.pixelColor(31, 45) == QColor(0, 255, 255);
        }));
        shot.save(QString::fromStdString(xkit::artefactPath("face-under-balloon.png")));
        const QRegion face = TForm1::makeRgn() - platform::frameRegion(TForm1::makeRgn(), 1, 1)
            - TForm3::balloonRgn().translated(centre - QPoint(30, 30) - starAt);
        for (const QRect &r : face)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int xx = r.left(); xx <= r.right(); ++xx)
                    QCOMPARE(shot.pixelColor(xx, y), QColor(0, 255, 255));
        for (const QPoint p : {QPoint(1, 58), QPoint(62, 58), QPoint(70, 70), QPoint(66, 40)})
            QCOMPARE(shot.pixelColor(p), QColor(QRgb(xkit::beneathPixel)));
    }

    void aRightDragMovesTheStarByThePointersMovement()
    {
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        x.moveTo(centre);
        x.button(3, true);
        // The star takes the cursor's position when it handles the press, so the hand moves
        // on only once the press has been seen, as a user's does.
        QTest::qSleep(100);
        for (int step = 1; step <= 10; ++step) {
            x.moveTo(centre + QPoint(12 * step, 8 * step));
            QTest::qSleep(10);
        }
        x.button(3, false);
        xkit::waitFor([&] { return x.rootPosition(star.window) == starAt + QPoint(120, 80); }, 3s);
        QCOMPARE(x.rootPosition(star.window), starAt + QPoint(120, 80));
        // Released: further pointer movement leaves it where it is.
        x.moveTo(centre + QPoint(300, 300));
        QTest::qSleep(100);
        QCOMPARE(x.rootPosition(star.window), starAt + QPoint(120, 80));
    }

    // However quick the hand or busy the program, a right drag moves the star by exactly the
    // pointer's way and opens no menu: each event counts where it happened.
    void aRightDragMovesTheStarByThePointersWayHoweverLateItIsHandled_data()
    {
        QTest::addColumn<std::vector<Hand>>("hand");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QPoint>("way");
        using H = Hand;
        const QPoint way(120, 80);
        std::vector<Hand> sixSteps = {{H::Down}};
        for (int step = 1; step <= 6; ++step)
            sixSteps.push_back({H::To, way * step / 6});
        sixSteps.push_back({H::Up});
        QTest::newRow("motion right after the press, in six steps") << sixSteps << false << way;
        QTest::newRow("six steps while the program is busy") << sixSteps << true << way;
        QTest::newRow("a flick: one jump right after the press")
            << std::vector<Hand>{{H::Down}, {H::To, way}, {H::Up}} << false << way;
        QTest::newRow("a flick while the program is busy")
            << std::vector<Hand>{{H::Down}, {H::To, way}, {H::Up}} << true << way;
        // The next gesture's first motion waits behind the release: Qt drops every motion of
        // the drag, and only the release says where the hand let go.
        QTest::newRow("busy, and the hand moves on after letting go") << std::vector<Hand>{
            {H::Down}, {H::To, way / 2}, {H::To, way}, {H::Up},
            {H::To, way + QPoint(150, 40)}} << true << way;
        // As xdotool does it: rest on the star, press, a pause, one jump, a pause, let go.
        QTest::newRow("press, a pause, one jump, a pause, release") << std::vector<Hand>{{H::Down},
            {H::Rest, {}, 300}, {H::To, QPoint(100, 100)}, {H::Rest, {}, 300}, {H::Up}}
                                                                    << false << QPoint(100, 100);
    }

    void aRightDragMovesTheStarByThePointersWayHoweverLateItIsHandled()
    {
        QFETCH(std::vector<Hand>, hand);
        QFETCH(bool, busy);
        QFETCH(QPoint, way);
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        x.moveTo(centre);
        QTest::qSleep(200); // the hand rests on the star
        {
            std::optional<Busy> stopped;
            if (busy)
                stopped.emplace(star.process.pid());
            for (const Hand &h : hand) {
                if (h.kind == Hand::To)
                    x.moveTo(centre + h.at);
                else if (h.kind == Hand::Rest)
                    QTest::qSleep(h.ms);
                else
                    x.button(3, h.kind == Hand::Down);
                // While the program is stopped the hand keeps a hand's pace: a window manager
                // that holds the pointer for a moment at a press (openbox does, to raise the
                // window) lets the X server report a release that comes meanwhile at the place
                // of a later motion.
                if (busy)
                    QTest::qSleep(handPace);
            }
            QTest::qSleep(busy ? 100 : 0);
        }
        const QPoint to = starAt + way;
        xkit::waitFor([&] { return x.rootPosition(star.window) == to; }, 3s);
        QCOMPARE(x.rootPosition(star.window), to);
        QTest::qSleep(300); // a menu would be up by now
        QCOMPARE(xkit::openMenu(x, star), XCB_WINDOW_NONE);
    }

    // The balloon's tail points at the click, though the hand has moved on before the program
    // got round to it.
    void aClickHandledLateShowsTheBalloonAtTheClick()
    {
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        const QPoint at = centre + QPoint(4, 6);
        clickWhileBusy(x, star.process.pid(), at, 1);
        xcb_window_t balloon = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor([&] {
            balloon = star.balloon(x);
            return balloon != XCB_WINDOW_NONE && x.viewable(balloon);
        }));
        QCOMPARE(x.rootPosition(balloon), at - QPoint(30, 30));
    }

    // A long press that the program handles only once the button is up, its timer behind the
    // hand, is still long: the photograph hides and no balloon shows.
    void aLongPressHandledLateStillHidesThePhotograph()
    {
        if (!xkit::screenPixelsReadable())
            QSKIP(xkit::noPixels);
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        QTest::qSleep(500);
        x.moveTo(centre);
        QTest::qSleep(handPace);
        {
            Busy stopped(star.process.pid());
            x.button(1, true);
            QTest::qSleep(600);
            x.button(1, false);
            QTest::qSleep(handPace);
        }
        QVERIFY(xkit::waitFor([&] {
            return x.screenshot(QRect(centre, QSize(1, 1))).pixelColor(0, 0) == QColor(0, 255, 255);
        }));
        QVERIFY(star.balloon(x) == XCB_WINDOW_NONE || !x.viewable(star.balloon(x)));
    }

    // A right click the program sees late still opens the menu, at the click.
    void aRightClickHandledLateOpensTheMenuAtTheClick()
    {
        xkit::Perikam star;
        QVERIFY(star.appear(x));
        clickWhileBusy(x, star.process.pid(), centre, 3);
        xcb_window_t menu = XCB_WINDOW_NONE;
        QVERIFY(
            xkit::waitFor([&] { return (menu = xkit::openMenu(x, star)) != XCB_WINDOW_NONE; }, 5s));
        QCOMPARE(x.rootPosition(menu), centre);
        x.type(xkit::keyEscape);
        QCOMPARE(x.rootPosition(star.window), starAt);
    }

    void theLabelIsDrawnInTheReadingsColour_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("a Saturday holiday: red") << "2000-01-01 12:00:00" << QColor(255, 0, 0);
        QTest::newRow("the second Saturday: green") << "2000-01-08 12:00:00" << QColor(0, 128, 0);
        QTest::newRow("the third Saturday: blue") << "2000-01-15 12:00:00" << QColor(0, 0, 255);
        QTest::newRow("a holiday in May, a Wednesday: red")
            << "2000-05-03 12:00:00" << QColor(255, 0, 0);
    }

    void theLabelIsDrawnInTheReadingsColour()
    {
        QFETCH(QString, moment);
        QFETCH(QColor, colour);
        if (!xkit::screenPixelsReadable())
            QSKIP(xkit::noPixels);
        if (std::string(PERIKAM_LIBFAKETIME).empty())
            QSKIP("libfaketime is not installed");
        // The wall clock is set; the monotonic clock, which drives the timers, stays real.
        const std::string asan = qEnvironmentVariable("ASAN_OPTIONS").toStdString();
        // Files keep their real times (NO_FAKE_STAT): with them faked, every font folder looks
        // changed to fontconfig, which scans them all again and, as root, rewrites the
        // system's font caches. The pointer's trace goes to the test's output, which shows
        // it when the test fails.
        const xkit::Child::Environment clock = {{"LD_PRELOAD", PERIKAM_LIBFAKETIME},
            {"FAKETIME", "@" + moment.toStdString()}, {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
            {"NO_FAKE_STAT", "1"}, {"PERIKAM_TRACE", "/dev/stderr"},
            {"ASAN_OPTIONS", asan + ":verify_asan_link_order=0"}};
        xkit::Perikam star(xkit::Perikam::formPlace, {}, clock);
        QVERIFY(star.appear(x));
        x.click(centre);
        const QRect area(centre - QPoint(30, 30), QSize(120, 40));
        QImage shot;
        const bool seen = xkit::waitFor([&] {
            shot = x.screenshot(area);
            return pixelsNear(shot, colour) > 15;
        });
        if (!seen) {
            shot.save(QString::fromStdString(xkit::artefactPath("reading-colour.png")));
            const xcb_window_t balloon = star.balloon(x);
            const QColor face = x.screenshot(QRect(centre, QSize(1, 1))).pixelColor(0, 0);
            const std::string what = "balloon "
                + std::string(balloon == XCB_WINDOW_NONE ? "none"
                        : x.viewable(balloon)            ? "shown"
                                                         : "hidden")
                + ", face " + face.name().toStdString() + ", near the colour "
                + std::to_string(pixelsNear(shot, colour)) + ", black "
                + std::to_string(pixelsNear(shot, Qt::black)) + " (reading-colour.png)";
            QFAIL(what.c_str());
        }
        QVERIFY(pixelsNear(shot, colour) > 5 * (pixelsNear(shot, Qt::black) + 1) / 10);
    }

private:
    xkit::Display x;
    xcb_window_t beneath = XCB_WINDOW_NONE;
};

XKIT_TEST_MAIN(TestX11Gestures)
#include "test_x11_gestures.moc"
