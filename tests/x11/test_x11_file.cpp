// The position file and the program's ends, from outside: the real program on a real X server
// with a real window manager, its position file made by the test, its signals sent by the test.

#include "sessionmanager.h"
#include "xkit.h"

#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

constexpr QPoint starAt = xkit::Perikam::formAt;
constexpr QPoint centre = starAt + QPoint(31, 30);

// The standard error of programs started meanwhile goes to a file.
class StandardErrorTo
{
public:
    explicit StandardErrorTo(const std::string &path) : mSaved(::dup(2))
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StandardErrorTo()
    {
        ::dup2(mSaved, 2);
        ::close(mSaved);
    }

private:
    int mSaved;
};

// The program's windows other than the star: the error box, once it is up.
std::vector<xcb_window_t> otherClients(xkit::Display &x, pid_t pid, xcb_window_t star)
{
    std::vector<xcb_window_t> found;
    for (xcb_window_t w : x.clientsOf(pid))
        if (w != star)
            found.push_back(w);
    return found;
}

// A right drag of the star 20 pixels left and 30 down, and the file that keeps it there.
constexpr const char *draggedAside = "[mainform]\ntop=137\nleft=172\n";

bool dragAside(xkit::Display &x, xkit::Perikam &star)
{
    xkit::drag(x, centre, QPoint(-20, 30));
    return xkit::waitFor([&] { return x.rootPosition(star.window) == starAt + QPoint(-20, 30); });
}

// A signal ignored in the test is ignored in the programs it starts meanwhile, as nohup and a
// shell's background jobs leave it.
class Ignoring
{
public:
    explicit Ignoring(int signal) : mSignal(signal) { mOld = std::signal(signal, SIG_IGN); }
    ~Ignoring() { std::signal(mSignal, mOld); }

private:
    int mSignal;
    void (*mOld)(int);
};

} // namespace

