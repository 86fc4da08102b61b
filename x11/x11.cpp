/*
 * Borrows Qt's X connection and wraps single requests on it, so nothing here opens or closes a
 * connection. Without one, the calls give back null, zero, false or an empty list instead of
 * failing. The queries send a request and wait at once for its reply, a round trip to the server
 * each time; errors are not collected, so a failed request shows as a null reply. The check for a
 * manager's support builds on the others: atoms name the properties, which are then read from the
 * root window.
 */
#include "x11.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstring>

namespace platform::x11 {

xcb_connection_t *connection()
{
    if (!qGuiApp)
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow()
{
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_WINDOW_NONE;
    // Found once per connection: the foreground watch asks at every property change.
    static xcb_connection_t *foundFor = nullptr;
    static xcb_window_t root = XCB_WINDOW_NONE;
    if (c != foundFor) {
        // The screen DISPLAY names (":1.1" is the second), on which Qt shows the program's
        // windows; Qt was given no other display.
        int screen = 0;
        char *host = nullptr;
        int display = 0;
        // A result of 0 means the name could not be parsed; host is then still null, which free
        // accepts.
        if (!xcb_parse_display(nullptr, &host, &display, &screen))
            screen = 0;
        std::free(host);
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Stopping at rem 1 keeps the iterator on a real screen: with two screens, number 1 takes
        // one step, and number 5 also ends on the second.
        for (int i = 0; i < screen && roots.rem > 1; ++i)
            xcb_screen_next(&roots);
        root = roots.data->root;
        foundFor = c;
    }
    return root;
}

xcb_atom_t atom(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    auto reply = own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void askWindowManager(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    // Window managers select these substructure events on the root window, so the mask is what
    // gets the message to them.
    xcb_send_event(c, 0, rootWindow(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&message));
    // No reply is awaited here, so without the flush the message could stay in the output buffer.
    xcb_flush(c);
}

std::uint32_t cardinal(xcb_window_t window, xcb_atom_t property)
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    // Any type is accepted because callers read properties of different types, WM_STATE among
    // them. The length 1 counts 32-bit units.
    auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
}

std::vector<xcb_atom_t> atoms(xcb_window_t window, xcb_atom_t property)
{
    xcb_connection_t *c = connection();
    if (!c)
        return {};
    // 4096 atoms: more than any window manager supports or any window's state holds.
    auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 4096), nullptr));
    // A property of another type comes back with no value bytes, so it too ends as an empty list.
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make three atoms. They are copied before the reply is
    // freed.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

namespace {

// The running window manager's check window (EWMH), or 0 when none runs. One left behind by a
// manager that has gone no longer names itself.
xcb_window_t managerCheckWindow()
{
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t window = cardinal(rootWindow(), check);
    return window != 0 && cardinal(window, check) == window ? window : 0;
}

} // namespace

bool hasExtension(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    auto reply = own(xcb_query_extension_reply(
        c, xcb_query_extension(c, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply && reply->present;
}

bool managerSupports(xcb_atom_t wanted)
{
    // Checked first because the list on the root window can outlast the manager that wrote it.
    if (managerCheckWindow() == 0)
        return false;
    const auto supported = atoms(rootWindow(), atom("_NET_SUPPORTED"));
    return std::find(supported.begin(), supported.end(), wanted) != supported.end();
}

} // namespace platform::x11
