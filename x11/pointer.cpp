#include "pointer.h"

#include "place.h"
#include "scale.h"
#include "shape.h"
#include "x11.h"
#include "xevents.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace {

QPoint pixelOf(QPointF at)
{
    return {int(std::floor(at.x())), int(std::floor(at.y()))};
}

// The root places of the last pointer events the X server sent the program, by their kind and
// time. Qt hands several on together, so a few are kept; events of the same kind and
// millisecond are told apart by the unit Qt rounded them to.
class PointerPlaces
{
public:
    PointerPlaces()
    {
        xcb_connection_t *c = x11::connection();
        constexpr std::string_view name = "XInputExtension";
        auto reply = x11::own(xcb_query_extension_reply(
            c, xcb_query_extension(c, std::uint16_t(name.size()), name.data()), nullptr));
        if (reply && reply->present)
            mXInput = reply->major_opcode;
    }

    // The newest event of the kind and time whose place lies within a unit of Qt's.
    std::optional<QPoint> find(QEvent::Type kind, std::uint32_t time, QPointF qtPlace) const
    {
        for (std::size_t i = 1; i <= mSeen.size(); ++i) {
            const Seen &seen = mSeen[(mNext + mSeen.size() - i) % mSeen.size()];
            const QPointF off = fromScreenPixels(seen.at) - qtPlace;
            if (seen.kind == kind && seen.time == time && std::abs(off.x()) < 1
                && std::abs(off.y()) < 1)
                return seen.at;
        }
        return std::nullopt;
    }

private:
    struct Seen
    {
        QEvent::Type kind = QEvent::None;
        std::uint32_t time = 0;
        QPoint at;
    };

    static QEvent::Type kindOf(int code)
    {
        // The core codes and XInput 2's are the same: press 4, release 5, motion 6.
        switch (code) {
        case XCB_BUTTON_PRESS:
            return QEvent::MouseButtonPress;
        case XCB_BUTTON_RELEASE:
            return QEvent::MouseButtonRelease;
        case XCB_MOTION_NOTIFY:
            return QEvent::MouseMove;
        default:
            return QEvent::None;
        }
    }

    void keep(const xcb_generic_event_t &event)
    {
        const int code = eventCode(event);
        if (code == XCB_GE_GENERIC) {
            // XInput 2's device events, as xcb lays them out: the event type at byte 8, the time
            // at 12, and the root place in 16.16 fixed point at 36 and 40 (xcb puts the full
            // sequence number at 32).
            const auto &generic = reinterpret_cast<const xcb_ge_generic_event_t &>(event);
            if (mXInput < 0 || generic.extension != mXInput)
                return;
            const auto *bytes = reinterpret_cast<const unsigned char *>(&event);
            const QEvent::Type kind = kindOf(read<std::uint16_t>(bytes + 8));
            if (kind != QEvent::None)
                add(kind, read<std::uint32_t>(bytes + 12),
                    pixelOf(QPointF(read<std::int32_t>(bytes + 36) / 65536.0,
                        read<std::int32_t>(bytes + 40) / 65536.0)));
            return;
        }
        const QEvent::Type kind = kindOf(code);
        if (kind == QEvent::None)
            return;
        // Press, release and motion share this layout.
        const auto &core = reinterpret_cast<const xcb_button_press_event_t &>(event);
        add(kind, core.time, QPoint(core.root_x, core.root_y));
    }

    template <typename T> static T read(const unsigned char *at)
    {
        T value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

    void add(QEvent::Type kind, std::uint32_t time, QPoint at)
    {
        mSeen[mNext] = {kind, time, at};
        mNext = (mNext + 1) % mSeen.size();
    }

    int mXInput = -1;
    std::array<Seen, 16> mSeen{};
    std::size_t mNext = 0;
    XEventWatch mWatch{[this](const xcb_generic_event_t &event) { keep(event); }};
};

PointerPlaces *pointerPlaces = nullptr;

} // namespace

void watchPointerPlaces()
{
    if (!pointerPlaces && x11::connection())
        pointerPlaces = new PointerPlaces;
}