class TestX11File : public QObject
{
    Q_OBJECT

private slots:
    // A read-only position file stays as it is, even for root: the close is refused with
    // the error box, and a signal ends the program with status 1 and the message.
    void aReadOnlyFileIsLeftAsItIs()
    {
        const std::string errors = xkit::artefactPath("readonly-stderr.txt");
        std::optional<StandardErrorTo> capture(errors);
        xkit::Perikam star;
        capture.reset();
        const std::string file = star.positionFile();
        ::chmod(file.c_str(), 0444);
        struct stat before
        {
        };
        ::stat(file.c_str(), &before);
        QVERIFY(star.appear(x));

        xkit::closeFromTheMenu(x, centre);
        QVERIFY(xkit::waitFor(
            [&] { return otherClients(x, star.process.pid(), star.window).size() == 1; }));
        // The box is the program's own: its caption is the program's title, like the star's.
        const xcb_window_t box = otherClients(x, star.process.pid(), star.window).front();
        QCOMPARE(x.text(box, "_NET_WM_NAME"), std::string("ペリカモ"));
        QCOMPARE(star.process.waitForExit(0ms), -1); // the close was refused
        QVERIFY(x.viewable(star.window));

        ::kill(star.process.pid(), SIGTERM);
        QCOMPARE(star.process.waitForExit(5s), 1);
        QCOMPARE(xkit::readFile(errors), "perikam: " + file + " に書き込めません\n");
        struct stat after
        {
        };
        ::stat(file.c_str(), &after);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode & 07777, mode_t(0444));
        QCOMPARE(star.readPositionFile(), std::string(xkit::Perikam::formPlace));
    }

    // The signals that end a program save the place the star was dragged to and end it, unless
    // the program was started with one of them ignored: that one stays ignored.
    void signalsEndItUnlessIgnoredAtStart_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGHUP ignored, as nohup leaves it") << int(SIGHUP) << true;
        QTest::newRow("SIGINT ignored, as a shell's background job") << int(SIGINT) << true;
        QTest::newRow("SIGTERM ignored") << int(SIGTERM) << true;
    }

    void signalsEndItUnlessIgnoredAtStart()
    {
        QFETCH(int, signal);
        QFETCH(bool, ignored);
        std::optional<Ignoring> ignoring;
        if (ignored)
            ignoring.emplace(signal);
        xkit::Perikam star;
        ignoring.reset();
        QVERIFY(star.appear(x));
        if (!ignored) {
            xkit::drag(x, centre, QPoint(-20, 30));
            QVERIFY(xkit::waitFor(
                [&] { return x.rootPosition(star.window) == starAt + QPoint(-20, 30); }));
            ::kill(star.process.pid(), signal);
            QCOMPARE(star.process.waitForExit(5s), 0);
            QCOMPARE(star.readPositionFile(), std::string("[mainform]\ntop=137\nleft=172\n"));
            return;
        }
        ::kill(star.process.pid(), signal);
        // Still there after the event loop has run: it follows a drag, then ends as asked.
        xkit::drag(x, centre, QPoint(-20, 30));
        QVERIFY(
            xkit::waitFor([&] { return x.rootPosition(star.window) == starAt + QPoint(-20, 30); }));
        QCOMPARE(star.process.waitForExit(0ms), -1);
        ::kill(star.process.pid(), signal == SIGTERM ? SIGINT : SIGTERM);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), std::string(draggedAside));
    }

    // Whatever the position file is, the star appears (at 0, 0: nothing could be read, and a
    // file beyond the size limit is unreadable) and a signal ends the program; only a null device
    // takes the save, anything else is left as it was and the save fails, with the message and
    // status 1.
    void everyKindOfFileLetsTheStarAppear_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("status");
        QTest::newRow("FIFO, SIGTERM") << "fifo" << false << 1;
        QTest::newRow("FIFO, closed") << "fifo" << true << -1;
        QTest::newRow("link to /dev/zero, SIGTERM") << "zero" << false << 1;
        QTest::newRow("link to a null device, SIGTERM") << "null" << false << 0;
        QTest::newRow("link to a null device, closed") << "null" << true << 0;
        QTest::newRow("sparse file of 1 GiB, SIGTERM") << "sparse" << false << 1;
    }

    void everyKindOfFileLetsTheStarAppear()
    {
        QFETCH(QString, kind);
        QFETCH(bool, closed);
        QFETCH(int, status);
        const std::string folder = xkit::newFolder();
        const std::string exe = xkit::installPerikam(folder, std::nullopt);
        const std::string file = folder + "/perikam.ini";
        const std::string node = folder + "/node";
        if (kind == "fifo")
            QCOMPARE(::mkfifo(file.c_str(), 0666), 0);
        if (kind == "zero") // only ever read: a save must fail before it touches it
            QCOMPARE(::symlink("/dev/zero", file.c_str()), 0);
        if (kind == "sparse") { // the place first, then a gigabyte of NULs
            std::ofstream(file, std::ios::binary) << xkit::Perikam::formPlace;
            QCOMPARE(::truncate(file.c_str(), off_t(1) << 30), 0);
        }
        if (kind == "null") {
            // Root makes a null device of its own, so that a faulty save cannot replace the
            // system's; for anyone else the system's serves, which they cannot replace.
            if (::geteuid() == 0)
                QCOMPARE(::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
            else
                QCOMPARE(::symlink("/dev/null", node.c_str()), 0);
            QCOMPARE(::symlink(node.c_str(), file.c_str()), 0);
        }
        struct stat before
        {
        };
        QCOMPARE(::lstat(file.c_str(), &before), 0);

        const std::string errors = folder + "/stderr.txt";
        std::optional<StandardErrorTo> capture(errors);
        xkit::Child star(exe);
        capture.reset();
        const xcb_window_t window = xkit::shownWindowOf(x, star.pid());
        QVERIFY(window != XCB_WINDOW_NONE);
        QVERIFY(x.placedAt(window, QPoint(0, 0)));

        if (closed) {
            xkit::closeFromTheMenu(x, QPoint(31, 30));
            if (status == -1) // refused: the error box is up and the star stays
                QVERIFY(
                    xkit::waitFor([&] { return otherClients(x, star.pid(), window).size() == 1; }));
            QCOMPARE(star.waitForExit(status == -1 ? 0ms : 5000ms), status);
        } else {
            ::kill(star.pid(), SIGTERM);
            QCOMPARE(star.waitForExit(5s), status);
            QCOMPARE(xkit::readFile(errors),
                status == 0 ? std::string() : "perikam: " + file + " に書き込めません\n");
        }
        struct stat after
        {
        };
        QCOMPARE(::lstat(file.c_str(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        if (kind == "null") {
            QCOMPARE(::stat(node.c_str(), &after), 0);
            QVERIFY(S_ISCHR(after.st_mode) && after.st_rdev == ::makedev(1, 3));
        }
        star.stop();
        std::filesystem::remove_all(folder);
    }

    // Another client destroys the star's window (as xdotool windowclose does): the program ends
    // as a close would, the place the star was dragged to saved, and says so when it cannot save.
    void aWindowDestroyedFromOutsideEndsTheProgram_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("saved") << true;
        QTest::newRow("the file cannot be written") << false;
    }

    void aWindowDestroyedFromOutsideEndsTheProgram()
    {
        QFETCH(bool, writable);
        const std::string errors = xkit::artefactPath("destroyed-stderr.txt");
        std::optional<StandardErrorTo> capture(errors);
        xkit::Perikam star;
        capture.reset();
        QVERIFY(star.appear(x));
        QVERIFY(dragAside(x, star));
        const std::string file = star.positionFile();
        if (!writable)
            ::chmod(file.c_str(), 0444);

        xcb_destroy_window(x.connection(), star.window);
        x.sync();
        QCOMPARE(star.process.waitForExit(5s), writable ? 0 : 1);
        QCOMPARE(xkit::readFile(errors),
            writable ? std::string() : "perikam: " + file + " に書き込めません\n");
        QCOMPARE(star.readPositionFile(),
            writable ? std::string(draggedAside) : std::string(xkit::Perikam::formPlace));
    }

    // A session manager ends the session: the star saves its place and tells the manager
    // whether that worked, at once and without asking the user anything, so the logout goes
    // on; the manager then ends it, as a signal would.
    // Some managers close their end at once after Die: the star's goodbye then goes nowhere,
    // which must not end it before its status is given.
    void theSessionManagerIsToldWhetherTheSaveWorked_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("goesAway");
        QTest::newRow("writable") << true << false;
        QTest::newRow("read-only") << false << false;
        QTest::newRow("writable, the manager gone after Die") << true << true;
        QTest::newRow("read-only, the manager gone after Die") << false << true;
    }

    void theSessionManagerIsToldWhetherTheSaveWorked()
    {
        QFETCH(bool, writable);
        QFETCH(bool, goesAway);
        xkit::SessionManager manager;
        QVERIFY(!manager.address().empty());
        const std::string errors = xkit::artefactPath("session-stderr.txt");
        const auto started = [&] {
            const StandardErrorTo capture(errors);
            return std::make_unique<xkit::Perikam>(std::string(xkit::Perikam::formPlace),
                std::vector<std::string>{},
                xkit::Child::Environment{{"SESSION_MANAGER", manager.address()}});
        };
        const std::unique_ptr<xkit::Perikam> running = started();
        xkit::Perikam &star = *running;
        QVERIFY(star.appear(x));
        QCOMPARE(manager.registered(), 1);
        QVERIFY(dragAside(x, star));
        const std::string file = star.positionFile();
        if (!writable)
            ::chmod(file.c_str(), 0444);

        manager.saveYourself();
        QVERIFY(xkit::waitFor([&] { return manager.saveDone().has_value(); }, 5s));
        QCOMPARE(*manager.saveDone(), writable);
        QCOMPARE(manager.interactRequests(), 0);
        QCOMPARE(star.readPositionFile(),
            writable ? std::string(draggedAside) : std::string(xkit::Perikam::formPlace));
        QCOMPARE(star.process.waitForExit(0ms), -1); // the session manager decides

        if (goesAway)
            manager.dieAndGoAway();
        else
            manager.die();
        QCOMPARE(star.process.waitForExit(5s), writable ? 0 : 1);
        QCOMPARE(xkit::readFile(errors),
            writable ? std::string() : "perikam: " + file + " に書き込めません\n");
    }

    // The session manager goes away (it crashed, or was restarted): the star runs on, and ends
    // later as it always does.
    void theStarOutlivesItsSessionManager()
    {
        std::optional<xkit::SessionManager> manager(std::in_place);
        QVERIFY(!manager->address().empty());
        xkit::Perikam star(xkit::Perikam::formPlace, {}, {{"SESSION_MANAGER", manager->address()}});
        QVERIFY(star.appear(x));
        QCOMPARE(manager->registered(), 1);
        manager.reset();

        // Running on, and asleep: not woken again and again by the broken connection.
        const long sleeps = xkit::sleepsOf(star.process.pid());
        QCOMPARE(star.process.waitForExit(1s), -1);
        QVERIFY2(xkit::sleepsOf(star.process.pid()) - sleeps < 50,
            std::to_string(xkit::sleepsOf(star.process.pid()) - sleeps).c_str());
        QVERIFY(dragAside(x, star));
        ::kill(star.process.pid(), SIGTERM);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), std::string(draggedAside));
    }

    // The manager knows the star again at the next login: the command it starts the star with
    // gives back the ID the star had (or a desktop's autostart gives it), and the star asks for
    // it; an ID the manager has forgotten is refused, and the star registers anew. The star
    // also tells which process it is and where it runs, as managers show their clients.
    void theSessionManagerKnowsTheStarAgain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("restarted by the manager") << "restart" << true;
        QTest::newRow("started by the desktop's autostart") << "autostart" << true;
        QTest::newRow("an ID the manager has forgotten") << "restart" << false;
    }

    void theSessionManagerKnowsTheStarAgain()
    {
        QFETCH(QString, how);
        QFETCH(bool, remembered);
        xkit::SessionManager manager;
        QVERIFY(!manager.address().empty());
        const xkit::Child::Environment session{{"SESSION_MANAGER", manager.address()}};
        std::string id;
        {
            xkit::Perikam first(xkit::Perikam::formPlace, {}, session);
            QVERIFY(first.appear(x));
            QVERIFY(xkit::waitFor([&] { return told(manager, 0, "CurrentDirectory"); }, 5s));
            const xkit::SessionManager::Client client = manager.clients().at(0);
            id = client.id;
            QVERIFY(!id.empty());
            QCOMPARE(client.previousId, std::string());
            const std::string proc = "/proc/" + std::to_string(first.process.pid());
            const std::string program = std::filesystem::read_symlink(proc + "/exe").string();
            QCOMPARE(client.properties.at("Program"), std::vector<std::string>{program});
            QCOMPARE(client.properties.at("RestartCommand"),
                (std::vector<std::string>{program, "--sm-client-id", id}));
            QCOMPARE(client.properties.at("ProcessID"),
                std::vector<std::string>{std::to_string(first.process.pid())});
            QCOMPARE(client.properties.at("CurrentDirectory"),
                std::vector<std::string>{std::filesystem::read_symlink(proc + "/cwd").string()});
            ::kill(first.process.pid(), SIGTERM);
            QCOMPARE(first.process.waitForExit(5s), 0);
        }

        if (remembered)
            manager.remember(id);
        xkit::Child::Environment environment = session;
        std::vector<std::string> arguments;
        if (how == "autostart")
            environment.push_back({"DESKTOP_AUTOSTART_ID", id});
        else
            arguments = {"--sm-client-id", id};
        xkit::Perikam again(xkit::Perikam::formPlace, arguments, environment);
        QVERIFY(again.appear(x));
        QVERIFY(xkit::waitFor([&] { return told(manager, 1, "RestartCommand"); }, 5s));
        const xkit::SessionManager::Client client = manager.clients().at(1);
        QCOMPARE(client.previousId, remembered ? id : std::string());
        QCOMPARE(client.id == id, remembered);
        QCOMPARE(client.properties.at("RestartCommand").back(), client.id);
        QCOMPARE(manager.registered(), 2);
    }

    // A star the desktop starts at every login from an autostart entry asks the manager never
    // to start it again: a manager that restores the session would show a second one. Any other
    // is started again as long as it runs when the session ends.
    void aStarTheDesktopStartsAtLoginIsNotRestartedByTheManager_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<char>("restartStyle");
        QTest::newRow("an entry for the program") << "Exec=PROGRAM\n" << char(3); // never
        QTest::newRow("a hidden entry") << "Exec=PROGRAM\nHidden=true\n" << char(0); // if running
        QTest::newRow("an entry for another program") << "Exec=/bin/true\n" << char(0);
    }

    void aStarTheDesktopStartsAtLoginIsNotRestartedByTheManager()
    {
        QFETCH(QString, entry);
        QFETCH(char, restartStyle);
        xkit::SessionManager manager;
        QVERIFY(!manager.address().empty());
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const std::string folder = xkit::newFolder();
        const std::string program = xkit::installPerikam(folder, xkit::Perikam::formPlace);
        QVERIFY(QDir().mkpath(config.filePath("autostart")));
        std::ofstream(config.filePath("autostart/perikam.desktop").toStdString())
            << "[Desktop Entry]\nType=Application\nName=ペリカモ\n"
            << entry.replace("PROGRAM", QString::fromStdString(program)).toStdString();
        {
            xkit::Child star(program, {},
                {{"SESSION_MANAGER", manager.address()},
                    {"XDG_CONFIG_HOME", config.path().toStdString()}});
            QVERIFY(xkit::waitFor([&] { return told(manager, 0, "RestartStyleHint"); }, 5s));
            QCOMPARE(manager.clients().at(0).properties.at("RestartStyleHint"),
                std::vector<std::string>{std::string(1, restartStyle)});
            // Not ended before it shows: see shownWindowOf.
            QVERIFY(xkit::shownWindowOf(x, star.pid()) != XCB_WINDOW_NONE);
        }
        std::filesystem::remove_all(folder);
    }

    // A session manager that accepts the connection and never answers (stopped, hung, or a
    // stale address another program's socket now has): the star shows as ever, and every
    // ending signal ends it with its place saved, while it waits and after it has given up.
    void aSessionManagerThatNeverAnswersHoldsNothingUp_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("afterGivingUp");
        QTest::newRow("SIGTERM while it waits") << SIGTERM << false;
        QTest::newRow("SIGINT while it waits") << SIGINT << false;
        QTest::newRow("SIGHUP while it waits") << SIGHUP << false;
        QTest::newRow("SIGTERM after it gave up") << SIGTERM << true;
    }

    void aSessionManagerThatNeverAnswersHoldsNothingUp()
    {
        QFETCH(int, signal);
        QFETCH(bool, afterGivingUp);
        xkit::SilentSessionManager manager;
        QVERIFY(!manager.address().empty());
        xkit::Perikam star(xkit::Perikam::formPlace, {}, {{"SESSION_MANAGER", manager.address()}});
        QVERIFY(star.appear(x));
        QVERIFY(dragAside(x, star));
        if (afterGivingUp) {
            // Given up after five seconds, and asleep meanwhile and after.
            const long sleeps = xkit::sleepsOf(star.process.pid());
            QCOMPARE(star.process.waitForExit(6s), -1);
            QVERIFY2(xkit::sleepsOf(star.process.pid()) - sleeps < 50,
                std::to_string(xkit::sleepsOf(star.process.pid()) - sleeps).c_str());
        }
        ::kill(star.process.pid(), signal);
        QCOMPARE(star.process.waitForExit(5s), 0);
        QCOMPARE(star.readPositionFile(), std::string(draggedAside));
    }

private:
    // Whether the manager's client at `index` has told the property named.
    static bool told(const xkit::SessionManager &manager, std::size_t index, const char *name)
    {
        const auto clients = manager.clients();
        return clients.size() > index && clients[index].properties.count(name) > 0;
    }

    xkit::Display x;
};

XKIT_TEST_MAIN(TestX11File)
#include "test_x11_file.moc"
