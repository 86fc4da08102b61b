// The star on a HiDPI desktop: the desktop's settings manager tells every program the font
// resolution (Xft/DPI, as GNOME's settings daemon and KDE serve it), and every Qt program takes
// dpi / 96 screen pixels for each of its own. So does the star: its window, its shape and its
// outline, the photograph, the balloon, the menu and the help window, each drawn at the screen's
// resolution. What the user places stays in screen pixels: the saved place, the drag, the balloon's
// tip on the pointer, the menu's corner at it, a click through the star's corner.

#include "jpegimage.h"
#include "region.h"
#include "resources.h"
#include "tform1.h"
#include "tform3.h"
#include "xkit.h"

#include <QtTest>

#include <cmath>
#include <string>

#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

using xkit::text;

// Odd, so that a scale of 2 cannot name it in the star's units.
constexpr QPoint saved{101, 51};
constexpr QPoint by{61, 43};
const QColor cream(255, 255, 204);

std::string text(QSize s)
{
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

// A window's size in screen pixels, drawn at the scale from its size in units.
bool sizedAt(QSize pixels, QSize units, qreal scale)
{
    return std::abs(pixels.width() - units.width() * scale) <= 1
        && std::abs(pixels.height() - units.height() * scale) <= 1;
}

// Whether every edge of the region lies on the grid of a region magnified by two: each run and
// each band starting and ending at an even pixel.
bool onEvenGrid(const QRegion &region)
{
    for (const QRect &r : region)
        if (r.x() % 2 || r.y() % 2 || r.width() % 2 || r.height() % 2)
            return false;
    return true;
}

bool near(QColor a, QColor b, int by)
{
    return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by
        && std::abs(a.blue() - b.blue()) <= by;
}

} // namespace

