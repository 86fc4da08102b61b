#pragma once

// A window shown asks the window manager to map it, once. A manager that is still starting when
// the request comes (openbox started by lxqt-session at the same moment as the programs of the
// session) may drop it, and the window then never shows. Until the window is on screen, the
// request is made again now and then; nothing runs once it is there.

class QWidget;

namespace platform {

// Call right after the window's first show.
void insistOnMap(QWidget &window);

} // namespace platform
