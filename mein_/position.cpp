// The star's place: read from the position file when the star is shown, written whenever the
// star is asked to close.

#include "tform1.h"

#include "place.h"
#include "positionfile.h"
#include "reachable.h"
#include "window.h"

#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace {

QList<QRect> screenRects()
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    return screens;
}

} // namespace

void TForm1::loadPosition()
{
    const inifile::Position saved = inifile::loadPosition(mPositionFile);
    platform::moveWindow(
        *this, reachablePosition(QPoint(saved.left, saved.top), makeRgn(), screenRects()));
}

void TForm1::followScreens()
{
    // The star is judged where it was when the screens changed, as Qt last had it: a window
    // manager moves its windows on the same change (openbox keeps a tenth of a window on a
    // monitor that remains), and a star moved by that to the edge of the screen left would
    // otherwise stay there, mostly hidden, or not, as the two happened to take turns.
    const auto changed = [this] {
        if (!mPlaceBeforeScreenChange)
            mPlaceBeforeScreenChange = geometry().topLeft();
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
    const QPoint reachable = reachablePosition(before, makeRgn(), screenRects());
    if (reachable != before && reachable != at)
        platform::moveWindow(*this, reachable);
}

std::optional<std::string> TForm1::savePositionNow()
{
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
