#pragma once

// The kit for tests on a real X server, which the soak and the benchmark use too. Its parts:
// - Display (display.cpp): properties, windows, screenshots, events, and pointer and keyboard
//   input through XTest; every reply is freed by RAII;
// - processes (processes.cpp): programs started and stopped by their pid, X servers and a
//   Wayland compositor of the test's own, what /proc tells of a process;
// - the program under test (perikam.cpp): installed in a folder of its own, its windows found,
//   and the gestures a hand makes on it;
// - what every test shares (xkit.cpp): the window manager, waiting, files and artefacts.

#include "files.h"
#include "proc.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <xcb/xcb.h>

namespace xkit {

inline constexpr std::uint32_t beneathPixel = 0x336699;

// A reply of xcb's, freed when it goes.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> own(T *reply)
{
    return Reply<T>(reply, &std::free);
}

class Display
{
public:
    // Connects to the display named, or $DISPLAY; ok() tells whether it worked.
    explicit Display(const char *name = nullptr);
    ~Display();
    bool ok() const { return mConnection && !xcb_connection_has_error(mConnection); }
    xcb_connection_t *connection() const { return mConnection; }
    xcb_window_t root() const { return mScreen->root; }
    xcb_screen_t *screen() const { return mScreen; }
    int screenNumber() const { return mScreenNumber; }

    xcb_atom_t atom(const char *name);
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char *property);
    std::string text(xcb_window_t window, const char *property);
    bool hasState(xcb_window_t window, const char *state);
    xcb_window_t activeWindow();

    // The window's _NET_WM_PID is pid.
    bool belongsTo(xcb_window_t window, pid_t pid);
    // Client windows of the window manager's list whose _NET_WM_PID is pid.
    std::vector<xcb_window_t> clientsOf(pid_t pid);
    // Windows directly under the root whose _NET_WM_PID is pid, managed or not.
    std::vector<xcb_window_t> topLevelsOf(pid_t pid);
    // Windows of the window manager's list that no longer exist.
    std::vector<xcb_window_t> listedButGone();
    // The window itself, or the client inside a window manager's frame, whose _NET_WM_PID is
    // pid; none when neither is.
    xcb_window_t clientWithin(xcb_window_t window, pid_t pid);
    bool viewable(xcb_window_t window);
    // The window manager's WM_STATE says Iconic.
    bool iconic(xcb_window_t window);
    bool overrideRedirect(xcb_window_t window);
    // The window's children, bottom to top.
    std::vector<xcb_window_t> children(xcb_window_t window);
    xcb_window_t inputFocus();
    QPoint rootPosition(xcb_window_t window);
    QSize size(xcb_window_t window);
    // Waits until the window's pixels are at the point and stay there a moment: a manager may
    // place a window twice, where it likes and then where the program asks.
    bool placedAt(xcb_window_t window, QPoint at);
    QRegion boundingShape(xcb_window_t window);

    QImage screenshot(const QRect &area);

    // Pointer and keys, as a user would press them.
    void moveTo(QPoint at);
    // After the delay the server waits before it takes the event: a press held exactly that
    // long, whatever the test process is doing meanwhile.
    void button(int button, bool down, std::uint32_t delayMs = 0);
    void click(QPoint at, int button = 1);
    void key(std::uint32_t keysym, bool down);
    // A key pressed and let go.
    void type(std::uint32_t keysym);
    // The key's code in the server's keyboard map, or 0.
    std::uint8_t keycode(std::uint32_t keysym);
    // One XTest event, sent at once without waiting for the server to take it: the benchmark
    // times from this moment. A motion goes to the point on this screen; after the delay the
    // server takes the event.
    void fakeInput(
        std::uint8_t type, std::uint8_t detail, QPoint at = {}, std::uint32_t delayMs = 0);

    // A window of the colour beneathPixel under where the star appears, as the user's work
    // would be; mapped and viewable, or none.
    xcb_window_t createBeneath();
    // A plain window of one colour, managed by the window manager like any application's.
    xcb_window_t createWindow(const QRect &geometry, std::uint32_t pixel, const char *title);
    void closeByWindowManager(xcb_window_t window);
    // A request to the window manager about a window, as a pager or a taskbar sends it: a
    // client message to the root with the request's five values.
    void askWindowManager(
        xcb_window_t window, const char *request, std::array<std::uint32_t, 5> data);
    void activate(xcb_window_t window);

