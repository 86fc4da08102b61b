// The star's place: read from the position file when the star is shown, written whenever the
// star is asked to close.

#include "tform1.h"

#include "place.h"
#include "positionfile.h"
#include "reachable.h"
#include "window.h"

#include <QGuiApplication>
#include <QScreen>

void TForm1::loadPosition()
{
    const inifile::Position saved = inifile::loadPosition(mPositionFile);
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    platform::moveWindow(*this, reachablePosition(QPoint(saved.left, saved.top), screens));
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
