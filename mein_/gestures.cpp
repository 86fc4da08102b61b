// The star's pointer gestures: a click shows the time, a long press toggles the photograph,
// a right drag moves the star and a right click asks for the menu.

#include "tform1.h"

#include "facecolours.h"
#include "place.h"
#include "pointer.h"
#include "timereading.h"
#include "window.h"

#include <QMouseEvent>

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

void TForm1::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        WMLButtonDown();
    else if (event->button() == Qt::RightButton)
        WMRButtonDown();
}

void TForm1::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // X hands the release to the window that had the press, wherever it happens; the star
        // counts only a release over itself, so a press released elsewhere times on. The
        // pointer's place is the server's: Qt rounds the event's own to its units, which a scale
        // factor makes coarser than the star's pixels.
        if (platform::hitsWindowRgn(*this, platform::getCursorPos()))
            WMLButtonUp();
    } else if (event->button() == Qt::RightButton) {
        WMRButtonUp(); // the drag captured the mouse: this release counts wherever it is
    }
}

void TForm1::mouseDoubleClickEvent(QMouseEvent *)
{
    // The second press of a double-click starts nothing; its release is judged as any other.
}

void TForm1::mouseMoveEvent(QMouseEvent *event)
{
    const bool rightAlone = event->buttons() == Qt::RightButton
        && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    if (rightAlone)
        WMMouseMove();
}

void TForm1::WMLButtonDown()
{
    if (state.pressHeld)
        return;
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

    state.pressTicks = 0;
    Timer1.setPeriod(0ms);
    state.pressHeld = false;
    setFace(FaceColour::Yellow); // the button may still be down: releasing now toggles
    state.longPress = true;
}

void TForm1::WMLButtonUp()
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
        const QPoint P = platform::getCursorPos();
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

void TForm1::WMRButtonDown()
{
    const QPoint P = platform::getCursorPos();
    state.rightDownPos = P;
    state.dragOffset = P - platform::windowPos(*this);
    state.rightDragging = true;
    platform::setCapture(*this);
}

void TForm1::WMMouseMove()
{
    if (!state.rightDragging)
        return;
    // One move for both coordinates: the window manager is asked once per pointer motion.
    platform::moveWindow(*this, platform::getCursorPos() - state.dragOffset);
}

void TForm1::WMRButtonUp()
{
    if (state.rightDragging) {
        state.rightDragging = false;
        platform::releaseCapture(*this);
    }
    const QPoint P = platform::getCursorPos();
    if (P == state.rightDownPos)
        popupAt(P);
    state.dragOffset = QPoint(0, 0);
}
