#include "windowgone.h"

#include "x11.h"
#include "xevents.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace platform {

namespace {

// Qt selects the structure events of its windows, so the X server reports the destruction to
// Qt's own connection. When Qt itself destroys the window (to make a new one, or at the end), the
// widget has let that window go by the time the notice arrives.
class DestroyWatch : public QObject
{
public:
    DestroyWatch(QWidget &window, std::function<void()> then)
        : QObject(&window), mWindow(&window), mThen(std::move(then))
    {
    }

private:
    void hear(const xcb_generic_event_t &event)
    {
        if (!mThen || eventCode(event) != XCB_DESTROY_NOTIFY)
            return;
        const auto &gone = reinterpret_cast<const xcb_destroy_notify_event_t &>(event);
        if (!mWindow || gone.window != xcb_window_t(mWindow->internalWinId()))
            return;
        // Not from inside Qt's event handling: the callback may end the event loop.
        QTimer::singleShot(0, this, std::exchange(mThen, nullptr));
    }

    QPointer<QWidget> mWindow;
    std::function<void()> mThen;
    XEventWatch mWatch{[this](const xcb_generic_event_t &event) { hear(event); }};
};

} // namespace

void whenDestroyedFromOutside(QWidget &window, std::function<void()> then)
{
    if (x11::connection())
        new DestroyWatch(window, std::move(then));
}

} // namespace platform
