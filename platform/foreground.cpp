#include "foreground.h"

#include "x11.h"

#include <QCoreApplication>

#include <algorithm>

namespace platform {

namespace {

// Whether a running window manager says it keeps _NET_ACTIVE_WINDOW up to date. Its check
// window names itself, so one left behind by a window manager that has gone does not count.
bool supported(xcb_connection_t *c, xcb_window_t root, xcb_atom_t check, xcb_atom_t wanted)
{
    const xcb_window_t checkWindow = x11::cardinal(root, check);
    if (checkWindow == 0 || x11::cardinal(checkWindow, check) != checkWindow)
        return false;
    auto reply = x11::own(xcb_get_property_reply(c,
        xcb_get_property(c, 0, root, x11::atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// The time of an event that carries one; 0 for the others.
std::uint32_t timeOf(const xcb_generic_event_t *event)
{
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        return reinterpret_cast<const xcb_key_press_event_t *>(event)->time;
    case XCB_PROPERTY_NOTIFY:
        return reinterpret_cast<const xcb_property_notify_event_t *>(event)->time;
    default:
        return 0;
    }
}

} // namespace

ForegroundWatch::ForegroundWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

ForegroundWatch::~ForegroundWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void ForegroundWatch::start()
{
    if (mStarted)
        return;
    mStarted = true;
    xcb_connection_t *c = x11::connection();
    if (!c)
        return;
    const xcb_window_t root = x11::rootWindow();
    mActiveAtom = x11::atom("_NET_ACTIVE_WINDOW");
    mCheckAtom = x11::atom("_NET_SUPPORTING_WM_CHECK");
    mEwmh = supported(c, root, mCheckAtom, mActiveAtom);

    // Add property changes to what this program hears of the root, keeping Qt's own choice.
    auto attributes
        = x11::own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
    const std::uint32_t mask
        = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    readActiveWindow();
}

void ForegroundWatch::readActiveWindow()
{
    xcb_connection_t *c = x11::connection();
    if (!c)
        return;
    if (mEwmh) {
        mActive = x11::cardinal(x11::rootWindow(), mActiveAtom);
        return;
    }
    auto focus = x11::own(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    mActive = focus && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT ? focus->focus : 0;
}

WId ForegroundWatch::foregroundWindow()
{
    if (mStarted && !mEwmh)
        readActiveWindow(); // nobody announces changes: ask
    return mActive;
}

void ForegroundWatch::setForegroundWindow(WId window)
{
    xcb_connection_t *c = x11::connection();
    if (!c || window == 0)
        return;
    if (!mStarted)
        start();
    const auto target = xcb_window_t(window);
    if (mEwmh) {
        // As a pager asks (source 2), with the time of the user's choice, so that the window
        // manager's focus-stealing prevention lets it through.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = mActiveAtom;
        message.data.data32[0] = 2;
        message.data.data32[1] = mLastEventTime;
        xcb_send_event(c, 0, x11::rootWindow(),
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&message));
    } else {
        // Checked requests: a window that has gone answers with an error that is dropped here
        // instead of reaching the program's error handling.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        std::free(xcb_request_check(
            c, xcb_configure_window_checked(c, target, XCB_CONFIG_WINDOW_STACK_MODE, &above)));
        std::free(xcb_request_check(
            c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, target, mLastEventTime)));
    }
    xcb_flush(c);
}

bool ForegroundWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if (const std::uint32_t time = timeOf(event))
        mLastEventTime = time;
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && mStarted) {
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (change->window != x11::rootWindow())
            return false;
        // A window manager that starts after the star (both in the autostart) is noticed.
        if (change->atom == mCheckAtom) {
            mEwmh = supported(x11::connection(), change->window, mCheckAtom, mActiveAtom);
            readActiveWindow();
        } else if (change->atom == mActiveAtom && mEwmh) {
            readActiveWindow();
        }
    }
    return false; // Qt handles every event as usual
}

} // namespace platform
