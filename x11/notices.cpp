#include "notices.h"

#include "x11.h"
#include "xevents.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace platform {

namespace {

// Both notices are read through one layout, below: their windows lie at the same places.
static_assert(
    offsetof(xcb_configure_notify_event_t, event) == offsetof(xcb_destroy_notify_event_t, event)
    && offsetof(xcb_configure_notify_event_t, window)
        == offsetof(xcb_destroy_notify_event_t, window));

// Qt selects the structure events of its windows, so the server reports them to Qt's own
// connection. When Qt itself destroys the window (to make a new one, or at the end), the widget
// has let that window go by the time the notice arrives, so it no longer matches.
class NoticeWatch : public QObject
{
public:
    enum class Calls { EachTime, Once };

    NoticeWatch(QWidget &window, std::uint8_t code, Calls calls, std::function<void()> then)
        : QObject(&window), mWindow(&window), mCode(code), mCalls(calls), mThen(std::move(then))
    {
    }

private:
    void hear(const xcb_generic_event_t &event)
    {
        if (!mThen || !mWindow || eventCode(event) != mCode)
            return;
        // Configure and destroy notices both begin with the window that hears and the window
        // the notice is of: the window's own notice, not one its parent hears of it.
        const auto &notice = reinterpret_cast<const xcb_destroy_notify_event_t &>(event);
        if (notice.event != notice.window
            || notice.window != xcb_window_t(mWindow->internalWinId()))
            return;
        // Not from inside Qt's event handling: the callback may move the window again, or end
        // the event loop.
        QTimer::singleShot(0, this, mCalls == Calls::Once ? std::exchange(mThen, nullptr) : mThen);
    }

    QPointer<QWidget> mWindow;
    std::uint8_t mCode;
    Calls mCalls;
    std::function<void()> mThen;
    XEventWatch mWatch{[this](const xcb_generic_event_t &event) { hear(event); }};
};

void watch(QWidget &window, std::uint8_t code, NoticeWatch::Calls calls, std::function<void()> then)
{
    if (x11::connection())
        new NoticeWatch(window, code, calls, std::move(then));
}

} // namespace

void whenConfigured(QWidget &window, std::function<void()> then)
{
    watch(window, XCB_CONFIGURE_NOTIFY, NoticeWatch::Calls::EachTime, std::move(then));
}

void whenDestroyedFromOutside(QWidget &window, std::function<void()> then)
{
    watch(window, XCB_DESTROY_NOTIFY, NoticeWatch::Calls::Once, std::move(then));
}

} // namespace platform
