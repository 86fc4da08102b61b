// The star's pointer gestures: a click shows the time, a long press toggles the photograph,
// a right drag moves the star and a right click asks for the menu.

#include "tform1.h"

#include "facecolours.h"
#include "place.h"
#include "pointer.h"
#include "scale.h"
#include "shape.h"
#include "timereading.h"
#include "window.h"

#include <QMouseEvent>

#include <cstdint>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr auto pressTick = 100ms;
constexpr auto faceTick = 100ms;

// A press held for four ticks of 100 ms counts as long: the face turns yellow, and the release
// toggles the photograph.
constexpr int longPressTicks = 4;

// A press colours the face for two ticks of 100 ms: long enough to be seen, short enough that
// the next press starts from cyan.
constexpr int faceFlashTicks = 2;

} // namespace

// Each handler takes the place the X server gave the event, not the cursor's place when the
// program gets round to it: a press handled after the hand has moved on (a quick flick, a busy
// moment) still starts the drag where it was, and its release still ends it where it was.

void TForm1::mousePressEvent(QMouseEvent *event)
{
    // Where the window system may hand the star a press on its window outside the star (sway's
    // XWayland, where no manager holds it), that press is nobody's. X never does: no round trip
    // for it there.
    if (platform::placesItself(*this)
        && !platform::hitsWindowRgn(*this, platform::eventScreenPos(*event)))
        return;
    if (event->button() == Qt::LeftButton)
        WMLButtonDown(event->timestamp());
    else if (event->button() == Qt::RightButton)
        WMRButtonDown(platform::eventScreenPos(*event));
    trace(*event);
}

void TForm1::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint P = platform::eventScreenPos(*event);
    if (event->button() == Qt::LeftButton) {
        // X hands the release to the window that had the press, wherever it happens; the star
        // counts only a release over itself, so a press released elsewhere times on.
        if (platform::hitsWindowRgn(*this, P)) {
            longPressByTheClock(event->timestamp());
            WMLButtonUp(P);
        }
    } else if (event->button() == Qt::RightButton) {
        // The drag captured the mouse: this release counts wherever it is. It also ends the
        // drag where the hand let go: Qt drops a motion whenever a later one waits behind it,
        // even behind this release, so the last motion seen may lie short of here. Under sway
        // the release may come with the place of the motion before the last, which XWayland
        // hands on only later: there the hand is where the server has the pointer now.
        const bool moved = P != state.rightDownPos;
        const QPoint end = moved && state.rightDragging && platform::placesItself(*this)
            ? platform::getCursorPos()
            : P;
        if (rightAlone(*event) && moved)
            WMMouseMove(end);
        WMRButtonUp(end);
    }
    trace(*event);
}

void TForm1::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double-click starts nothing; its release is judged as any other.
    trace(*event);
}

void TForm1::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::RightButton && rightAlone(*event))
        WMMouseMove(platform::eventScreenPos(*event));
    trace(*event);
}

bool TForm1::rightAlone(const QMouseEvent &event)
{
    // Shift or Ctrl held stops the following until released.
    return !(event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
}

void TForm1::trace(const QMouseEvent &event)
{
    if (!platform::tracingPointer())
        return;
    const StarState &s = state;
    const std::string line = "dragging " + std::to_string(int(s.rightDragging)) + " down "
        + platform::tracePlace(s.rightDownPos) + " offset " + platform::tracePlace(s.dragOffset)
        + " pressHeld " + std::to_string(int(s.pressHeld)) + " longPress "
        + std::to_string(int(s.longPress));
    platform::tracePointer(*this, event, line);
}

void TForm1::WMLButtonDown(quint64 time)
{
    if (state.pressHeld)
        return;
    state.pressTime = time;
    state.longPress = false;
    state.pressHeld = true;
    state.pressTicks = 0;
    Timer1.setPeriod(pressTick);
}

void TForm1::Timer1Timer()
{
    if (!state.pressHeld)
        return;
    ++state.pressTicks;
    if (state.pressTicks < longPressTicks)
        return;
    reachLongPress();
}

void TForm1::longPressByTheClock(quint64 releaseTime)
{
    // The press timer counts from when the program handled the press. A program kept busy
    // handles a press late, and its ticks then lag behind the hand: a press held long enough
    // by the X server's clock is long whatever the timer has counted so far. The clock is in
    // milliseconds and wraps at 32 bits.
    const auto held = std::chrono::milliseconds(std::uint32_t(releaseTime - state.pressTime));
    if (state.pressHeld && state.pressTime != 0 && held >= pressTick * longPressTicks)
        reachLongPress();
}

void TForm1::reachLongPress()
{
    state.pressTicks = 0;
    Timer1.setPeriod(0ms);
    state.pressHeld = false;
    setFace(FaceColour::Yellow); // the button may still be down: releasing now toggles
    state.longPress = true;
}

void TForm1::WMLButtonUp(QPoint P)
{
    state.pressTicks = 0;
    state.pressHeld = false;
    Timer1.setPeriod(0ms);

    if (state.longPress) {
        setFace(FaceColour::Yellow);
        state.photoShown = !state.photoShown;
        setPhotoVisible(state.photoShown);
        // longPress stays set: the next press clears it.
    } else {
        setFace(FaceColour::Green);
        showBalloon(P, makeTimeReading(tables, readLocalClock()));
    }
    startFaceFlash();
}

void TForm1::startFaceFlash()
{
    Timer2.setPeriod(faceTick); // a running flash keeps its phase
    state.flashTicks = 0;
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

void TForm1::WMRButtonDown(QPoint P)
{
    state.rightDownPos = P;
    state.dragOffset = P - platform::windowPos(*this);
    state.rightDragging = true;
    platform::setCapture(*this);
}

void TForm1::WMMouseMove(QPoint P)
{
    if (!state.rightDragging)
        return;
    // One move for both coordinates: the window manager is asked once per pointer motion.
    platform::moveWindow(*this, P - state.dragOffset);
}

void TForm1::WMRButtonUp(QPoint P)
{
    if (state.rightDragging) {
        state.rightDragging = false;
        platform::releaseCapture(*this);
    }
    if (P == state.rightDownPos)
        popupAt(P);
    state.dragOffset = QPoint(0, 0);
}

QPoint TForm1::starMiddle()
{
    return platform::windowPos(*this) + platform::toWindowPixels(*this, QPoint(31, 30));
}

void TForm1::clickByRequest()
{
    // A press of the hand under way goes on as it is.
    if (state.pressHeld)
        return;
    WMLButtonDown(0);
    WMLButtonUp(starMiddle());
}

void TForm1::longPressByRequest()
{
    if (state.pressHeld)
        return;
    WMLButtonDown(0);
    reachLongPress();
    WMLButtonUp(starMiddle());
}

void TForm1::menuByRequest()
{
    popupAt(starMiddle());
}
