// On a platform where a window's place cannot be known (a Wayland client may neither place its
// window nor learn where it is), a close keeps the position file as it was: nothing is written
// that the window system did not tell. The program itself never runs there; the star's own code
// is run on Qt's Wayland platform under a weston without a screen.

#include "resources.h"
#include "tform1.h"
#include "virtualclock.h"
#include "xkit.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

namespace {

const QByteArray savedText = "; the user's place\n[mainform]\ntop=200\nleft=300\n";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestUntoldPlace : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QString iniPath() const { return folder.filePath("perikam.ini"); }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            QSKIP("needs weston (Debian package weston) and Qt's Wayland platform (qt6-wayland)");
    }

    void init()
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(savedText);
    }

    void aSignalsSaveKeepsThePlace()
    {
        platform::VirtualClock clock;
        TForm1 star(clock, portraitJpeg(), iniPath().toStdString());
        star.show();
        QVERIFY(QTest::qWaitForWindowExposed(&star));
        QCOMPARE(star.savePositionNow(), std::nullopt); // not an error: there is nothing to save
        QCOMPARE(readAll(iniPath()), savedText);
    }

    void aCloseKeepsThePlaceAndCloses()
    {
        platform::VirtualClock clock;
        TForm1 star(clock, portraitJpeg(), iniPath().toStdString());
        star.show();
        QVERIFY(QTest::qWaitForWindowExposed(&star));
        QVERIFY(star.close());
        QCOMPARE(readAll(iniPath()), savedText);
    }
};

// The compositor is started before the application object, which connects to it at once.
int main(int argc, char *argv[])
{
    const xkit::HeadlessWeston weston;
    setenv("XDG_RUNTIME_DIR", weston.runtime().c_str(), 1);
    setenv("WAYLAND_DISPLAY", weston.socket().c_str(), 1);
    // Wayland, or Qt's offscreen platform where Wayland cannot be had: the test then skips.
    setenv("QT_QPA_PLATFORM", "wayland;offscreen", 1);
    // The star has no frame, so Qt's decorations are nothing to it; asking whether it could draw
    // them starts EGL, whose software driver keeps a block from its once-only setup (seen on an
    // AMD EPYC) that a sanitizer build counts as leaked once the driver is unloaded at exit, from
    // a library gone by then, which no suppression can name.
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
    QApplication app(argc, argv);
    TestUntoldPlace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_untold_place.moc"
