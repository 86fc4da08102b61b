#pragma once

// The X connection Qt uses, for the few requests Qt does not make itself. Everything here is
// inert when the program does not run on X (Qt's offscreen platform in tests).

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::x11 {

// Qt's own connection, or null when not on X11.
xcb_connection_t *connection();
// The root window of the screen the program's windows are on.
xcb_window_t rootWindow();
xcb_atom_t atom(const char *name);

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> own(T *reply)
{
    return Reply<T>(reply, &std::free);
}

// A request about the window to the window manager, as a client message to the root window
// (ICCCM and EWMH requests alike); the data are its five 32-bit values.
void askWindowManager(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data);

// The first 32-bit value of a window property, or 0.
std::uint32_t cardinal(xcb_window_t window, xcb_atom_t property);
// The atoms of a window property that lists atoms (_NET_SUPPORTED, _NET_WM_STATE); empty when
// it has none or is not such a list.
std::vector<xcb_atom_t> atoms(xcb_window_t window, xcb_atom_t property);

// Whether the X server has the extension of that name.
bool hasExtension(const char *name);

// Whether a running window manager lists the atom among what it supports.
bool managerSupports(xcb_atom_t wanted);

} // namespace platform::x11
