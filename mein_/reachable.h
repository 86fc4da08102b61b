#pragma once

// A star saved where no screen shows it could be neither clicked, moved nor closed from its
// menu. Only then is it brought to the nearest place wholly on the nearest screen; a star that
// shows even one pixel of its shape stays exactly where it was saved, partly off the screen
// included.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>

// The place for a star whose shape, in window coordinates, was saved at `saved`.
QPoint reachablePosition(QPoint saved, const QRegion &shape, const QList<QRect> &screens);
