// The star's place: read from the position file when the star is shown, written whenever the
// star is asked to close.

#include "tform1.h"

#include "place.h"
#include "positionfile.h"
#include "reachable.h"
#include "window.h"

#include <QGuiApplication>
#include <QScreen>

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
    // Queued: a screen that goes away is still listed while its signal is emitted.
    const auto follow = [this](QScreen *screen) {
        connect(
            screen, &QScreen::geometryChanged, this, &TForm1::keepReachable, Qt::QueuedConnection);
    };
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, follow](QScreen *screen) {
        follow(screen);
        keepReachable();
    });
    connect(
        qApp, &QGuiApplication::screenRemoved, this, &TForm1::keepReachable, Qt::QueuedConnection);
}

void TForm1::keepReachable()
{
    // A monitor unplugged or a resolution lowered may leave no pixel of the star on any
    // screen; the file is written only at the close, as always.
    const QPoint at = platform::windowPos(*this);
    const QPoint reachable = reachablePosition(at, makeRgn(), screenRects());
    if (reachable != at)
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
