// The photograph decoder: the real portrait decodes, and no broken file can end the program.

#include "jpegimage.h"
#include "resources.h"

#include <QtTest>

#include <vector>

namespace {

// Gives the tests a copy of their own, which they can cut and alter without touching the embedded
// picture.
std::vector<unsigned char> portraitBytes()
{
    const auto bytes = portraitJpeg();
    return {bytes.begin(), bytes.end()};
}

} // namespace

class TestJpeg : public QObject
{
    Q_OBJECT

private slots:
    void portraitDecodesInColour()
    {
        const auto image = platform::decodeJpeg(portraitJpeg());
        QVERIFY(image.has_value());
        QCOMPARE(image->size(), QSize(63, 70));
        // A colour portrait: somewhere red and blue differ clearly.
        int colourful = 0;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x) {
                const QColor c = image->pixelColor(x, y);
                colourful += std::abs(c.red() - c.blue()) > 40;
            }
        // A grey pixel has equal red and blue and counts nothing. Of the 63 x 70 = 4410 pixels,
        // more than 200 must be clearly coloured.
        QVERIFY(colourful > 200);
    }

    void portraitIsBaselineJfif()
    {
        const auto bytes = portraitBytes();
        QVERIFY(bytes.size() > 20);
        // The name follows the start marker, the APP0 marker and the segment length, two bytes
        // each, hence offset 6.
        QCOMPARE(
            QByteArray(reinterpret_cast<const char *>(bytes.data()) + 6, 4), QByteArray("JFIF"));
        // SOF0 (baseline) is present and SOF2 (progressive) is not.
        bool baseline = false, progressive = false;
        // Looks at every neighbouring pair without parsing segments. Compressed data cannot match
        // by chance, since JPEG follows an FF there with 00 or a restart marker.
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            baseline |= bytes[i] == 0xFF && bytes[i + 1] == 0xC0;
            progressive |= bytes[i] == 0xFF && bytes[i + 1] == 0xC2;
        }
        QVERIFY(baseline && !progressive);
    }

    void brokenFilesGiveNoImage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto good = portraitBytes();
        const QByteArray whole(reinterpret_cast<const char *>(good.data()), qsizetype(good.size()));

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a JPEG") << QByteArray("GIF89a, or anything else");
        QTest::newRow("start of image only") << QByteArray("\xFF\xD8", 2);
        // The length is given because the text contains zero bytes, at which a plain C string
        // would end.
        QTest::newRow("PNG signature") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("header only") << whole.left(200);
        QTest::newRow("cut in the middle") << whole.left(whole.size() / 2);
        QTest::newRow("last bytes lost") << whole.left(whole.size() - 10);
        QByteArray scrambled = whole;
        // Every third byte from offset 700 on is overwritten; the last two, where a JPEG has its
        // end marker, are kept.
        for (qsizetype i = 700; i < scrambled.size() - 2; i += 3)
            scrambled[i] = char(0xFF);
        QTest::newRow("scan data scrambled") << scrambled;
        QByteArray huge = whole;
        // The frame header's height and width (SOF0: FF C0, length, precision, then the size).
        const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
        // Offsets 5 and 7 are the high bytes of height and width: 70 (0046) becomes 65350 (FF46),
        // and 63 (003F) becomes 65343 (FF3F).
        huge[sof + 5] = char(0xFF);
        huge[sof + 7] = char(0xFF);
        QTest::newRow("absurd size in the header") << huge;
    }

    void brokenFilesGiveNoImage()
    {
        QFETCH(QByteArray, bytes);
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        QVERIFY(!platform::decodeJpeg({data, std::size_t(bytes.size())}).has_value());
    }

    void everyTruncationAndFlipIsSurvived()
    {
        // No cut and no flipped byte may crash or end the program, whatever the decoder says.
        const auto good = portraitBytes();
        // Starts with a length of 0, so the empty input is tried too.
        for (std::size_t cut = 0; cut < good.size(); cut += 7)
            platform::decodeJpeg({good.data(), cut});
        for (std::size_t at = 0; at < good.size(); at += 5) {
            // A fresh copy each time, so that one byte at a time is wrong. XOR with a nonzero
            // value always changes it: 00 becomes 5A, FF becomes A5.
            auto flipped = good;
            flipped[at] ^= 0x5A;
            platform::decodeJpeg(flipped);
        }
        // The intact picture must still decode after all those failures, so none may leave lasting
        // damage in the decoder.
        QVERIFY(platform::decodeJpeg(good).has_value());
    }
};

QTEST_APPLESS_MAIN(TestJpeg)
#include "test_jpeg.moc"
