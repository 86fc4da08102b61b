#include "window.h"

#include "x11.h"
#include "xevents.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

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

namespace {

// Hears the window's first paint, lets it happen, then calls back once and goes.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget &window, std::function<void()> then)
        : QObject(&window), mThen(std::move(then))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && mThen) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                std::exchange(mThen, nullptr)();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> mThen;
};

// Waits for the window's WM_STATE to read normal after a minimize was asked for, then calls
// back once and goes.
class RestoreWatch : public QObject
{
public:
    RestoreWatch(QWidget &window, std::function<void()> restored)
        : QObject(&window), mWindow(xcb_window_t(window.winId())), mWmState(x11::atom("WM_STATE")),
          mRestored(std::move(restored))
    {
    }

private:
    void hear(const xcb_generic_event_t &event)
    {
        if (!mRestored || eventCode(event) != XCB_PROPERTY_NOTIFY)
            return;
        const auto &notice = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        const std::uint32_t normalState = 1;
        if (notice.window != mWindow || notice.atom != mWmState
            || x11::cardinal(mWindow, notice.atom) != normalState)
            return;
        // Not from inside Qt's event handling: the callback shows windows.
        QTimer::singleShot(0, this, [this] {
            if (auto restored = std::exchange(mRestored, nullptr))
                restored();
            deleteLater();
        });
    }

    xcb_window_t mWindow;
    xcb_atom_t mWmState;
    std::function<void()> mRestored;
    XEventWatch mWatch{[this](const xcb_generic_event_t &event) { hear(event); }};
};

} // namespace

void whenFirstOnScreen(QWidget &window, std::function<void()> then)
{
    new FirstPaint(window, std::move(then));
}

void minimize(QWidget &window, std::function<void()> restored)
{
    if (!x11::connection() || !window.windowHandle()) {
        window.showMinimized();
        return;
    }
    // One watch at a time: a second minimize before the restore keeps the first's.
    const auto &children = window.children();
    if (std::none_of(children.begin(), children.end(),
            [](QObject *child) { return dynamic_cast<RestoreWatch *>(child) != nullptr; }))
        new RestoreWatch(window, std::move(restored));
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
