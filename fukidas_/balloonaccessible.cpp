/*
 * Describes the balloon to assistive tools through an interface that reads the label's text
 * whenever the name is asked for, so showReading must set that text before it calls announceShown.
 */
#include "balloonaccessible.h"

#include "tform3.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace {

class BalloonAccessible : public QAccessibleWidget
{
public:
    explicit BalloonAccessible(TForm3 &balloon)
        : QAccessibleWidget(&balloon, QAccessible::Notification), mBalloon(balloon)
    {
    }

    // The reading is the balloon's name, announced as it appears; the window's own title is
    // nobody's business.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return mBalloon.label()->text();
        return QAccessibleWidget::text(t);
    }

private:
    TForm3 &mBalloon;
};

} // namespace

QAccessibleInterface *balloonAccessible(const QString &, QObject *object)
{
    if (auto *balloon = dynamic_cast<TForm3 *>(object))
        return new BalloonAccessible(*balloon);
    // Null tells Qt that this factory does not handle the object, leaving it to the others.
    return nullptr;
}

void announceShown(TForm3 &balloon)
{
    // Spares building an event when accessibility is inactive.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent shown(&balloon, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
