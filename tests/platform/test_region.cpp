// Regions: polygons with whole pixels, ellipses, and the one-pixel frame inside an edge.

#include "region.h"
#include "tform1.h"
#include "tform3.h"

#include <QPainter>
#include <QtTest>

#include <numeric>
#include <vector>

using platform::FillRule;

namespace {

// Pick's theorem: a simple polygon with integer vertices covers area + boundary / 2 + 1
// lattice points, counting those on its edges. Independent of how the region is built.
qint64 latticePointsOf(const std::vector<QPoint> &polygon)
{
    // The shoelace sum gives twice the signed area, kept doubled so that no half is lost to
    // integer division. Its sign follows the direction of drawing and is dropped at the end.
    qint64 twiceArea = 0;
    qint64 boundary = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QPoint a = polygon[i];
        const QPoint b = polygon[(i + 1) % polygon.size()];
        twiceArea += qint64(a.x()) * b.y() - qint64(b.x()) * a.y();
        // The gcd of the two extents is the number of lattice steps along the edge, so one end is
        // counted and the other is left to the next edge: no vertex counts twice.
        boundary += std::gcd(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    }
    // For the square from 0,0 to 9,9 twiceArea is 162 and boundary 36: 198 / 2 + 1 = 100 pixels.
    // The theorem holds for simple polygons, so a self-crossing one must not be passed in.
    return (std::abs(twiceArea) + boundary) / 2 + 1;
}

// A QRegion iterates over rectangles that do not overlap, so their areas add up without counting a
// pixel twice.
qint64 pixelCount(const QRegion &region)
{
    qint64 n = 0;
    for (const QRect &r : region)
        n += qint64(r.width()) * r.height();
    return n;
}

// The corners alternate between outer points and inner notches, starting at the top point. They
// are the expected outline of TForm1::makeRgn(): if that shape changes, this list and the bounds
// below must follow.
const std::vector<QPoint> star = {{31, 0}, {18, 17}, {0, 23}, {13, 42}, {10, 60}, {31, 51},
    {52, 60}, {51, 42}, {62, 23}, {44, 17}};

} // namespace

// Qt Test runs a slot ending in _data first, then the slot of the same name once for each row it
// added.
class TestRegion : public QObject
{
    Q_OBJECT

private slots:
    void starCoversExactlyItsPixels()
    {
        const QRegion region = TForm1::makeRgn();
        // Corner coordinates run from 0 to 62 across and 0 to 60 down, both ends included, hence
        // 63 by 61.
        QCOMPARE(region.boundingRect(), QRect(0, 0, 63, 61));
        // For the star twiceArea comes to -3932 and boundary to 26, so 1980 pixels are expected.
        QCOMPARE(pixelCount(region), latticePointsOf(star));
        for (const QPoint &corner : star)
            QVERIFY2(region.contains(corner), "every corner's own pixel is part of the star");
        QVERIFY(!region.contains(QPoint(0, 0)));
        QVERIFY(!region.contains(QPoint(2, 2)));
        QVERIFY(region.contains(QPoint(31, 30)));
        // Between the two lower points the star is cut in.
        QVERIFY(!region.contains(QPoint(31, 55)));
        // The notch between the lower points has its corner at 31,51: that pixel belongs to the
        // star and the one right below it does not.
        QVERIFY(!region.contains(QPoint(31, 52)));
        QVERIFY(region.contains(QPoint(31, 51)));
    }

    void polygonCases_data()
    {
        QTest::addColumn<std::vector<QPoint>>("polygon");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QRect>("bounds");
        // A count of pixels, or a code where Pick's theorem cannot give one: -1 expects the centre
        // filled, -2 expects it empty.
        QTest::addColumn<qint64>("pixels");

        const int winding = int(FillRule::Winding);
        const int alternate = int(FillRule::Alternate);
        // Vertices 0 and 9 span ten pixels a side. A fill that left out the right and bottom edges
        // would give 81.
        QTest::newRow("square: both edges' pixels belong")
            << std::vector<QPoint>{{0, 0}, {9, 0}, {9, 9}, {0, 9}} << winding << QRect(0, 0, 10, 10)
            << qint64(100);
        QTest::newRow("counter-clockwise square: the same")
            << std::vector<QPoint>{{0, 9}, {9, 9}, {9, 0}, {0, 0}} << winding << QRect(0, 0, 10, 10)
            << qint64(100);
        QTest::newRow("negative coordinates")
            << std::vector<QPoint>{{-5, -5}, {4, -5}, {4, 4}, {-5, 4}} << winding
            << QRect(-5, -5, 10, 10) << qint64(100);
        QTest::newRow("a single point is one pixel")
            << std::vector<QPoint>{{3, 4}} << winding << QRect(3, 4, 1, 1) << qint64(1);
        // The outline runs to 5,5 and back and encloses no area, yet the six pixels on it belong
        // to the region.
        QTest::newRow("a diagonal line is its pixels")
            << std::vector<QPoint>{{0, 0}, {5, 5}} << winding << QRect(0, 0, 6, 6) << qint64(6);
        // Twice the area is 500 and the boundary 40, which makes 271 pixels.
        QTest::newRow("balloon tail triangle")
            << std::vector<QPoint>{{30, 30}, {35, 10}, {60, 10}} << winding << QRect(30, 10, 31, 21)
            << latticePointsOf({{30, 30}, {35, 10}, {60, 10}});
        // A pentagram drawn in one stroke crosses itself: its centre is wound twice.
        const std::vector<QPoint> pentagram = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
        QTest::newRow("pentagram, winding: the centre is filled")
            << pentagram << winding << QRect(0, 0, 41, 39) << qint64(-1);
        QTest::newRow("pentagram, alternate: the centre is empty")
            << pentagram << alternate << QRect(0, 0, 41, 39) << qint64(-2);
    }

