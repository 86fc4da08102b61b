#pragma once

// Icons for the windows and the menu that never go through Qt's process-wide pixmap cache: each
// entry of that cache arms a flush timer that wakes the program 30 s later, idle or not.

#include <QIcon>

class QImage;

namespace platform {

// An icon of one picture, handed out as it is or scaled to the size asked for.
QIcon fixedIcon(const QImage &picture);

} // namespace platform
