// The star's pointer gestures: a click shows the time, a long press toggles the photograph.

#include "tform1.h"

#include "facecolours.h"

using namespace std::chrono_literals;

namespace {

// A press held for four ticks of 100 ms counts as long: the face turns yellow, and the release
// toggles the photograph.
constexpr int longPressTicks = 4;

// A press colours the face for two ticks of 100 ms: long enough to be seen, short enough that
// the next press starts from cyan.
constexpr int faceFlashTicks = 2;

} // namespace

void TForm1::Timer1Timer()
{
    if (!state.pressHeld)
        return;
    ++state.pressTicks;
    if (state.pressTicks < longPressTicks)
        return;

    state.pressTicks = 0;
    Timer1.setPeriod(0ms);
    state.pressHeld = false;
    setFace(FaceColour::Yellow); // the button may still be down: releasing now toggles
    state.longPress = true;
}

void TForm1::Timer2Timer()
{
    ++state.flashTicks;
    if (state.flashTicks < faceFlashTicks)
        return;

    state.flashTicks = 0;
    Timer2.setPeriod(0ms); // stopped until the next press colours the face
    setFace(FaceColour::Cyan);
}
