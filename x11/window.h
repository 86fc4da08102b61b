#pragma once

#include <functional>

// What the forms ask of the window system beyond what QWidget offers directly.

class QString;
class QWidget;

namespace platform {

// Lets a compositing manager draw the window as its shape alone. Managers give a plain window a
// shadow of its whole rectangle, which darkens what lies around and beneath a cut window; they
// give none to a window with an alpha channel. Every pixel painted inside the shape stays
// opaque, so without a compositor nothing changes. Call before the window is first shown.
void drawShapeOnly(QWidget &window);

// A window shown without taking the focus, as some managers only allow when it says it takes no
// keyboard input at all; once it is on screen, acceptFocus lets a click give it the focus, so
// that the close key works on it. Call showWithoutFocus before the window is first shown.
void showWithoutFocus(QWidget &window);
void acceptFocus(QWidget &window);

// Calls then once, just after the window's first paint: Qt paints a window once the window
// system has put it on screen.
void whenFirstOnScreen(QWidget &window, std::function<void()> then);

// Keeps a managed window out of the taskbar and the pager. Write it before every show: the
// window manager forgets it whenever the window is withdrawn.
void keepOutOfTaskbar(QWidget &window);

// Asks the window manager to minimize the window, every time. Qt's own minimize does nothing
// while Qt believes the window minimized, and it keeps believing so when the manager restored
// the window before Qt had seen it minimized (a quick restore while the program was busy).
// Once the manager has shown the window again after that minimize, calls restored: when the
// window's WM_STATE next reads normal after a change. A program busy meanwhile hears of both
// changes late and reads normal at the first, where Qt, which reads the state at each notice
// too, sees no minimize at all and so no restore.
void minimize(QWidget &window, std::function<void()> restored);

// The standard error box, modal, with the message and an OK button.
void showErrorBox(QWidget *parent, const QString &message);

} // namespace platform
