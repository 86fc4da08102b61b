#pragma once

// What the forms ask of the window system beyond what QWidget offers directly.

class QRegion;
class QString;
class QWidget;

namespace platform {

// Cuts the window to the region: outside it the window is neither drawn nor hit by the mouse,
// so clicks there reach whatever lies beneath.
void setWindowRgn(QWidget &window, const QRegion &region);

// Keeps a managed window out of the taskbar and the pager. Write it before every show: the
// window manager forgets it whenever the window is withdrawn.
void keepOutOfTaskbar(QWidget &window);

// The standard error box, modal, with the message and an OK button.
void showErrorBox(QWidget *parent, const QString &message);

} // namespace platform
