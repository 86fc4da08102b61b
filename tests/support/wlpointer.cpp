// A pointer of a Wayland compositor's own seat, for the tests under sway and labwc: its XWayland's
// clients get these events as a user's, and the compositor itself sees them (its drags follow
// them), which XTest's events, made inside the X server, never reach.
//   wlpointer SOCKET STEP...   steps: "at X Y" (a move to the pixel), "down B" and "up B"
//                              (button 1, 2 or 3), "wait MS"
// Ends with 0 once every step has been delivered; 2 when the compositor or the protocol is
// missing.

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Globals
{
    wl_seat *seat = nullptr;
    zwlr_virtual_pointer_manager_v1 *manager = nullptr;
};

void announce(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat
            = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void withdraw(void *, wl_registry *, uint32_t) { }

const wl_registry_listener registryListener = {announce, withdraw};

uint32_t now()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t fromEnvironment(const char *name, uint32_t otherwise)
{
    const char *value = std::getenv(name);
    return value ? uint32_t(std::atoi(value)) : otherwise;
}

uint32_t linuxButton(int button)
{
    // BTN_LEFT, BTN_MIDDLE, BTN_RIGHT
    return button == 3 ? 0x111 : button == 2 ? 0x112 : 0x110;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: wlpointer SOCKET STEP...\n");
        return 2;
    }
    wl_display *display = wl_display_connect(argv[1]);
    if (!display) {
        std::fprintf(stderr, "wlpointer: no compositor at %s\n", argv[1]);
        return 2;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "wlpointer: the compositor makes no virtual pointers\n");
        return 2;
    }
    zwlr_virtual_pointer_v1 *pointer
        = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    wl_display_roundtrip(display);
    // The seat gains its pointer with this device; its clients (XWayland) take it up first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The extent of the moves: the screen's size, which the steps' pixels lie in.
    const uint32_t width = fromEnvironment("WLPOINTER_WIDTH", 1280);
    const uint32_t height = fromEnvironment("WLPOINTER_HEIGHT", 1024);
    for (int i = 2; i < argc; ++i) {
        char verb[8] = {};
        int a = 0, b = 0;
        const int n = std::sscanf(argv[i], "%7s %d %d", verb, &a, &b);
        const std::string step = n > 0 ? verb : "";
        if (step == "at" && n == 3) {
            zwlr_virtual_pointer_v1_motion_absolute(
                pointer, now(), uint32_t(a), uint32_t(b), width, height);
        } else if ((step == "down" || step == "up") && n == 2) {
            zwlr_virtual_pointer_v1_button(pointer, now(), linuxButton(a),
                step == "down" ? WL_POINTER_BUTTON_STATE_PRESSED
                               : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (step == "wait" && n == 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(a));
            continue;
        } else {
            std::fprintf(stderr, "wlpointer: not a step: %s\n", argv[i]);
            return 2;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
