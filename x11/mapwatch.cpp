#include "mapwatch.h"

#include "x11.h"
#include "xevents.h"

#include <QTimer>
#include <QWidget>

#include <chrono>

namespace platform {

namespace {

using namespace std::chrono_literals;

// Waits for the window's MapNotify; at each deadline without it, asks again, unless the manager
// holds the window already (it has given it a WM_STATE, as for a minimize).
class MapWatch : public QObject
{
public:
    explicit MapWatch(QWidget &window)
        : QObject(&window), mWidget(window), mWindow(xcb_window_t(window.winId()))
    {
        mTimer.setSingleShot(true);
        connect(&mTimer, &QTimer::timeout, this, [this] { askAgain(); });
        mTimer.start(mWait);
    }

private:
    void hear(const xcb_generic_event_t &event)
    {
        if (eventCode(event) == XCB_MAP_NOTIFY
            && reinterpret_cast<const xcb_map_notify_event_t &>(event).window == mWindow)
            done();
    }

    void askAgain()
    {
        xcb_connection_t *c = x11::connection();
        auto attributes = x11::own(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, mWindow), nullptr));
        // WM_STATE normal (1) or iconic (3): the manager has it.
        const bool held = !attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED
            || x11::cardinal(mWindow, x11::atom("WM_STATE")) != 0;
        if (held || !mWidget.isVisible() || ++mTries > 5) {
            done();
            return;
        }
        xcb_map_window(c, mWindow);
        xcb_flush(c);
        mWait *= 2;
        mTimer.start(mWait);
    }

    void done()
    {
        mTimer.stop();
        deleteLater();
    }

    QWidget &mWidget;
    xcb_window_t mWindow;
    QTimer mTimer;
    std::chrono::milliseconds mWait = 2s;
    int mTries = 0;
    XEventWatch mWatch{[this](const xcb_generic_event_t &event) { hear(event); }};
};

} // namespace

void insistOnMap(QWidget &window)
{
    if (x11::connection() && window.windowHandle())
        new MapWatch(window);
}

} // namespace platform