    void polygonCases()
    {
        QFETCH(std::vector<QPoint>, polygon);
        QFETCH(int, rule);
        QFETCH(QRect, bounds);
        QFETCH(qint64, pixels);

        const QRegion region = platform::createPolygonRgn(polygon, FillRule(rule));
        QCOMPARE(region.boundingRect(), bounds);
        // Both pentagram rows probe 20,20, inside the inner pentagon. The alternate row also
        // probes 20,3 in the top arm, which is wound once, so an empty region cannot pass.
        if (pixels == -1)
            QVERIFY(region.contains(QPoint(20, 20)));
        else if (pixels == -2)
            QVERIFY(!region.contains(QPoint(20, 20)) && region.contains(QPoint(20, 3)));
        else
            QCOMPARE(pixelCount(region), pixels);
    }

    void emptyPolygonIsEmpty()
    {
        QVERIFY(platform::createPolygonRgn({}, FillRule::Winding).isEmpty());
    }

    void regionIsInQRegionsOwnForm()
    {
        // Built band by band, it must equal the same pixels united one by one.
        const QRegion region = TForm1::makeRgn();
        // QRegion's == compares the lists of rectangles. The right pixels cut into other bands
        // would pass the count above but fail here, so bands have to be merged as QRegion merges
        // them.
        QRegion united;
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 63; ++x)
                if (region.contains(QPoint(x, y)))
                    united += QRect(x, y, 1, 1);
        QCOMPARE(region, united);
    }

    void ellipseIsInscribed()
    {
        const QRegion e = platform::createEllipticRgn(QRect(0, 0, 110, 23));
        QCOMPARE(e.boundingRect(), QRect(0, 0, 110, 23));
        // The middle of the top row and the middle of the left column, row 11 of 0 to 22, touch
        // the rectangle; its corners stay outside.
        QVERIFY(e.contains(QPoint(55, 0)) && e.contains(QPoint(0, 11)));
        QVERIFY(!e.contains(QPoint(0, 0)) && !e.contains(QPoint(109, 22)));
    }

    void balloonShapeHasItsTipOnTheCursorPixel()
    {
        const QRegion balloon = TForm3::balloonRgn();
        QCOMPARE(balloon.boundingRect(), QRect(0, 0, 110, 31));
        QVERIFY(balloon.contains(QPoint(30, 30)));
        // Row 30 is the balloon's last, and with both neighbours out the tip is a single pixel
        // wide.
        QVERIFY(!balloon.contains(QPoint(31, 30)) && !balloon.contains(QPoint(29, 30)));
        QVERIFY(!balloon.contains(QPoint(120, 10)));
    }

    void frameIsOnePixelInsideTheEdge_data()
    {
        QTest::addColumn<QRegion>("region");
        QTest::newRow("star") << TForm1::makeRgn();
        QTest::newRow("balloon") << TForm3::balloonRgn();
        QTest::newRow("square") << QRegion(2, 3, 10, 10);
        // The second part is one pixel wide, so all of it is edge, and the gap between the parts
        // must stay out of the frame.
        QTest::newRow("two apart") << (QRegion(0, 0, 4, 4) + QRegion(10, 0, 1, 5));
    }

    void frameIsOnePixelInsideTheEdge()
    {
        QFETCH(QRegion, region);
        const QRegion frame = platform::frameRegion(region, 1, 1);
        // The margin of two pixels lets a frame that strays outside the region be noticed too.
        const QRect box = region.boundingRect().adjusted(-2, -2, 2, 2);
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QPoint p(x, y);
                // A pixel is on the edge if it is in the region and one of its four side
                // neighbours is not. One that meets the outside only diagonally, as at an inner
                // corner, is not.
                const bool onEdge = region.contains(p)
                    && (!region.contains(p + QPoint(1, 0)) || !region.contains(p - QPoint(1, 0))
                        || !region.contains(p + QPoint(0, 1))
                        || !region.contains(p - QPoint(0, 1)));
                if (frame.contains(p) != onEdge)
                    QFAIL(qPrintable(QString("frame wrong at %1,%2").arg(x).arg(y)));
            }
        }
        // A fixed number beside the rule above: 10 x 10 less the inner 8 x 8 leaves 36.
        if (region == QRegion(2, 3, 10, 10))
            QCOMPARE(pixelCount(frame), qint64(36));
    }

    void framePaintsBlackOnlyOnTheFrame()
    {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        platform::frameRgn(painter, QRegion(5, 5, 6, 6), Qt::black, 1, 1);
        // Ends the drawing before the pixels are read.
        painter.end();
        // The region covers 5 to 10 both ways: its corner and right column turn black, while 6,6
        // inside and 4 and 11 just outside stay white.
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::black));
        QCOMPARE(image.pixelColor(10, 7), QColor(Qt::black));
        QCOMPARE(image.pixelColor(6, 6), QColor(Qt::white));
        QCOMPARE(image.pixelColor(4, 5), QColor(Qt::white));
        QCOMPARE(image.pixelColor(11, 5), QColor(Qt::white));
    }
};

// No application object exists here, so the functions tested must work without one.
QTEST_APPLESS_MAIN(TestRegion)
#include "test_region.moc"
