#include "windowgone.h"

#include "x11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace platform {

namespace {

// Qt selects the structure events of its windows, so the X server reports the destruction to
// Qt's own connection. When Qt itself destroys the window (to make a new one, or at the end), the
// widget has let that window go by the time the notice arrives.
class DestroyWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    DestroyWatch(QWidget &window, std::function<void()> then)
        : QObject(&window), mWindow(&window), mThen(std::move(then))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~DestroyWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || !mThen)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        const auto *gone = static_cast<const xcb_destroy_notify_event_t *>(message);
        if (!mWindow || gone->window != xcb_window_t(mWindow->internalWinId()))
            return false;
        // Not from inside Qt's event handling: the callback may end the event loop.
        QTimer::singleShot(0, this, std::exchange(mThen, nullptr));
        return false;
    }

private:
    QPointer<QWidget> mWindow;
    std::function<void()> mThen;
};

} // namespace

void whenDestroyedFromOutside(QWidget &window, std::function<void()> then)
{
    if (x11::connection())
        new DestroyWatch(window, std::move(then));
}

} // namespace platform