    // Asks for the root's substructure events: top-level windows mapped, unmapped and moved.
    void watchTopLevels();
    // Collects the events that arrive until now.
    std::vector<std::shared_ptr<xcb_generic_event_t>> pendingEvents();
    // Whether a button press on the window is among them (the window's own, made by the test).
    bool pressedOn(xcb_window_t window);
    // Takes the events as they come until one is wanted, up to the limit; false on timeout.
    // It waits on the connection, not in steps: the benchmark times by these events.
    bool waitForEvent(const std::function<bool(xcb_generic_event_t *)> &wanted,
        std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits for the map of a top-level window that `which` accepts (watchTopLevels first); the
    // window, or none at the limit.
    xcb_window_t waitForMap(const std::function<bool(xcb_window_t)> &which,
        std::chrono::milliseconds limit = std::chrono::seconds(10));
    void sync();

private:
    // A property's reply, up to the length given in 32-bit units; null when it cannot be read.
    Reply<xcb_get_property_reply_t> property(
        xcb_window_t window, const char *name, std::uint32_t longs);
    xcb_window_t clientWithin(xcb_window_t window, pid_t pid, int depth);

    xcb_connection_t *mConnection = nullptr;
    xcb_screen_t *mScreen = nullptr;
    int mScreenNumber = 0;
};

// The window manager the test script started (PERIKAM_TEST_WM), openbox when it names none.
std::string windowManager();

// Whether screenshots show the screen: XWayland keeps the pixels to the compositor.
bool screenPixelsReadable();
inline constexpr const char *noPixels = "XWayland does not give the screen's pixels";

// Whether the manager is a wlroots compositor, sway or labwc, whose seat never sees XTest's
// events: the real-X tests, whose hand is XTest and which expect an X window manager's ways,
// cannot hold there, and skip; test_x11_wlroots shows what a user meets there, with a pointer of
// the compositor's own seat.
bool compositorIgnoresXTest();
inline constexpr const char *ignoresXTest
    = "sway and labwc never see XTest's pointer, these rows' hand, and labwc 0.8 takes neither a "
      "pager's close nor a program's ask to stay above: test_x11_wlroots shows what holds there, "
      "with a pointer of the compositor's own seat";

// Polls until the condition holds or the time is up (waiting for the X server, not timing).
bool waitFor(const std::function<bool()> &condition,
    std::chrono::milliseconds limit = std::chrono::seconds(10));

// A place as a failed check tells it: "(x, y)", as QCOMPARE writes a QPoint.
std::string text(QPoint p);

// Starts a program with the environment of the test; stops it by its pid.
class Child
{
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;
    // Runs with the test's environment, and the given variables added or replaced.
    explicit Child(const std::string &program, const std::vector<std::string> &arguments = {},
        const Environment &extra = {});
    ~Child(); // ends the program if it still runs
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    pid_t pid() const { return mPid; }
    void stop(); // kills it if it still runs
    bool running(); // it was started and has not ended
    // The exit status once it has ended within the limit; -1 when it still runs or crashed.
    int waitForExit(std::chrono::milliseconds limit);

private:
    void reapIfEnded();

    pid_t mPid = -1;
    bool mReaped = false;
    int mStatus = 0; // as waitpid gave it, once reaped
};

// An X server of the test's own, for what the shared one must not see (no window manager, a
// screen that changes size, a server that dies). The command is given "-displayfd 1 -nolisten
// tcp -noreset" (a server that resets as its last client leaves refuses whoever comes
// meanwhile); display() is empty when the server did not start.
class PrivateServer
{
public:
    explicit PrivateServer(const std::string &command);
    const std::string &display() const { return mDisplay; }
    void stop() { mProcess->stop(); }

private:
    std::unique_ptr<Child> mProcess;
    std::string mDisplay;
};

// An XSETTINGS manager on the display (xsettingsd), serving the font resolution Xft/DPI as
// GNOME's settings daemon and KDE serve it for a HiDPI screen: every Qt program started after it
// scales itself by dpi / 96. Gone with the object, and the screen's settings with it. ok() is
// false when xsettingsd is not installed or did not take the screen's settings.
class SettingsManager
{
public:
    SettingsManager(Display &x, int dpi);
    ~SettingsManager();
    SettingsManager(const SettingsManager &) = delete;
    SettingsManager &operator=(const SettingsManager &) = delete;
    bool ok() const { return mOk; }

private:
    bool owned();

    Display &mX;
    QTemporaryDir mFolder;
    std::unique_ptr<Child> mProcess;
    bool mOk = false;
};

// weston without a screen, for Qt's Wayland platform: its socket in a runtime folder of its own
// (mode 700), both gone with it. socket() is empty when weston cannot run here.
class HeadlessWeston
{
public:
    HeadlessWeston();
    const std::string &runtime() const { return mRuntime; }
    const std::string &socket() const { return mSocket; }

private:
    QTemporaryDir mFolder;
    std::string mRuntime;
    std::string mSocket;
    std::unique_ptr<Child> mProcess;
};

// The keys of the star's menu (its items' accelerators) and Escape, as keysyms.
inline constexpr std::uint32_t keyN = 'n'; // 最小化
inline constexpr std::uint32_t keyC = 'c'; // キャンセル
inline constexpr std::uint32_t keyV = 'v'; // バージョン＆ヘルプ
inline constexpr std::uint32_t keyX = 'x'; // ペリカモの終了
inline constexpr std::uint32_t keyEscape = 0xff1b;

// A right drag as a user makes it: the hand rests, presses, moves in five steps and lets go.
void drag(Display &x, QPoint from, QPoint by);
// Right click on the star, then "x" in its menu: the close a user asks for.
void closeFromTheMenu(Display &x, QPoint at);

// The program under test in a folder of its own (its position file lives beside it), started
// with the test's environment, and its one client window.
struct Perikam
{
    // The star at its first place, as the window is built: the place, and a position file that
    // keeps it.
    static constexpr QPoint formAt{192, 107};
    static constexpr const char *formPlace = "[mainform]\ntop=107\nleft=192\n";

