/*
 * Holds at most one source slot at a time, opened and closed through setPeriod.
 */
#include "timer.h"

namespace platform {

Timer::Timer(TimerSource &source, std::function<void()> onTick)
    : mSource(source), mOnTick(std::move(onTick))
{
}

Timer::~Timer()
{
    setPeriod(Period{0});
}

void Timer::setPeriod(Period period)
{
    if (period.count() < 0)
        period = Period{0};
    if (period == mPeriod)
        return; // a running timer keeps its phase
    if (mSlot >= 0)
        mSource.stop(mSlot);
    // Without this, a period of 0 would leave a dead slot to stop again.
    mSlot = -1;
    mPeriod = period;
    if (mPeriod.count() > 0)
        mSlot = mSource.start(mPeriod, *this);
}

} // namespace platform
