// The program as a distribution's package builds it: the place is kept in the user's own
// configuration folder, which the first close makes, and nothing is written beside the program.

#include "xkit.h"

#include <QtTest>

#include <csignal>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

mode_t modeOf(const std::string &path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

class TestX11UserFile : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { std::filesystem::remove_all(folder); }

    // First run without a configuration folder: the star starts at 0, 0; dragged and closed from
    // its menu, it makes the folder for the user alone and writes the place there. The next run
    // starts at that place.
    void thePlaceIsKeptInTheUsersConfiguration()
    {
        folder = xkit::newFolder();
        const std::string exe = folder + "/perikam";
        std::filesystem::copy_file(PERIKAM_PACKAGED_EXE, exe);
        const std::string config = folder + "/config";
        const std::string file = config + "/perikam/perikam.ini";
        const xkit::Child::Environment environment{{"XDG_CONFIG_HOME", config}};

        {
            xkit::Child star(exe, {}, environment);
            const xcb_window_t window = xkit::shownWindowOf(x, star.pid());
            QVERIFY(window != XCB_WINDOW_NONE);
            QVERIFY2(x.placedAt(window, QPoint(0, 0)), at(window).c_str());
            xkit::drag(x, QPoint(31, 30), QPoint(240, 130));
            QVERIFY2(x.placedAt(window, QPoint(240, 130)), at(window).c_str());
            xkit::closeFromTheMenu(x, QPoint(271, 160));
            QCOMPARE(star.waitForExit(5s), 0);
        }
        QCOMPARE(xkit::readFile(file), std::string("[mainform]\ntop=130\nleft=240\n"));
        QCOMPARE(modeOf(config), mode_t(0700));
        QCOMPARE(modeOf(config + "/perikam"), mode_t(0700));
        QVERIFY(!std::filesystem::exists(folder + "/perikam.ini"));

        xkit::Child again(exe, {}, environment);
        const xcb_window_t window = xkit::shownWindowOf(x, again.pid());
        QVERIFY(window != XCB_WINDOW_NONE);
        QVERIFY2(x.placedAt(window, QPoint(240, 130)), at(window).c_str());
        ::kill(again.pid(), SIGTERM);
        QCOMPARE(again.waitForExit(5s), 0);
        QCOMPARE(xkit::readFile(file), std::string("[mainform]\ntop=130\nleft=240\n"));
    }

private:
    std::string at(xcb_window_t window) { return "at " + xkit::text(x.rootPosition(window)); }

    xkit::Display x;
    std::string folder;
};

XKIT_TEST_MAIN(TestX11UserFile)
#include "test_x11_userfile.moc"
