#pragma once

// Choosing the window system before Qt starts: the star is a shaped, always-on-top window
// placed at screen coordinates, and that needs X11 (on Wayland, through XWayland).

#include <string>

namespace platform {

// Selects Qt's xcb platform unless the user chose Qt's offscreen or minimal one: a platform that
// cannot place a window at screen coordinates, Wayland among them, is set aside, alone or in a
// list. The desktop's scale is left to Qt, as for every Qt program: the star's sizes are in
// units that a HiDPI desktop draws as several pixels each. Call before the application object
// exists.
void chooseWindowSystem();

// Empty when the chosen window system can be reached; otherwise what is missing and how to
// run the program (started as `program`) anyway.
std::string displayProblem(const std::string &program);

} // namespace platform
