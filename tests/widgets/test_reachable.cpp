// Where a saved position puts the star: exactly where it was, unless no screen would show any
// of it; then at the nearest place wholly on the nearest screen.

#include "reachable.h"
#include "tform1.h"

#include <QtTest>

#include <climits>

// Checks the arithmetic with made-up screens. The star's shape is 63 by 61, so the last place
// wholly on a 1024 by 768 screen is (1024 - 63, 768 - 61) = (961, 707).
class TestReachable : public QObject
{
    Q_OBJECT

private slots:
    void positions_data()
    {
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QPoint>("saved");
        QTest::addColumn<QPoint>("placed");

        const QList<QRect> one = {QRect(0, 0, 1024, 768)};
        const QList<QRect> two = {QRect(0, 0, 1024, 768), QRect(1024, 0, 1280, 1024)};
        // At (-56, -56) the shape's box still covers 7 by 5 pixels of the screen, x up to 6 and y
        // up to 4, but the star has no pixel in that corner. A test of the box alone would leave
        // it there, out of sight.
        QTest::newRow("box on the screen, no pixel of the star: top-left")
            << one << QPoint(-56, -56) << QPoint(0, 0);
        QTest::newRow("box on the screen, no pixel of the star: bottom-right")
            << one << QPoint(1014, 758) << QPoint(961, 707);
        QTest::newRow("the star's left point alone showing")
            << one << QPoint(1023, 100) << QPoint(1023, 100);
        QTest::newRow("on the screen") << one << QPoint(812, 40) << QPoint(812, 40);
        QTest::newRow("partly past the left edge") << one << QPoint(-30, 10) << QPoint(-30, 10);
        QTest::newRow("one row showing at the top") << one << QPoint(5, -60) << QPoint(5, -60);
        QTest::newRow("wholly past the right edge") << one << QPoint(5000, 40) << QPoint(961, 40);
        QTest::newRow("wholly below") << one << QPoint(100, 2000) << QPoint(100, 707);
        QTest::newRow("far up and left") << one << QPoint(-5000, -5000) << QPoint(0, 0);
        QTest::newRow("just past the bottom-right corner")
            << one << QPoint(1024, 768) << QPoint(961, 707);
        QTest::newRow("on the second screen") << two << QPoint(1500, 900) << QPoint(1500, 900);
        // The second screen reaches down to 1023 but begins at x = 1024, while the star ends at
        // 562, so the first screen is nearer.
        QTest::newRow("below the first screen, nearest to it")
            << two << QPoint(500, 900) << QPoint(500, 707);
        // 1024 + 1280 - 63 = 2241.
        QTest::newRow("beyond the second screen") << two << QPoint(9000, 100) << QPoint(2241, 100);
        // The star's right edge would be INT_MAX + 62, which an int cannot hold.
        QTest::newRow("the ends of 32 bits") << one << QPoint(INT_MAX, INT_MIN) << QPoint(961, 0);
        QTest::newRow("no screen at all: as saved")
            << QList<QRect>() << QPoint(5000, 5000) << QPoint(5000, 5000);
    }

    void positions()
    {
        QFETCH(QList<QRect>, screens);
        QFETCH(QPoint, saved);
        QFETCH(QPoint, placed);
        QCOMPARE(reachablePosition(saved, TForm1::makeRgn(), screens), placed);
    }
};

// No application object is made. That is enough while the tests use only regions and rectangles; a
// test that builds a widget needs QTEST_MAIN.
QTEST_APPLESS_MAIN(TestReachable)
#include "test_reachable.moc"
