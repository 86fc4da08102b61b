// Click to balloon: from the left button's release, sent through XTest without waiting for the
// server, to the map of the balloon's window on the benchmark's own connection. Each click
// waits past the balloon's countdown, so that every click shows a hidden balloon again.

#include "measures.h"

#include <cstdio>
#include <thread>

namespace bench {

std::vector<double> measureClicks(xkit::Display &x, const Options &o)
{
    std::fprintf(stderr, "%d clicks, about 5 s each\n", o.clicks);
    auto p = start(x, o.perikam);
    std::this_thread::sleep_for(1s);
    std::vector<double> latencies;
    for (int i = 0; i < o.clicks; ++i) {
        x.fakeInput(XCB_MOTION_NOTIFY, 0, onTheStar(o));
        click(x, 1);
        const auto released = Clock::now();
        const xcb_window_t balloon
            = x.waitForMap([&](xcb_window_t w) { return xkit::isBalloon(x, w); });
        if (balloon == XCB_WINDOW_NONE)
            break;
        latencies.push_back(ms(Clock::now() - released));
        // Past the countdown: the next click shows a hidden balloon again.
        x.waitForEvent([&](xcb_generic_event_t *e) {
            return (e->response_type & 0x7f) == XCB_UNMAP_NOTIFY
                && reinterpret_cast<xcb_unmap_notify_event_t *>(e)->window == balloon;
        });
        std::this_thread::sleep_for(100ms);
    }
    return latencies;
}

} // namespace bench
