/*
 * Ties a callback to the application's native event filters for the lifetime of one object.
 */
#include "xevents.h"

#include <QCoreApplication>

#include <utility>

namespace platform {

XEventWatch::XEventWatch(std::function<void(const xcb_generic_event_t &)> hear)
    : mHear(std::move(hear))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

XEventWatch::~XEventWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XEventWatch::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    // The type name tells what message points to, so it must be compared before the cast.
    if (type == "xcb_generic_event_t")
        mHear(*static_cast<const xcb_generic_event_t *>(message));
    return false; // Qt handles every event as usual
}

} // namespace platform
