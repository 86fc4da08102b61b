#include "qttimersource.h"

#include <QTimerEvent>

namespace platform {

int QtTimerSource::start(Timer::Period period, Timer &timer)
{
    // Precise: the press and flash thresholds are counted in ticks and must not drift by
    // the 5% a coarse timer allows.
    const int id = startTimer(period, Qt::PreciseTimer);
    if (id > 0)
        mTimers.emplace(id, &timer);
    return id > 0 ? id : -1;
}

void QtTimerSource::stop(int slot)
{
    if (mTimers.erase(slot) > 0)
        killTimer(slot);
}

void QtTimerSource::timerEvent(QTimerEvent *event)
{
    const auto found = mTimers.find(event->timerId());
    if (found != mTimers.end())
        found->second->tick();
}

} // namespace platform
