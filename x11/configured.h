#pragma once

// Each notice from the X server that a window of ours was moved, resized or restacked, whoever
// asked for it. Qt's move events miss some: Qt keeps only the last of several notices that wait
// together, and compares its place with the one it knew, which is stale after a move this layer
// asked of the server directly (a place Qt's units cannot name). Inert when the program does not
// run on X.

#include <functional>

class QWidget;

namespace platform {

// Calls back from the event loop after each such notice for the window's X window, for as long
// as the window lives.
void whenConfigured(QWidget &window, std::function<void()> then);

} // namespace platform
