#include "foreground.h"

#include "pointer.h"
#include "x11.h"
#include "xevents.h"

#include <cstdlib>
#include <string>

namespace platform {

namespace {

// The time of an event that carries one; 0 for the others.
std::uint32_t timeOf(const xcb_generic_event_t *event)
{
    switch (eventCode(*event)) {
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
    : mWatch(
        std::make_unique<XEventWatch>([this](const xcb_generic_event_t &event) { hear(&event); }))
{
}

ForegroundWatch::~ForegroundWatch()
{
    mWatch.reset();
    hearFocusOf(0);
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
    // A manager that keeps _NET_ACTIVE_WINDOW up to date is asked; without one, the focus.
    mEwmh = x11::managerSupports(mActiveAtom);

    // Add property changes (the window manager's announcements) and focus changes (the focus
    // given to or taken from the root itself) to what this program hears of the root, keeping
    // Qt's own choice.
    auto attributes
        = x11::own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
    const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0)
        | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    readActiveWindow();
    if (mOnChange)
        mOnChange();
}

void ForegroundWatch::readActiveWindow()
{
    xcb_connection_t *c = x11::connection();
    if (!c)
        return;
    if (mEwmh) {
        hearFocusOf(0);
        mActive = x11::cardinal(x11::rootWindow(), mActiveAtom);
        return;
    }
    // The focus may move on before this program hears the window that has it: ask again
    // after starting to hear a window, until the answer holds.
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto focus = x11::own(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        mActive = focus && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT ? focus->focus : 0;
        if (!hearFocusOf(std::uint32_t(mActive)))
            break;
    }
}

bool ForegroundWatch::hearFocusOf(std::uint32_t window)
{
    if (window == mFocusHeard)
        return false;
    xcb_connection_t *c = x11::connection();
    if (!c)
        return false;
    // Checked requests throughout: a window that has gone answers with an error that is
    // dropped here instead of reaching the program's error handling.
    if (mFocusHeard != 0) {
        std::free(xcb_request_check(c,
            xcb_change_window_attributes_checked(
                c, mFocusHeard, XCB_CW_EVENT_MASK, &mFocusHeardMask)));
        mFocusHeard = 0;
    }
    if (window == 0)
        return false;
    xcb_generic_error_t *error = nullptr;
    auto attributes = x11::own(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error));
    std::free(error);
    // Gone, or one of this program's own windows, whose focus changes Qt hears already.
    if (!attributes || (attributes->your_event_mask & XCB_EVENT_MASK_FOCUS_CHANGE))
        return false;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_FOCUS_CHANGE;
    if (xcb_generic_error_t *failed = xcb_request_check(
            c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask))) {
        std::free(failed);
        return false;
    }
    mFocusHeard = window;
    mFocusHeardMask = attributes->your_event_mask;
    return true;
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
        x11::askWindowManager(target, mActiveAtom, {2, mLastEventTime, 0, 0, 0});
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

void ForegroundWatch::hear(const void *heard)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(heard);
    if (const std::uint32_t time = timeOf(event))
        mLastEventTime = time;
    if (!mStarted)
        return;
    const auto type = eventCode(*event);
    bool announced = false;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (change->window != x11::rootWindow())
            return;
        // A window manager that starts after the star (both in the autostart) is noticed.
        if (change->atom == mCheckAtom) {
            mEwmh = x11::managerSupports(mActiveAtom);
            announced = true;
        } else {
            announced = change->atom == mActiveAtom && mEwmh;
        }
    } else if ((type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) && !mEwmh) {
        // The focus moved, unless a keyboard grab only borrows it or the pointer only crossed
        // a window while the focus follows the pointer.
        const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
        announced = focus->mode != XCB_NOTIFY_MODE_GRAB && focus->mode != XCB_NOTIFY_MODE_UNGRAB
            && focus->detail != XCB_NOTIFY_DETAIL_POINTER;
    }
    if (announced) {
        readActiveWindow();
        // Which window the program takes for the foreground after each change.
        if (tracingPointer())
            traceLine("foreground " + std::to_string(mActive));
        if (mOnChange)
            mOnChange();
    }
}

} // namespace platform
