#pragma once

// A timer source for tests: time stands still until advance() moves it, and then every tick
// that falls due fires in order of time, and of arming for ticks due at the same moment. It
// lives with the tests but keeps the namespace of the platform's TimerSource it stands in for.

#include "timer.h"

#include <cstdint>
#include <vector>

namespace platform {

class VirtualClock : public TimerSource
{
public:
    int start(Timer::Period period, Timer &timer) override;
    void stop(int slot) override;

    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const { return mNow; }

private:
    struct Entry
    {
        int slot;
        std::chrono::milliseconds period;
        std::chrono::milliseconds due;
        Timer *timer;
    };
    std::vector<Entry> mEntries; // in order of arming
    std::chrono::milliseconds mNow{0};
    int mNextSlot = 0;
};

} // namespace platform