QPoint eventScreenPos(const QMouseEvent &event)
{
    // Qt passes on the root coordinates of the X event. Without a scale factor they are the X
    // server's pixels; the pixel is the one the point lies in.
    const QPointF at = event.globalPosition();
    if (qGuiApp->devicePixelRatio() == 1.0)
        return pixelOf(at);
    // With a factor Qt rounds the event's place to its own, coarser units: the X event's own
    // place is the pixel. A double-click's second press is a press to X.
    const QEvent::Type kind
        = event.type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : event.type();
    if (pointerPlaces)
        if (const auto seen = pointerPlaces->find(kind, std::uint32_t(event.timestamp()), at))
            return *seen;
    // Without it, the pointer's place now is exact, and it is the event's own as long as it
    // still lies in the same unit, as it does unless the hand has moved on since; otherwise the
    // event's unit is the best there is.
    const QPoint now = getCursorPos();
    if (fromScreenPixels(now).toPoint() == at.toPoint())
        return now;
    return toScreenPixels(at);
}

QPoint getCursorPos()
{
    // Asked of the X server itself, on the program's own screen: Qt's answer is rounded to its
    // own coordinates, which a scale factor makes coarser than the screen's pixels.
    if (xcb_connection_t *c = x11::connection()) {
        auto reply = x11::own(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, x11::rootWindow()), nullptr));
        if (reply && reply->same_screen)
            return {reply->root_x, reply->root_y};
    }
    return toScreenPixels(QCursor::pos());
}

// A window no manager holds, under sway: sway hands it the pointer only over its input region,
// grab or no grab, so while the mouse is captured the whole window takes it.
void setCapture(QWidget &window)
{
    window.grabMouse();
    if (placesItself(window))
        takeInputOverTheWholeWindow(window, true);
}

void releaseCapture(QWidget &window)
{
    window.releaseMouse();
    if (placesItself(window))
        takeInputOverTheWholeWindow(window, false);
}

namespace {

const char *kindOf(const QMouseEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        return "press";
    case QEvent::MouseButtonRelease:
        return "release";
    case QEvent::MouseButtonDblClick:
        return "double";
    case QEvent::MouseMove:
        return "move";
    default:
        return "other";
    }
}

// Kept for the program's life, as the places of the pointer events are.
XEventWatch *configureWatch = nullptr;

void writeTrace(std::FILE *file, std::string_view line)
{
    std::fprintf(
        file, "%lld %.*s\n", QDateTime::currentMSecsSinceEpoch(), int(line.size()), line.data());
    std::fflush(file);
}

// Each notice of a window's place the program receives, the window manager's (sent) or the
// server's: with the moves asked for, it tells a move the manager left undone from one undone
// again.
void traceConfigureNotify(std::FILE *file, const xcb_generic_event_t &event)
{
    if (eventCode(event) != XCB_CONFIGURE_NOTIFY)
        return;
    const auto &notice = reinterpret_cast<const xcb_configure_notify_event_t &>(event);
    const std::string line = "configure " + std::to_string(notice.window) + " at "
        + tracePlace(QPoint(notice.x, notice.y))
        + ((event.response_type & 0x80) ? " sent" : " server");
    writeTrace(file, line);
}

std::FILE *traceFile()
{
    static std::FILE *file = [] {
        const char *name = std::getenv("PERIKAM_TRACE");
        std::FILE *opened = name && *name ? std::fopen(name, "a") : nullptr;
        if (opened && x11::connection())
            configureWatch = new XEventWatch([opened](const xcb_generic_event_t &event) {
                traceConfigureNotify(opened, event);
            });
        return opened;
    }();
    return file;
}

} // namespace

bool tracingPointer()
{
    return traceFile() != nullptr;
}

void traceLine(std::string_view line)
{
    if (std::FILE *file = traceFile())
        writeTrace(file, line);
}

std::string tracePlace(QPoint p)
{
    return std::to_string(p.x()) + "," + std::to_string(p.y());
}

void tracePointer(QWidget &window, const QMouseEvent &event, std::string_view state)
{
    std::FILE *file = traceFile();
    if (!file)
        return;
    const QPoint at = eventScreenPos(event);
    const QPoint cursor = getCursorPos();
    const QPoint place = windowPos(window);
    writeTrace(file,
        "x-time " + std::to_string(event.timestamp()) + " " + kindOf(event) + " button "
            + std::to_string(int(event.button())) + " buttons "
            + std::to_string(int(event.buttons())) + " at " + tracePlace(at) + " cursor "
            + tracePlace(cursor) + " star " + tracePlace(place) + " " + std::string(state));
}

} // namespace platform
