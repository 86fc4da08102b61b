// Drag latency: with the right button held on the star, from each pointer move, sent through
// XTest without waiting for the server, to the ConfigureNotify that puts the window manager's
// frame where the move takes it. The moves go to and fro, three pixels across and two down or
// up, so that the star stays near its place.

#include "measures.h"

#include <cstdio>
#include <thread>

namespace bench {

std::vector<double> measureDrag(xkit::Display &x, const Options &o)
{
    std::fprintf(stderr, "%d drag moves\n", o.moves);
    auto p = start(x, o.perikam);
    std::this_thread::sleep_for(1s);
    QPoint pointer = onTheStar(o), window = windowPlace;
    x.fakeInput(XCB_MOTION_NOTIFY, 0, pointer);
    x.fakeInput(XCB_BUTTON_PRESS, 3);
    std::this_thread::sleep_for(150ms); // the star reads the cursor when it handles the press
    std::vector<double> latencies;
    for (int i = 0; i < o.moves; ++i) {
        const QPoint step((i % 20 < 10) ? 3 : -3, (i % 2) ? 2 : -2);
        pointer += step, window += step;
        x.fakeInput(XCB_MOTION_NOTIFY, 0, pointer);
        const auto moved = Clock::now();
        if (!x.waitForEvent(
                [&](xcb_generic_event_t *e) {
                    if ((e->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
                        return false;
                    const auto *cfg = reinterpret_cast<xcb_configure_notify_event_t *>(e);
                    return cfg->window == p->frame && QPoint(cfg->x, cfg->y) == window;
                },
                2s))
            break;
        latencies.push_back(ms(Clock::now() - moved));
        std::this_thread::sleep_for(20ms);
    }
    x.fakeInput(XCB_BUTTON_RELEASE, 3);
    return latencies;
}

} // namespace bench