class TestX11DesktopScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An application window under the star, as the user's work would be.
        beneath = x.createBeneath();
        QVERIFY(beneath != XCB_WINDOW_NONE);
    }

    void theStarTakesTheDesktopsScale_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("scaling"); // QT_ENABLE_HIGHDPI_SCALING, when set
        QTest::addColumn<qreal>("scale");
        QTest::newRow("96 dpi") << 96 << QString() << 1.0;
        QTest::newRow("144 dpi") << 144 << QString() << 1.5;
        QTest::newRow("192 dpi") << 192 << QString() << 2.0;
        // The user's own choice still holds: the star as on a 96-dpi desktop.
        QTest::newRow("192 dpi, QT_ENABLE_HIGHDPI_SCALING=0") << 192 << QString("0") << 1.0;
    }

    void theStarTakesTheDesktopsScale()
    {
        QFETCH(int, dpi);
        QFETCH(QString, scaling);
        QFETCH(qreal, scale);
        xkit::SettingsManager settings(x, dpi);
        if (!settings.ok())
            QSKIP("needs xsettingsd (Debian package xsettingsd), alone on the screen");
        xkit::Child::Environment environment;
        if (!scaling.isEmpty())
            environment.emplace_back("QT_ENABLE_HIGHDPI_SCALING", scaling.toStdString());

        xkit::Perikam star(xkit::positionText(saved), {}, environment);
        QVERIFY(star.appear(x));
        QVERIFY2(
            x.placedAt(star.window, saved), ("at " + text(x.rootPosition(star.window))).c_str());
        QVERIFY2(sizedAt(x.size(star.window), QSize(220, 193), scale),
            ("the star's window " + text(x.size(star.window))).c_str());

        // The shape at the screen's resolution, covering what the star's 63 by 61 units do.
        const QRegion shape = x.boundingShape(star.window);
        QCOMPARE(shape, TForm1::makeRgn(scale));
        QCOMPARE(shape.boundingRect(), QRect(0, 0, int(63 * scale), int(61 * scale)));
        if (scale == 2)
            QVERIFY2(!onEvenGrid(shape), "the star's edges are steps of two pixels");
        const QPoint middle = saved + shape.boundingRect().center();

        if (xkit::screenPixelsReadable()) {
            // The photograph, smoothly scaled to the star's size.
            const QImage photo = platform::decodeJpeg(portraitJpeg())
                                     ->scaled(QSize(63, 70) * scale, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
            const QRect area(saved, shape.boundingRect().size());
            QImage shot;
            const QPoint inner = shape.boundingRect().center();
            QVERIFY(xkit::waitFor([&] {
                shot = x.screenshot(area);
                return near(shot.pixelColor(inner), photo.pixelColor(inner), 4);
            }));
            shot.save(QString::fromStdString(xkit::artefactPath(
                "star-" + std::to_string(dpi) + (scaling.isEmpty() ? "" : "-unscaled") + ".png")));
            for (const QPoint p :
                {inner + QPoint(-9, -7), inner + QPoint(8, 11), QPoint(int(31 * scale), 3)})
                QVERIFY2(near(shot.pixelColor(p), photo.pixelColor(p), 4),
                    ("the photograph at " + text(p)).c_str());
        }

        // A click through the star's transparent corner reaches the window beneath.
        x.pendingEvents();
        x.click(saved + QPoint(2, 2));
        QVERIFY2(xkit::waitFor([&] { return x.pressedOn(beneath); }, 3s), "clicked through");

        // A click: the balloon at the scale, its tail's tip on the pointer.
        x.click(middle);
        xcb_window_t balloon = XCB_WINDOW_NONE;
        QVERIFY(xkit::waitFor([&] {
            balloon = star.balloon(x);
            return balloon != XCB_WINDOW_NONE && x.viewable(balloon);
        }));
        QVERIFY2(sizedAt(x.size(balloon), QSize(499, 330), scale),
            ("the balloon's window " + text(x.size(balloon))).c_str());
        const QRegion balloonShape = x.boundingShape(balloon);
        QCOMPARE(balloonShape, TForm3::balloonRgn(scale));
        QVERIFY(xkit::waitFor(
            [&] {
                const QRegion drawn = balloonShape.translated(x.rootPosition(balloon));
                return xkit::tipOn(drawn, middle, scale);
            },
            2s));
        if (xkit::screenPixelsReadable())
            QVERIFY(xkit::waitFor([&] {
                return x.screenshot(QRect(middle, QSize(1, 1))).pixelColor(0, 0) == cream;
            }));

        // The menu, its corner at the pointer.
        const QPoint menuAt = middle + QPoint(3, 5);
        QVERIFY(xkit::rightClick(x, star, menuAt));
        QVERIFY(
            xkit::waitFor([&] { return x.rootPosition(xkit::openMenu(x, star)) == menuAt; }, 2s));
        x.type(xkit::keyEscape);
        QVERIFY(xkit::waitFor([&] { return xkit::openMenu(x, star) == XCB_WINDOW_NONE; }));

        // The help window from the menu, at the scale; closed again before the drag.
        QVERIFY(xkit::rightClick(x, star, menuAt));
        x.type(xkit::keyV);
        QVERIFY(xkit::waitFor([&] { return xkit::helpWindows(x, star).size() == 1; }));
        const xcb_window_t help = xkit::helpWindows(x, star).front();
        // A manager may fit a window taller than its screen's work area into it (mutter on a
        // screen of 768 pixels): its height is then the work area's.
        const QSize helpSize = x.size(help);
        const int screenHeight = x.screen()->height_in_pixels;
        const bool fitted = 391 * scale > screenHeight - 100
            && helpSize.height() >= screenHeight - 100 && helpSize.height() <= screenHeight;
        QVERIFY2(sizedAt(helpSize, QSize(381, 391), scale)
                || (std::abs(helpSize.width() - 381 * scale) <= 1 && fitted),
            ("the help window " + text(helpSize) + " on a screen " + std::to_string(screenHeight)
                + " high")
                .c_str());
        x.closeByWindowManager(help);
        QVERIFY(xkit::waitFor([&] { return !x.viewable(help); }));

        // A right drag: the grabbed point stays under the pointer, pixel for pixel. Grabbed
        // further from the menu's press than a double-click's reach, which starts no drag.
        const QPoint grab = saved + QPoint(int(25 * scale), int(40 * scale));
        QVERIFY(xkit::dragFollowsThePointer(x, star, saved, grab, by));

        if (xkit::screenPixelsReadable()) {
            // A long press hides the photograph: the outline, a unit wide, along the shape. Once
            // the balloon has gone, which may cover the star's top.
            QVERIFY(xkit::waitFor([&] { return !x.viewable(balloon); }, 7s));
            x.moveTo(saved + by + shape.boundingRect().center());
            x.button(1, true);
            QTest::qSleep(800);
            x.button(1, false);
            const int width = std::max(1, qRound(scale));
            const QRegion frame = platform::frameRegion(shape, width, width);
            QImage shot;
            QVERIFY(xkit::waitFor([&] {
                shot = x.screenshot(QRect(saved + by, shape.boundingRect().size()));
                return shot.pixelColor(shape.boundingRect().center()) == QColor(0, 255, 255);
            }));
            for (const QRect &r : frame)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int xx = r.left(); xx <= r.right(); ++xx)
                        QVERIFY2(shot.pixelColor(xx, y) == QColor(Qt::black),
                            ("the outline at " + text(QPoint(xx, y))).c_str());
            for (const QRect &r : shape - frame)
                QCOMPARE(shot.pixelColor(r.topLeft()), QColor(0, 255, 255));
        }

        x.closeByWindowManager(star.window);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), xkit::positionText(saved + by));
    }

private:
    xkit::Display x;
    xcb_window_t beneath = XCB_WINDOW_NONE;
};

XKIT_TEST_MAIN(TestX11DesktopScale)
#include "test_x11_desktopscale.moc"
