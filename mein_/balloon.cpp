// The balloon's countdown: shown by a click, hidden ten ticks of 500 ms after the last one.

#include "tform1.h"

#include "tform3.h"

using namespace std::chrono_literals;

namespace {

constexpr auto balloonTick = 500ms;
constexpr int balloonTicksShown = 10; // about five seconds

} // namespace

void TForm1::showBalloon(QPoint P, const TimeReading &reading)
{
    if (Form3)
        Form3->showReading(P, reading);
    state.balloonShown = true;
    state.balloonTicks = 0;
    timFukidas.setPeriod(balloonTick); // a running countdown keeps its phase
}

void TForm1::timFukidasTimer()
{
    if (!state.balloonShown)
        return;
    ++state.balloonTicks;
    if (state.balloonTicks < balloonTicksShown)
        return;

    state.balloonTicks = 0;
    timFukidas.setPeriod(0ms);
    state.balloonShown = false;
    if (Form3)
        Form3->hide(); // the window, its shape and its label stay for the next click
}