    // A position file's text, or nothing for none at all.
    explicit Perikam(const std::optional<std::string> &positionFile = formPlace,
        const std::vector<std::string> &arguments = {}, const Child::Environment &extra = {});
    ~Perikam();
    Perikam(const Perikam &) = delete;
    Perikam &operator=(const Perikam &) = delete;

    // Waits until the star's window is mapped and viewable, and its place has held still.
    bool appear(Display &x);
    // The balloon's window, once the program has made it.
    xcb_window_t balloon(Display &x);
    std::string positionFile() const { return folder + "/perikam.ini"; }
    std::string readPositionFile() const;
    // The star's trace (its pointer events, the moves it asked for, the notices of its place),
    // unless the test named a trace of its own: what a failed gesture is read from.
    std::string pointerTrace() const { return folder + "/pointer.trace"; }
    // The foreground window the star read last, as its trace tells; none before it has read one.
    xcb_window_t heardForeground() const;

    std::string folder;
    Child process;
    xcb_window_t window = XCB_WINDOW_NONE;
    // The display the star appeared on, where its end is looked at.
    Display *shownOn = nullptr;
};

// Waits until the window manager has taken in a window of the process and shows it; none when
// it has not in time. A program ended while the manager takes its window in can leave the
// manager holding a window that is gone (openbox then ignores every later window given the same
// ID, as each new program on the display is): a test ends a program only once this has held.
xcb_window_t shownWindowOf(Display &x, pid_t pid);

// A right drag from a point of the star's window, which starts at `start`, by the way given in
// seven steps: true when after each step the window lies at the start plus the pointer's way so
// far, and settles where the drag ends. A step it does not follow is told with qWarning, with the
// star's trace: the pointer events it handled, the moves it asked for, the places it was told.
// Once in a drag, a step the window manager makes late passes: the star asked for that place,
// and nothing after it, and the window got there while the hand held still.
bool dragFollowsThePointer(Display &x, const Perikam &star, QPoint start, QPoint from, QPoint way);

// A copy of the program in a new folder, with the position file given; returns its path.
std::string installPerikam(const std::string &folder, const std::optional<std::string> &ini);
std::string newFolder();

// How often the threads of a process have gone to sleep so far: each wake-up ends in one.
using proc::sleepsOf;

// A file's bytes; empty when it cannot be read.
using testfiles::readFile;

// Whether the balloon's shape, as placed on the screen, has its tail's tip on the pixel: a pixel
// of the balloon within the tail's last unit, its lowest `scale` rows.
inline bool tipOn(const QRegion &balloon, QPoint pixel, double scale)
{
    const int bottom = balloon.boundingRect().bottom();
    return balloon.contains(pixel) && bottom >= pixel.y()
        && bottom - pixel.y() < std::max(scale, 1.0);
}

// The balloon's window: the window of that title ("Form3").
bool isBalloon(Display &x, xcb_window_t window);
// The title of the program's version and help window, and those windows of the star's process.
inline const std::string helpTitle = "ペリカモ  バージョン＆ヘルプ";
std::vector<xcb_window_t> helpWindows(Display &x, const Perikam &star);

// A position file's text that keeps the place.
std::string positionText(QPoint at);

// The program's open popup menu: a mapped window of its own that the window manager does not
// manage, and not the balloon; none when no menu is open.
xcb_window_t openMenu(Display &x, const Perikam &star);
// A right click as a hand makes it, resting on the place first; true once the menu is open.
bool rightClick(Display &x, const Perikam &star, QPoint at);

// Where the tests keep their screenshots.
std::string artefactPath(const std::string &name);

// What a real-X test returns when it cannot run: CTest counts it as skipped, never passed.
inline constexpr int cannotRun = 77;

} // namespace xkit

// The main of a real-X test: without an X display nothing of it can run, nor, unless it is
// written for every manager, under a compositor that never sees XTest's events.
#define XKIT_TEST_MAIN_FOR(TestObject, everyManager)                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        if (!(everyManager) && xkit::compositorIgnoresXTest()) {                                   \
            std::printf("SKIP: %s\n", xkit::ignoresXTest);                                         \
            return xkit::cannotRun;                                                                \
        }                                                                                          \
        if (!xkit::Display().ok()) {                                                               \
            std::fputs("SKIP: no X display: run the tests through scripts/test.sh\n", stdout);     \
            return xkit::cannotRun;                                                                \
        }                                                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
#define XKIT_TEST_MAIN(TestObject) XKIT_TEST_MAIN_FOR(TestObject, false)
#define XKIT_EVERY_MANAGER_TEST_MAIN(TestObject) XKIT_TEST_MAIN_FOR(TestObject, true)
