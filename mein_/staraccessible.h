#pragma once

// The star as assistive technologies (screen readers, switch access) see it: one object that can
// be pressed, named by the window's title, with an action for each of its gestures.

class QAccessibleInterface;
class QObject;
class QString;

// A factory for QAccessible::installFactory: the star's own description, null for anything else.
QAccessibleInterface *starAccessible(const QString &className, QObject *object);
