// The star's place: read from the position file when the star is shown, written whenever the
// star is asked to close.

#include "tform1.h"

#include "place.h"
#include "positionfile.h"
#include "reachable.h"
#include "scale.h"
#include "window.h"

#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace {

// A place in screen pixels, kept where a pixel of the star would show on a screen, else brought
// to the nearest place wholly on one. Judged in the screen's pixels, with the star as drawn at
// the factor of the screen it is nearest: a single column showing at the screen's edge counts
// at every factor.
QPoint reachable(QPoint at)
{
    const QRegion star = TForm1::makeRgn(platform::factorAt(at));
    return reachablePosition(at, star, platform::screensInPixels());
}

} // namespace

void TForm1::loadPosition()
{
    const inifile::Position saved = inifile::loadPosition(mPositionFile);
    platform::moveWindow(*this, reachable(QPoint(saved.left, saved.top)));
}

void TForm1::followScreens()
{
    // The star is judged where it was when the screens changed, as Qt last had it: a window
    // manager moves its windows on the same change (openbox keeps a tenth of a window on a
    // monitor that remains), and a star moved by that to the edge of the screen left would
    // otherwise stay there, mostly hidden, or not, as the two happened to take turns.
    const auto changed = [this] {
        if (!mPlaceBeforeScreenChange)
            mPlaceBeforeScreenChange = platform::toScreenPixels(geometry().topLeft());
        // Queued: a screen that goes away is still listed while its signal is emitted.
        QMetaObject::invokeMethod(this, &TForm1::keepReachable, Qt::QueuedConnection);
    };
    const auto follow = [this, changed](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, changed);
    };
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, follow](QScreen *screen) {
        follow(screen);
        keepReachable();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, changed);
}

void TForm1::keepReachable()
{
    // A monitor unplugged or a resolution lowered may leave no pixel of the star on any
    // screen; the file is written only at the close, as always.
    const QPoint at = platform::windowPos(*this);
    const QPoint before = std::exchange(mPlaceBeforeScreenChange, std::nullopt).value_or(at);
    if (const QPoint to = reachable(before); to != before && to != at)
        platform::moveWindow(*this, to);
}

std::optional<std::string> TForm1::savePositionNow()
{
    // Where the window system cannot tell the place, the file keeps the one it has.
    if (!platform::placeKnown())
        return std::nullopt;
    const QPoint at = platform::windowPos(*this);
    return inifile::savePosition(mPositionFile, {at.x(), at.y()});
}

bool TForm1::FormCloseQuery()
{
    const auto error = savePositionNow();
    if (!error)
        return true;
    platform::showErrorBox(this, QString::fromStdString(*error));
    return false;
}
