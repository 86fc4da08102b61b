#pragma once

// The balloon as assistive technologies see it: a notification whose name is the reading, so that a
// screen reader says the time when the balloon appears.

class QAccessibleInterface;
class QObject;
class QString;
class TForm3;

// A factory for QAccessible::installFactory: the balloon's own description, null for anything
// else.
QAccessibleInterface *balloonAccessible(const QString &className, QObject *object);

// Tells assistive tools that the balloon has appeared: Qt tells them of no tooltip window that
// shows. Nothing while none listens.
void announceShown(TForm3 &balloon);
