#pragma once

// Ticks from the Qt event loop.

#include "timer.h"

#include <QObject>

#include <unordered_map>

namespace platform {

class QtTimerSource : public QObject, public TimerSource
{
public:
    int start(Timer::Period period, Timer &timer) override;
    void stop(int slot) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    std::unordered_map<int, Timer *> mTimers; // by Qt timer id
};

} // namespace platform
