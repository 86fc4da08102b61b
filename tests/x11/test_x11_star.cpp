// The star on a real X server with a real window manager: what a user sees when the program
// starts, where clicks go, and how it ends.

#include "jpegimage.h"
#include "resources.h"
#include "tform1.h"
#include "xkit.h"

#include <QtTest>

#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

constexpr QPoint formPosition = xkit::Perikam::formAt;
constexpr std::uint32_t altL = 0xffe9, f4 = 0xffc1;

using Star = xkit::Perikam;

} // namespace

class TestX11Star : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An application window under the star, with the focus, as the user's work would be.
        beneath = x.createBeneath();
        QVERIFY(beneath != XCB_WINDOW_NONE);
        x.activate(beneath);
        QVERIFY(xkit::waitFor([&] { return x.activeWindow() == beneath; }));
        x.pendingEvents();
    }

    void starAppearsBorderlessOnTopAndShaped()
    {
        Star star;
        QVERIFY(star.appear(x));
        QCOMPARE(x.clientsOf(star.process.pid()).size(), std::size_t(1)); // one taskbar entry
        QCOMPARE(x.text(star.window, "_NET_WM_NAME"), std::string("ペリカモ"));

        const auto motif = x.cardinals(star.window, "_MOTIF_WM_HINTS");
        QVERIFY(motif.size() >= 3);
        QVERIFY(motif[0] & 2); // the decorations field is given...
        QCOMPARE(motif[2], 0u); // ...and it asks for none
        QVERIFY(x.hasState(star.window, "_NET_WM_STATE_ABOVE"));
        QVERIFY(!x.hasState(star.window, "_NET_WM_STATE_SKIP_TASKBAR"));

        const auto icon = x.cardinals(star.window, "_NET_WM_ICON");
        QVERIFY(icon.size() >= 2 + 32 * 32);
        QCOMPARE(icon[0], 32u);
        QCOMPARE(icon[1], 32u);

        QVERIFY(x.placedAt(star.window, formPosition));
        QCOMPARE(x.boundingShape(star.window), TForm1::makeRgn());
        // The user keeps the focus where it was.
        QCOMPARE(x.activeWindow(), beneath);
    }

    void starShowsThePhotographAndWhatLiesBeneath()
    {
        if (!xkit::screenPixelsReadable())
            QSKIP(xkit::noPixels);
        Star star;
        QVERIFY(star.appear(x));
        const QImage photo = *platform::decodeJpeg(portraitJpeg());
        const QRect area(formPosition, QSize(70, 70));
        QImage shot;
        // Painted once the window is mapped; wait for the first frame.
        QVERIFY(xkit::waitFor([&] {
            shot = x.screenshot(area);
            return shot.pixelColor(31, 30) == photo.pixelColor(31, 30);
        }));
        shot.save(QString::fromStdString(xkit::artefactPath("star.png")));

        for (const QPoint p : {QPoint(31, 30), QPoint(31, 1), QPoint(1, 23), QPoint(11, 59)})
            QCOMPARE(shot.pixelColor(p), photo.pixelColor(p));
        for (const QPoint p :
            {QPoint(0, 0), QPoint(2, 2), QPoint(62, 60), QPoint(31, 56), QPoint(65, 30)})
            QCOMPARE(shot.pixelColor(p), QColor(QRgb(xkit::beneathPixel)));
    }

    void clicksOutsideTheStarReachTheWindowBeneath()
    {
        Star star;
        QVERIFY(star.appear(x));
        x.pendingEvents();
        x.click(formPosition + QPoint(2, 2));
        QVERIFY(xkit::waitFor([&] { return x.pressedOn(beneath); }, 3s));

        x.click(formPosition + QPoint(31, 30));
        QTest::qSleep(100); // no event is expected: give a wrongly routed one time to come
        QVERIFY(!x.pressedOn(beneath));
    }

    void anUntouchedStarSleeps()
    {
        // Left alone, the program waits for the X server and nothing else: no timer wakes it.
        Star star;
        QVERIFY(star.appear(x));
        QTest::qSleep(1000); // the work after the first paint is done
        const long before = xkit::sleepsOf(star.process.pid());
        QTest::qSleep(3000);
        const long wakeUps = xkit::sleepsOf(star.process.pid()) - before;
        QVERIFY2(wakeUps <= 2, qPrintable(QString("%1 wake-ups in 3 s").arg(wakeUps)));
    }

    void windowManagerCloseEndsTheProgram()
    {
        Star star;
        QVERIFY(star.appear(x));
        x.closeByWindowManager(star.window);
        QCOMPARE(star.process.waitForExit(5s), 0);
    }

    void altF4OnTheStarEndsTheProgram()
    {
        if (xkit::windowManager() == "i3")
            QSKIP("i3 binds no close key by default: its own is Mod+Shift+q");
        if (!xkit::screenPixelsReadable())
            QSKIP("on Wayland the close key is the compositor's, and XTest keys reach X clients "
                  "only");
        Star star;
        QVERIFY(star.appear(x));
        x.click(formPosition + QPoint(31, 30)); // the window manager focuses it on click
        QVERIFY(xkit::waitFor([&] { return x.activeWindow() == star.window; }));
        // Some managers bind their keys a while after they start (kwin_x11 through its global
        // shortcuts service); a user who pressed too early presses again, and so does the test.
        int status = -1;
        for (int press = 0; press < 6 && status == -1; ++press) {
            x.key(altL, true);
            x.key(f4, true);
            x.key(f4, false);
            x.key(altL, false);
            status = star.process.waitForExit(5s);
        }
        QCOMPARE(status, 0);
        x.activate(beneath);
    }

    void argumentsChangeNothing()
    {
        // Qt would read -geometry and -title from the command line; the program must not.
        // Nor does the session manager's client ID, without a session manager.
        Star star(Star::formPlace,
            {"-geometry", "+500+500", "-title", "other", "--help", "--sm-client-id", "1"});
        QVERIFY(star.appear(x));
        QVERIFY(x.placedAt(star.window, formPosition));
        QCOMPARE(x.text(star.window, "_NET_WM_NAME"), std::string("ペリカモ"));
    }

private:
    xkit::Display x;
    xcb_window_t beneath = XCB_WINDOW_NONE;
};

XKIT_TEST_MAIN(TestX11Star)
#include "test_x11_star.moc"
