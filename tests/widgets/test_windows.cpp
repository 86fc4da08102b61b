// The star and the balloon as widgets, on Qt's offscreen platform: what the star shows after it
// appears, with and without its photograph, and how the balloon is made.

#include "facecolours.h"
#include "jpegimage.h"
#include "region.h"
#include "resources.h"
#include "tform1.h"
#include "tform3.h"
#include "virtualclock.h"

#include <QLabel>
#include <QTemporaryDir>

#include <QtTest>
#include <memory>

namespace {

// The length counts the literal's closing zero: 4 bytes, 19 characters and 1. The space after the
// last escape also ends it; a hexadecimal digit there would be read as part of it.
const QByteArray corruptPhoto("\xFF\xD8\xFF\xE0 this is no picture", 24);

// The span only points into the array, which must outlive it and stay unchanged.
std::span<const unsigned char> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size())};
}

// The rectangles of a region do not overlap, so each pixel comes once. QRect's right and bottom
// are the last pixels inside, hence "<=".
QList<QPoint> pixelsOf(const QRegion &region)
{
    QList<QPoint> points;
    for (const QRect &r : region)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                points.append(QPoint(x, y));
    return points;
}

// The star without its one-pixel outline: the pixels that show the bare face when the photograph
// is hidden.
QRegion starInterior()
{
    const QRegion star = TForm1::makeRgn();
    return star - platform::frameRegion(star, 1, 1);
}

} // namespace

class TestWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    std::string positionFile() const { return folder.filePath("perikam.ini").toStdString(); }

    // A star on the screen, painted once.
    std::unique_ptr<TForm1> shownStar(
        platform::VirtualClock &clock, std::span<const unsigned char> photo = portraitJpeg())
    {
        auto star = std::make_unique<TForm1>(clock, photo, positionFile());
        star->show();
        // QVERIFY cannot be used here, since on failure it returns without a value. The warning
        // tells why the checks after it may fail.
        if (!QTest::qWaitForWindowExposed(star.get()))
            qWarning("the star was not exposed");
        return star;
    }

private slots:
    void starAppearsCyanWithItsPhotograph()
    {
        // Here and in the tests below the clock is declared before the star, so the star is
        // destroyed first and its clock outlives it.
        platform::VirtualClock clock;
        const auto owner = shownStar(clock);
        TForm1 &star = *owner;

        QCOMPARE(star.faceColour(), QColor(0, 255, 255));
        QVERIFY(star.photoVisible());
        QVERIFY(star.hasPhoto());
        QCOMPARE(star.mask(), TForm1::makeRgn());
        // The widget is larger than the star, whose shape is 63 by 61; the mask is what cuts it
        // down.
        QCOMPARE(star.size(), QSize(220, 193));
        QCOMPARE(star.windowTitle(), QStringLiteral("ペリカモ"));
        QVERIFY(star.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(star.windowFlags() & Qt::WindowStaysOnTopHint);

        const StarState &s = star.starState();
        QCOMPARE(s.starHandle, star.winId());
        QVERIFY(!s.pressHeld && !s.longPress && !s.balloonShown && !s.rightDragging);
        QVERIFY(s.photoShown);
        // One sum stands for three counters, none of which has begun to count.
        QCOMPARE(s.pressTicks + s.flashTicks + s.balloonTicks, 0);
    }

    void withThePhotographNoOutlineShows()
    {
        platform::VirtualClock clock;
        const auto owner = shownStar(clock);
        TForm1 &star = *owner;
        // grab draws the whole widget and ignores its mask, so only the pixels of the star's
        // region are compared.
        const QImage shown = star.grab().toImage();
        const QImage photo = *platform::decodeJpeg(portraitJpeg());
        // The region includes the outline, so a black line drawn over the photograph would fail
        // here. Equal coordinates on both sides also mean that the photograph is drawn from the
        // top-left corner at its own size.
        for (const QPoint &p : pixelsOf(TForm1::makeRgn()))
            if (shown.pixelColor(p) != photo.pixelColor(p))
                QFAIL(qPrintable(QString("not the photograph at %1,%2").arg(p.x()).arg(p.y())));
    }

    void withoutThePhotographTheFaceIsCyanAndOutlined()
    {
        platform::VirtualClock clock;
        const auto owner = shownStar(clock);
        TForm1 &star = *owner;
        star.setPhotoVisible(false);
        QVERIFY(!star.photoVisible());
        const QImage shown = star.grab().toImage();
        // Outline and interior together make up the whole star, so no pixel of it goes unchecked.
        for (const QPoint &p : pixelsOf(platform::frameRegion(TForm1::makeRgn(), 1, 1)))
            QCOMPARE(shown.pixelColor(p), QColor(Qt::black));
        for (const QPoint &p : pixelsOf(starInterior()))
            if (shown.pixelColor(p) != QColor(0, 255, 255))
                QFAIL(qPrintable(QString("not cyan at %1,%2").arg(p.x()).arg(p.y())));
    }

    void faceColourRepaints()
    {
        platform::VirtualClock clock;
        const auto owner = shownStar(clock);
        TForm1 &star = *owner;
        // The photograph covers the face, so it must be hidden before a colour can be seen.
        star.setPhotoVisible(false);
        star.setFace(FaceColour::Yellow);
        // (31, 30) is the middle of the 63 by 61 shape, well inside the outline.
        QCOMPARE(star.grab().toImage().pixelColor(31, 30), FaceColour::Yellow);
        star.setFace(FaceColour::Green);
        QCOMPARE(star.grab().toImage().pixelColor(31, 30), FaceColour::Green);
    }

    // Both the colour and the photograph are changed first, so the checks at the end can pass only
    // if showing the star puts them back.
    void showingAgainResetsTheFace()
    {
        platform::VirtualClock clock;
        const auto owner = shownStar(clock);
        TForm1 &star = *owner;
        star.setPhotoVisible(false);
        star.setFace(FaceColour::Yellow);
        star.hide();
        star.show();
        QCOMPARE(star.faceColour(), QColor(0, 255, 255));
        QVERIFY(star.photoVisible());
    }

    // The constructor takes bytes that cannot be decoded without failing; the star then looks as
    // it does with its photograph hidden. (31, 0) is the tip of the upper point and belongs to the
    // outline.
    void aCorruptPhotographLeavesTheFace()
    {
        platform::VirtualClock clock;
        const auto owner = shownStar(clock, bytesOf(corruptPhoto));
        TForm1 &star = *owner;
        QVERIFY(!star.hasPhoto());
        const QImage shown = star.grab().toImage();
        QCOMPARE(shown.pixelColor(31, 30), QColor(0, 255, 255));
        QCOMPARE(shown.pixelColor(31, 0), QColor(Qt::black));
    }

    void balloonIsMadeHiddenWithItsShapeAndLabel()
    {
        TForm3 balloon;
        QVERIFY(!balloon.isVisible());
        QCOMPARE(balloon.mask(), TForm3::balloonRgn());
        QCOMPARE(balloon.size(), QSize(499, 330));
        QCOMPARE(balloon.windowType(), Qt::ToolTip);
        QCOMPARE(balloon.palette().color(QPalette::Window), QColor(255, 255, 204));
        QCOMPARE(balloon.label()->geometry(), QRect(5, 5, 204, 20));
        QVERIFY(balloon.label()->text().isEmpty());
        QCOMPARE(balloon.label()->font().pixelSize(), 12);
    }
};

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
