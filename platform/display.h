#pragma once

// Choosing the window system before Qt starts: the star is a shaped, always-on-top window
// placed at screen coordinates, and that needs X11 (on Wayland, through XWayland).

#include <string>

namespace platform {

// Selects Qt's xcb platform unless the user chose another, and turns off scaling by screen
// resolution: sizes are device pixels. Call before the application object exists.
void chooseWindowSystem();

// Empty when the chosen window system can be reached; otherwise what is missing and how to
// run the program (started as `program`) anyway.
std::string displayProblem(const std::string &program);

} // namespace platform
