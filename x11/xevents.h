#pragma once

// Qt's own X events, heard before Qt handles them: the one way this layer listens to the X
// server beside Qt, never taking an event from Qt.

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>

namespace platform {

// Hears each of Qt's X events for as long as it lives.
class XEventWatch : public QAbstractNativeEventFilter
{
public:
    explicit XEventWatch(std::function<void(const xcb_generic_event_t &)> hear);
    ~XEventWatch() override;
    XEventWatch(const XEventWatch &) = delete;
    XEventWatch &operator=(const XEventWatch &) = delete;

private:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override;

    std::function<void(const xcb_generic_event_t &)> mHear;
};

// The event's code, whether the server made it or another client sent it.
inline std::uint8_t eventCode(const xcb_generic_event_t &event)
{
    return event.response_type & 0x7f;
}

} // namespace platform
