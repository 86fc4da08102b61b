// The kit's display: properties, windows, XTest input, screenshots and events.

#include "xkit.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <poll.h>
#include <xcb/shape.h>
#include <xcb/xtest.h>

namespace xkit {

// Queries to the X server share one xcb connection and wait for their reply; where none comes, as
// for a window that is gone, the answer is empty, a default or false. The searches for a process's
// windows filter by belongsTo, which reads properties through cardinals. Input goes out through
// fakeInput, and the gestures built on it end in a sync, so the server has handled it when they
// return. Events come from one queue: whatever pendingEvents, waitForEvent or pressedOn takes out
// is lost to the others. Call watchTopLevels before counting on waitForMap, which hears of maps
// only through the root's event mask.
Display::Display(const char *name)
{
    int screenNumber = 0;
    mConnection = xcb_connect(name, &screenNumber);
    mScreenNumber = screenNumber;
    // xcb_connect gives a non-null connection even when it fails, so the error must be asked for;
    // there is no setup to walk then.
    if (xcb_connection_has_error(mConnection))
        return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(mConnection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    mScreen = it.data;
}

Display::~Display()
{
    if (mConnection)
        xcb_disconnect(mConnection);
}

xcb_atom_t Display::atom(const char *name)
{
    // The 0 has the server create an atom nobody has interned yet, so NONE means that the request
    // itself failed.
    auto reply = own(xcb_intern_atom_reply(mConnection,
        xcb_intern_atom(mConnection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

Reply<xcb_get_property_reply_t> Display::property(
    xcb_window_t window, const char *name, std::uint32_t longs)
{
    // The length is in units of 4 bytes, and a longer property is cut there. A property that is
    // not set still brings a reply, with format 0, which is why the callers check the format and
    // not just for null.
    return own(xcb_get_property_reply(mConnection,
        xcb_get_property(mConnection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, longs),
        nullptr));
}

std::vector<std::uint32_t> Display::cardinals(xcb_window_t window, const char *name)
{
    auto reply = property(window, name, 1 << 20);
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values. They are copied out before the reply is
    // freed.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

std::string Display::text(xcb_window_t window, const char *name)
{
    auto reply = property(window, name, 1 << 16);
    if (!reply || reply->format != 8)
        return {};
    const auto *value = static_cast<const char *>(xcb_get_property_value(reply.get()));
    // Property text has no terminating null, so the length has to come from the reply.
    return std::string(value, std::size_t(xcb_get_property_value_length(reply.get())));
}

bool Display::hasState(xcb_window_t window, const char *state)
{
    const xcb_atom_t wanted = atom(state);
    for (std::uint32_t s : cardinals(window, "_NET_WM_STATE"))
        if (s == wanted)
            return true;
    return false;
}

xcb_window_t Display::activeWindow()
{
    const auto active = cardinals(root(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? xcb_window_t(XCB_WINDOW_NONE) : active.front();
}

// The PID is what the client wrote on its own window; a window without the property, such as a
// manager's frame may be, belongs to no process here.
bool Display::belongsTo(xcb_window_t window, pid_t pid)
{
    const auto pids = cardinals(window, "_NET_WM_PID");
    return !pids.empty() && pid_t(pids.front()) == pid;
}

// Only windows the manager lists are found, in the order of its list; override-redirect ones such
// as menus need topLevelsOf.
std::vector<xcb_window_t> Display::clientsOf(pid_t pid)
{
    std::vector<xcb_window_t> found;
    for (std::uint32_t window : cardinals(root(), "_NET_CLIENT_LIST"))
        if (belongsTo(window, pid))
            found.push_back(window);
    return found;
}

// Looks at the root's direct children, managed or not and mapped or not. A client that the manager
// has put in a frame is no longer among them; clientsOf or clientWithin finds that one.
std::vector<xcb_window_t> Display::topLevelsOf(pid_t pid)
{
    std::vector<xcb_window_t> found;
    for (xcb_window_t window : children(root()))
        if (belongsTo(window, pid))
            found.push_back(window);
    return found;
}

std::vector<xcb_window_t> Display::listedButGone()
{
    std::vector<xcb_window_t> gone;
    for (std::uint32_t window : cardinals(root(), "_NET_CLIENT_LIST")) {
        auto reply = own(xcb_get_window_attributes_reply(
            mConnection, xcb_get_window_attributes(mConnection, window), nullptr));
        // Asking after a destroyed window brings an error in place of a reply, so null marks a
        // listed window that no longer exists.
        if (!reply)
            gone.push_back(window);
    }
    return gone;
}

xcb_window_t Display::clientWithin(xcb_window_t window, pid_t pid)
{
    return clientWithin(window, pid, 0);
}

// A manager's frame holds the client a level or two down.
xcb_window_t Display::clientWithin(xcb_window_t window, pid_t pid, int depth)
{
    if (belongsTo(window, pid))
        return window;
    // Depth counts from 0 at the starting window. One at depth 3 is still checked itself, but its
    // children are not, so the search ends three levels down.
    if (depth > 2)
        return XCB_WINDOW_NONE;
    for (xcb_window_t child : children(window))
        if (const xcb_window_t found = clientWithin(child, pid, depth + 1))
            return found;
    return XCB_WINDOW_NONE;
}

std::vector<xcb_window_t> Display::children(xcb_window_t window)
{
    auto tree
        = own(xcb_query_tree_reply(mConnection, xcb_query_tree(mConnection, window), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *first = xcb_query_tree_children(tree.get());
    return {first, first + xcb_query_tree_children_length(tree.get())};
}

bool Display::overrideRedirect(xcb_window_t window)
{
    auto reply = own(xcb_get_window_attributes_reply(
        mConnection, xcb_get_window_attributes(mConnection, window), nullptr));
    return reply && reply->override_redirect;
}

bool Display::iconic(xcb_window_t window)
{
    const auto state = cardinals(window, "WM_STATE");
    // 3 is IconicState in ICCCM, held in the first value. A window without the property counts as
    // not iconic.
    return !state.empty() && state.front() == 3;
}

xcb_window_t Display::inputFocus()
{
    auto reply
        = own(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr));
    // The focus may also be the special value PointerRoot (1), which is no window's ID.
    return reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
}

bool Display::viewable(xcb_window_t window)
{
    auto reply = own(xcb_get_window_attributes_reply(
        mConnection, xcb_get_window_attributes(mConnection, window), nullptr));
    // Viewable asks for more than mapped: every ancestor must be mapped too, so a mapped client in
    // an unmapped frame fails.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

QPoint Display::rootPosition(xcb_window_t window)
{
    // Geometry would give the place relative to the parent, which may be a frame; translating the
    // window's own (0, 0) gives its place on the root. Without a reply the result is (0, 0) as
    // well.
    auto reply = own(xcb_translate_coordinates_reply(
        mConnection, xcb_translate_coordinates(mConnection, window, root(), 0, 0), nullptr));
    return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
}

QSize Display::size(xcb_window_t window)
{
    auto reply
        = own(xcb_get_geometry_reply(mConnection, xcb_get_geometry(mConnection, window), nullptr));
    return reply ? QSize(reply->width, reply->height) : QSize();
}

bool Display::placedAt(xcb_window_t window, QPoint at)
{
    if (!waitFor([&] { return rootPosition(window) == at; }, std::chrono::seconds(5)))
        return false;
    // A window passing through the place, or moved again by the manager, must not count, so the
    // place is read once more after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return rootPosition(window) == at;
}

QRegion Display::boundingShape(xcb_window_t window)
{
    auto reply = own(xcb_shape_get_rectangles_reply(mConnection,
        xcb_shape_get_rectangles(mConnection, window, XCB_SHAPE_SK_BOUNDING), nullptr));
    QRegion region;
    if (!reply)
        return region;
    const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply.get());
    // The rectangles are relative to the window's own origin, not to the root.
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    return region;
}

QImage Display::screenshot(const QRect &area)
{
    auto reply = own(xcb_get_image_reply(mConnection,
        xcb_get_image(mConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), std::int16_t(area.x()),
            std::int16_t(area.y()), std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u),
        nullptr));
    // The server refuses an area reaching outside the screen, which leaves no reply and so a null
    // image. Other depths may have another pixel layout than the one assumed below.
    if (!reply || reply->depth != 24)
        return {};
    // 24-bit TrueColor arrives as 32 bits a pixel, BGRX: the layout of Format_RGB32.
    const QImage view(
        xcb_get_image_data(reply.get()), area.width(), area.height(), QImage::Format_RGB32);
    // The view only borrows the reply's bytes, which are freed on return; the copy owns its
    // pixels.
    return view.copy();
}

void Display::moveTo(QPoint at)
{
    // XTest moves the pointer within the screen it is on; a warp takes it to this screen first.
    auto pointer = own(
        xcb_query_pointer_reply(mConnection, xcb_query_pointer(mConnection, root()), nullptr));
    if (pointer && !pointer->same_screen)
        xcb_warp_pointer(mConnection, XCB_WINDOW_NONE, root(), 0, 0, 0, 0, std::int16_t(at.x()),
            std::int16_t(at.y()));
    fakeInput(XCB_MOTION_NOTIFY, 0, at);
    sync();
}

void Display::button(int button, bool down, std::uint32_t delayMs)
{
    // The press or release happens wherever the pointer is, so moveTo comes first. The server
    // holds back this client's later requests during the delay, and the sync therefore waits it
    // out too.
    fakeInput(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(button), {}, delayMs);
    sync();
}

void Display::click(QPoint at, int which)
{
    moveTo(at);
    button(which, true);
    button(which, false);
}

void Display::key(std::uint32_t keysym, bool down)
{
    // Keycode 0 means that no key carries the symbol, and then nothing is sent.
    if (const std::uint8_t code = keycode(keysym)) {
        fakeInput(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code);
        sync();
    }
}

void Display::type(std::uint32_t keysym)
{
    key(keysym, true);
    key(keysym, false);
}

std::uint8_t Display::keycode(std::uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(mConnection);
    // Both ends are included: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto reply = own(xcb_get_keyboard_mapping_reply(mConnection,
        xcb_get_keyboard_mapping(mConnection, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!reply)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    // The table has keysyms_per_keycode entries for each keycode in turn. With 7 per keycode and a
    // lowest keycode of 8, index 212 belongs to keycode 8 + 212 / 7 = 38. A match in any column
    // will do, but no modifier is pressed for it.
    for (int i = 0; i < count * reply->keysyms_per_keycode; ++i)
        if (syms[i] == keysym)
            return std::uint8_t(setup->min_keycode + i / reply->keysyms_per_keycode);
    return 0;
}

void Display::fakeInput(std::uint8_t type, std::uint8_t detail, QPoint at, std::uint32_t delayMs)
{
    // For motion, detail 0 makes the coordinates absolute on the given root; keys and buttons take
    // no window or place.
    xcb_test_fake_input(mConnection, type, detail, delayMs,
        type == XCB_MOTION_NOTIFY ? root() : xcb_window_t(XCB_WINDOW_NONE), std::int16_t(at.x()),
        std::int16_t(at.y()), 0);
    // No reply is waited for here, so without the flush the request could stay in xcb's buffer.
    xcb_flush(mConnection);
}

xcb_window_t Display::createWindow(const QRect &geometry, std::uint32_t pixel, const char *title)
{
    const xcb_window_t window = xcb_generate_id(mConnection);
    // The values must stand in the order of their mask bits, back pixel before event mask. The
    // button mask is what lets pressedOn see clicks on this window.
    const std::uint32_t values[] = {pixel, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, window, root(), std::int16_t(geometry.x()),
        std::int16_t(geometry.y()), std::uint16_t(geometry.width()),
        std::uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
        XCB_ATOM_STRING, 8, std::uint32_t(std::strlen(title)), title);
    // Placed where asked (USPosition), so the test knows what lies where.
    std::uint32_t hints[18] = {1};
    hints[1] = std::uint32_t(geometry.x());
    hints[2] = std::uint32_t(geometry.y());
    xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // Mapping comes last because the manager reads the title and the hints when it takes the
    // window in.
    xcb_map_window(mConnection, window);
    sync();
    return window;
}

void Display::askWindowManager(
    xcb_window_t window, const char *request, std::array<std::uint32_t, 5> data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(request);
    std::copy(data.begin(), data.end(), message.data.data32);
    // The message names the window but goes to the root, where the manager listens with the
    // substructure masks; sent to the window itself, it would miss the manager.
    xcb_send_event(mConnection, 0, root(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&message));
    sync();
}

xcb_window_t Display::createBeneath()
{
    const xcb_window_t window = createWindow(QRect(0, 0, 900, 700), beneathPixel, "beneath");
    // A window manager still starting up may miss the first map request: ask again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (waitFor([&] { return viewable(window); }, std::chrono::seconds(2)))
            return window;
        // Mapping a window that is already mapped does nothing, so asking again is harmless. Five
        // waits of 2 seconds give the manager about 10 in all.
        xcb_map_window(mConnection, window);
        sync();
    }
    return XCB_WINDOW_NONE;
}

void Display::closeByWindowManager(xcb_window_t window)
{
    askWindowManager(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2}); // time, then source
}

void Display::activate(xcb_window_t window)
{
    // Source 2 speaks as a pager, for the user; a manager may hold back an application's own
    // request as focus stealing.
    askWindowManager(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME}); // source, then time
}

void Display::watchTopLevels()
{
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // This replaces the connection's own event mask on the root and leaves other clients' masks
    // alone, the manager's included.
    xcb_change_window_attributes(mConnection, root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(mConnection);
}

std::vector<std::shared_ptr<xcb_generic_event_t>> Display::pendingEvents()
{
    // The round trip brings in the events the server sent before its reply; polling alone could
    // miss those still on their way.
    sync();
    std::vector<std::shared_ptr<xcb_generic_event_t>> events;
    // Errors of unchecked requests come through this queue too, with response type 0. xcb
    // allocates each event with malloc, hence the free.
    while (xcb_generic_event_t *event = xcb_poll_for_event(mConnection))
        events.emplace_back(event, &std::free);
    return events;
}

bool Display::waitForEvent(
    const std::function<bool(xcb_generic_event_t *)> &wanted, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The queue is emptied before the descriptor is polled: waiting for some reply may already
        // have read events off the socket, and poll would not wake for those. Events that are not
        // wanted are dropped.
        while (xcb_generic_event_t *raw = xcb_poll_for_event(mConnection)) {
            auto event = own(raw);
            if (wanted(event.get()))
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Checked after the queue, so even a limit of 0 looks once at what has arrived.
        if (left.count() <= 0)
            return false;
        pollfd fd{xcb_get_file_descriptor(mConnection), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
}

xcb_window_t Display::waitForMap(
    const std::function<bool(xcb_window_t)> &which, std::chrono::milliseconds limit)
{
    xcb_window_t mapped = XCB_WINDOW_NONE;
    waitForEvent(
        [&](xcb_generic_event_t *event) {
            // The top bit only marks events sent by another client; masking it off leaves the
            // type.
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                return false;
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            // The event field is the window the notice was selected on; the root there means that
            // a direct child of it was mapped.
            if (map->event != root() || !which(map->window))
                return false;
            mapped = map->window;
            return true;
        },
        limit);
    return mapped;
}

void Display::sync()
{
    // The server handles a connection's requests in order, so this reply shows that all earlier
    // ones are done. The focus itself is of no interest.
    std::free(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr));
}

bool Display::pressedOn(xcb_window_t window)
{
    // All pending events are taken out, whichever window they are for, so a second call does not
    // report the same press again.
    for (const auto &event : pendingEvents())
        if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS
            && reinterpret_cast<xcb_button_press_event_t *>(event.get())->event == window)
            return true;
    return false;
}

} // namespace xkit
