#include "configured.h"

#include "x11.h"
#include "xevents.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace platform {

namespace {

class ConfigureWatch : public QObject
{
public:
    ConfigureWatch(QWidget &window, std::function<void()> then)
        : QObject(&window), mWindow(&window), mThen(std::move(then))
    {
    }

private:
    void hear(const xcb_generic_event_t &event)
    {
        if (eventCode(event) != XCB_CONFIGURE_NOTIFY)
            return;
        const auto &notice = reinterpret_cast<const xcb_configure_notify_event_t &>(event);
        // The window's own notice, not one its parent hears of it.
        if (!mWindow || notice.event != notice.window
            || notice.window != xcb_window_t(mWindow->internalWinId()))
            return;
        // Not from inside Qt's event handling: the callback may move the window again.
        QTimer::singleShot(0, this, mThen);
    }

    QPointer<QWidget> mWindow;
    std::function<void()> mThen;
    XEventWatch mWatch{[this](const xcb_generic_event_t &event) { hear(event); }};
};

} // namespace

void whenConfigured(QWidget &window, std::function<void()> then)
{
    if (x11::connection())
        new ConfigureWatch(window, std::move(then));
}

} // namespace platform
