#pragma once

// A star saved where no screen shows it could be neither clicked, moved nor closed from its
// menu. Only then is it brought to the nearest place wholly on the nearest screen; a star that
// shows even one pixel stays exactly where it was saved, partly off the screen included.

#include <QList>
#include <QPoint>
#include <QRect>

// The star's box: the star's shape, not the whole window, is what the user must reach.
inline constexpr QSize starBox{63, 61};

QPoint reachablePosition(QPoint saved, const QList<QRect> &screens);
