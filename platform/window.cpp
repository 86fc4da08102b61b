#include "window.h"

#include "place.h"
#include "x11.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QRegion>
#include <QTransform>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace platform {

void setWindowRgn(QWidget &window, const QRegion &region)
{
    window.setMask(region);
}

bool hitsWindowRgn(QWidget &window, QPoint screenPixel)
{
    // In the server's pixels throughout: Qt's idea of the window's place and of the pointer are
    // rounded to its own units, which a scale factor makes coarser. The region is the one Qt
    // gives the window system, each rectangle's edges scaled and rounded.
    const qreal factor = window.devicePixelRatioF();
    return QTransform::fromScale(factor, factor)
        .map(window.mask())
        .contains(screenPixel - windowPos(window));
}

void drawShapeOnly(QWidget &window)
{
    window.setAttribute(Qt::WA_TranslucentBackground);
}

void showWithoutFocus(QWidget &window)
{
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
}

void acceptFocus(QWidget &window)
{
    // On the native window alone: changing the widget's flags would make Qt recreate it.
    if (QWindow *native = window.windowHandle())
        native->setFlag(Qt::WindowDoesNotAcceptFocus, false);
}

void minimize(QWidget &window)
{
    if (!x11::connection() || !window.windowHandle()) {
        window.showMinimized();
        return;
    }
    // The request every client may make (ICCCM 4.1.4); the state Qt then reports follows what
    // the manager did, as for a minimize from the taskbar.
    const std::uint32_t iconicState = 3;
    x11::askWindowManager(
        xcb_window_t(window.winId()), x11::atom("WM_CHANGE_STATE"), {iconicState, 0, 0, 0, 0});
}

void keepOutOfTaskbar(QWidget &window)
{
    xcb_connection_t *c = x11::connection();
    if (!c)
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t state = x11::atom("_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms = x11::atoms(id, state);
    for (const char *name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t skip = x11::atom(name);
        if (std::find(atoms.begin(), atoms.end(), skip) == atoms.end())
            atoms.push_back(skip);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
        std::uint32_t(atoms.size()), atoms.data());
}

void showErrorBox(QWidget *parent, const QString &message)
{
    // The caption is the program's title, which its main window carries ("ペリカモ"); the
    // application's display name stays unset, so that Qt adds nothing to any window's title.
    const QString title = parent && !parent->window()->windowTitle().isEmpty()
        ? parent->window()->windowTitle()
        : QGuiApplication::applicationDisplayName();
    QMessageBox::critical(parent, title, message);
}

} // namespace platform
