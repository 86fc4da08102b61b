#include "place.h"

#include "pointer.h"
#include "scale.h"
#include "x11.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <optional>
#include <string>

namespace platform {

namespace {

using namespace std::chrono_literals;

// When to look at the place after the first paint: some managers place a window again a moment
// after they have mapped it (once they have read its decorations), so it is looked at for half
// a second, and asked for again at most three times. Nothing is looked at afterwards.
constexpr std::chrono::milliseconds looks[] = {0ms, 100ms, 250ms, 500ms};
constexpr int maxRequests = 3;

constexpr std::uint32_t staticGravity = 10;

bool onX(QWidget &window)
{
    return x11::connection() && window.testAttribute(Qt::WA_WState_Created);
}

std::optional<QPoint> rootOrigin(QWidget &window)
{
    xcb_connection_t *c = x11::connection();
    auto reply = x11::own(xcb_translate_coordinates_reply(c,
        xcb_translate_coordinates(c, xcb_window_t(window.winId()), x11::rootWindow(), 0, 0),
        nullptr));
    if (!reply)
        return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

// A move of the window itself: with its static gravity, the manager puts the window's pixels,
// not its frame, at the point.
void configureTo(QWidget &window, QPoint to)
{
    xcb_connection_t *c = x11::connection();
    const std::uint32_t values[] = {std::uint32_t(to.x()), std::uint32_t(to.y())};
    xcb_configure_window(
        c, xcb_window_t(window.winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
}

// The move as a pager asks for it: some managers keep a program's own moves on the screen but
// do what the user's pager asks.
void askAsPager(QWidget &window, QPoint to)
{
    const std::uint32_t xGiven = 1u << 8, yGiven = 1u << 9, fromPager = 2u << 12;
    x11::askWindowManager(xcb_window_t(window.winId()), x11::atom("_NET_MOVERESIZE_WINDOW"),
        {staticGravity | xGiven | yGiven | fromPager, std::uint32_t(to.x()), std::uint32_t(to.y()),
            0, 0});
}

// Tells Qt where the window is, as a manager's notice of a move would, and asks the manager for
// nothing: a request would be one more move, which some managers (fluxbox) carry out a title
// bar's height lower. Sent with no event mask, the notice reaches only the window's own client.
void tellQt(QWidget &window, QPoint at)
{
    xcb_connection_t *c = x11::connection();
    const auto id = xcb_window_t(window.winId());
    // The size in the server's pixels, which a scale factor makes differ from Qt's.
    auto geometry = x11::own(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!geometry)
        return;
    xcb_configure_notify_event_t notice{};
    notice.response_type = XCB_CONFIGURE_NOTIFY;
    notice.event = notice.window = id;
    notice.x = std::int16_t(at.x());
    notice.y = std::int16_t(at.y());
    notice.width = geometry->width;
    notice.height = geometry->height;
    xcb_send_event(
        c, 0, notice.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notice));
    xcb_flush(c);
}

// Where Qt, in its own coordinates, puts a window asked for at the screen pixel.
QPoint qtPlace(QPoint to)
{
    return qtPoint(fromScreenPixels(to));
}

// The window's last place known in screen pixels: the X server's answer, or the place last
// asked for. When the server can no longer be asked (another program destroyed the window, the
// connection broke), Qt's idea is in its own units, which a scale factor makes coarser; while
// that still agrees with the pixel known, the pixel is the answer.
constexpr const char *knownPlace = "perikamScreenPlace";

void remember(QWidget &window, QPoint at)
{
    // Each change of a property is an event to the window: none on the click path, where the
    // place asked for is most often the one known already.
    if (window.property(knownPlace) != QVariant(at))
        window.setProperty(knownPlace, at);
}

QPoint lastKnown(QWidget &window)
{
    const QVariant known = window.property(knownPlace);
    if (known.isValid() && qtPlace(known.toPoint()) == window.pos())
        return known.toPoint();
    return toScreenPixels(window.pos());
}

// Asks for the window's pixels at the point: of Qt, which then knows the place, where Qt's
// coordinates can name the pixel and Qt does not believe the window is there already; of the
// X server directly where they cannot (a scale factor that is not a whole number, or an odd
// pixel at a factor of 2).
void place(QWidget &window, QPoint to)
{
    const QPoint asked = qtPlace(to);
    const bool exact = toScreenPixels(asked) == to;
    const bool byQt = !onX(window) || (exact && window.pos() != asked);
    if (tracingPointer())
        traceLine("ask " + tracePlace(to) + (byQt ? " of Qt" : " of the server") + ", Qt has it at "
            + tracePlace(window.pos()));
    if (byQt) {
        window.move(asked);
        return;
    }
    configureTo(window, to);
}

// Brings a window to a place asked for before it was on screen, once the manager has placed
// it: a few looks during its first half second on screen, nothing afterwards.
class Arrival : public QObject
{
public:
    static Arrival *find(QWidget &window)
    {
        for (QObject *child : window.children())
            if (auto *arrival = dynamic_cast<Arrival *>(child))
                return arrival;
        return nullptr;
    }

    static Arrival &of(QWidget &window)
    {
        Arrival *arrival = find(window);
        return arrival ? *arrival : *new Arrival(window);
    }

    // The place asked for, until the manager has placed the window and it has been looked at.
    std::optional<QPoint> pending() const { return mLooked ? std::nullopt : mWanted; }

    void aim(QPoint to)
    {
        mWanted = to;
        mLooked = false;
        mLook = 0;
        mRequests = 0;
        mWindow.installEventFilter(this);
    }

    void cancel()
    {
        mWanted.reset();
        mWindow.removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The first paint on screen: the manager has mapped the window where it chose.
        if (event->type() == QEvent::Paint && mWanted && mWindow.testAttribute(Qt::WA_Mapped)) {
            mWindow.removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { look(); });
        }
        return false;
    }

private:
    explicit Arrival(QWidget &window) : QObject(&window), mWindow(window) { }

    void look()
    {
        if (!mWanted)
            return; // the user moved the star meanwhile
        mLooked = true;
        const std::optional<QPoint> now = onX(mWindow) ? rootOrigin(mWindow) : std::nullopt;
        if (!now || mLook + 1 == int(std::size(looks))) {
            settle(now);
            return;
        }
        if (*now != *mWanted && mRequests < maxRequests) {
            // First a move after the map; then as a pager asks, which some managers honour
            // where they refuse the program's own move.
            if (mRequests++ % 2 == 0)
                configureTo(mWindow, *mWanted);
            else
                askAsPager(mWindow, *mWanted);
        }
        ++mLook;
        QTimer::singleShot(looks[mLook] - looks[mLook - 1], this, [this] { look(); });
    }

    // Where the manager keeps the window, it stays; Qt is told, so that its own requests
    // start from the truth.
    void settle(std::optional<QPoint> now)
    {
        mWanted.reset();
        if (now && mWindow.pos() != qtPlace(*now))
            tellQt(mWindow, *now);
    }

    QWidget &mWindow;
    std::optional<QPoint> mWanted;
    bool mLooked = false; // the place has been looked at since the window was mapped
    int mLook = 0; // index into looks
    int mRequests = 0; // requests made since the place was asked for
};

// XWayland names itself by an extension since 23.1; before, only by its screens' names.
bool onXWayland()
{
    if (!x11::connection())
        return false;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return x11::hasExtension("XWAYLAND")
        || (screen && screen->name().startsWith(QLatin1String("XWAYLAND")));
}

} // namespace

void placeItselfUnderSway(QWidget &window)
{
    // SWAYSOCK, sway's IPC socket, reaches every program of its session; that the X server is
    // an XWayland tells it is sway's, not another display the program was started on. Neither
    // waits for sway's window manager, which XWayland may start after the program's connection.
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK") && onXWayland())
        window.setWindowFlag(Qt::X11BypassWindowManagerHint);
}

bool placesItself(const QWidget &window)
{
    return window.windowFlags() & Qt::X11BypassWindowManagerHint;
}

bool placeKnown()
{
    const QString name = QGuiApplication::platformName();
    return x11::connection() || name == QLatin1String("offscreen")
        || name == QLatin1String("minimal");
}

QPoint windowPos(QWidget &window)
{
    if (!onX(window))
        return lastKnown(window);
    // Not yet placed by the manager: the place asked for, so a close at once keeps it.
    if (const Arrival *arrival = Arrival::find(window); arrival && arrival->pending())
        return *arrival->pending();
    if (const std::optional<QPoint> at = rootOrigin(window)) {
        remember(window, *at);
        return *at;
    }
    return lastKnown(window);
}

void moveWindow(QWidget &window, QPoint to)
{
    remember(window, to);
    Arrival &arrival = Arrival::of(window);
    if (!window.testAttribute(Qt::WA_Mapped)) {
        place(window, to);
        arrival.aim(to);
        return;
    }
    arrival.cancel();
    place(window, to);
}

void movePopup(QWidget &window, QPoint to)
{
    // Qt is told the place where its units can name it (a window it makes anew starts there),
    // and the server is asked in any case: Qt's idea of the place lags behind a move that
    // someone else made until Qt has handled the server's notice of it, and Qt does not move a
    // window to where it thinks the window is already.
    const QPoint asked = qtPlace(to);
    if (toScreenPixels(asked) == to || !x11::connection())
        window.move(asked);
    if (!x11::connection())
        return;
    window.winId(); // the native window, to be placed before it is shown
    configureTo(window, to);
}

} // namespace platform
