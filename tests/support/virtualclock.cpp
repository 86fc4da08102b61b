#include "virtualclock.h"

#include <algorithm>

namespace platform {

int VirtualClock::start(Timer::Period period, Timer &timer)
{
    const int slot = mNextSlot++;
    mEntries.push_back({slot, period, mNow + period, &timer});
    return slot;
}

void VirtualClock::stop(int slot)
{
    std::erase_if(mEntries, [slot](const Entry &e) { return e.slot == slot; });
}

void VirtualClock::advance(std::chrono::milliseconds by)
{
    const auto until = mNow + by;
    for (;;) {
        // The earliest due tick; among equals the first armed (entries stay in arming order).
        auto next = std::min_element(mEntries.begin(), mEntries.end(),
            [](const Entry &a, const Entry &b) { return a.due < b.due; });
        if (next == mEntries.end() || next->due > until)
            break;
        mNow = next->due;
        next->due += next->period;
        Timer *timer = next->timer; // the tick may stop or re-arm timers and move the entries
        timer->tick();
    }
    mNow = until;
}

} // namespace platform
