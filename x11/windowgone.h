#pragma once

// Another client may destroy a window of ours (xdotool windowclose, a script's XDestroyWindow).
// Qt carries on without it, so the program would run on with nothing on screen; it is told
// instead, to end as a close would. Inert when the program does not run on X.

#include <functional>

class QWidget;

namespace platform {

// Calls back once, from the event loop, when the window's X window has been destroyed by
// someone other than Qt. The watch ends with the window.
void whenDestroyedFromOutside(QWidget &window, std::function<void()> then);

} // namespace platform
