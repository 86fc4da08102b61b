#pragma once

// What the X server tells of a window of ours, whoever caused it, heard from Qt's own events.
// Inert when the program does not run on X.

#include <functional>

class QWidget;

namespace platform {

// Calls back from the event loop after each notice that the window was moved, resized or
// restacked, for as long as it lives. Qt's move events miss some: Qt keeps only the last of
// several notices that wait together, and compares its place with the one it knew, which is
// stale after a move this layer asked of the server directly (a place Qt's units cannot name).
void whenConfigured(QWidget &window, std::function<void()> then);

// Calls back once, from the event loop, when the window's X window has been destroyed by
// someone other than Qt. Another client may do that (xdotool windowclose, a script's
// XDestroyWindow); Qt carries on without it, so the program would run on with nothing on screen.
void whenDestroyedFromOutside(QWidget &window, std::function<void()> then);

} // namespace platform
