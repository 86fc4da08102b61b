#pragma once

// A window timer that ticks every period until it is stopped. A period of 0 stops it.
// Giving a running timer the period it already has changes nothing: it keeps its phase,
// and a handler that re-arms it resets only its own tick counter.

#include <chrono>
#include <functional>

namespace platform {

class TimerSource;

class Timer
{
public:
    using Period = std::chrono::milliseconds;

    Timer(TimerSource &source, std::function<void()> onTick);
    ~Timer(); // stops first, so no tick reaches a window being destroyed
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void setPeriod(Period period);
    Period period() const { return mPeriod; }
    bool running() const { return mPeriod.count() > 0; }

    // Called by the source when a period has passed.
    void tick() { mOnTick(); }

private:
    TimerSource &mSource;
    std::function<void()> mOnTick;
    Period mPeriod{0};
    int mSlot = -1; // the source's handle while the timer runs
};

// Where ticks come from: the Qt event loop in the program, a VirtualClock in tests.
class TimerSource
{
public:
    virtual ~TimerSource() = default;
    // Starts ticking the timer every period, the first tick one period from now.
    virtual int start(Timer::Period period, Timer &timer) = 0;
    virtual void stop(int slot) = 0;
};

} // namespace platform
