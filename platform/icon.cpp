/*
 * Wraps one pixmap in an icon engine of its own, which Qt then asks for every size and mode.
 * actualSize fits the picture into the request, pixmap scales and styles it to that size, and
 * paint centres the result in the target rectangle.
 */
#include "icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

namespace platform {
namespace {

class FixedIconEngine final : public QIconEngine
{
public:
    explicit FixedIconEngine(const QPixmap &picture) : mPicture(picture) { }

    QIconEngine *clone() const override { return new FixedIconEngine(mPicture); }
    QString key() const override { return QStringLiteral("perikam-fixed"); }
    bool isNull() override { return mPicture.isNull(); }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // Shrinks but never enlarges, keeping the proportions: a 64x32 picture asked for at 32x32
        // is bounded to 32x32, then scaled to 32x16. An empty request gives an empty size, which
        // pixmap answers with a null pixmap.
        return mPicture.size().boundedTo(size).isEmpty()
            ? QSize()
            : mPicture.size().scaled(mPicture.size().boundedTo(size), Qt::KeepAspectRatio);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {mPicture.size()}; }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize fit = actualSize(size, mode, state);
        if (fit.isEmpty())
            return {};
        // A scaled copy is made anew at each call and not kept.
        QPixmap shown = fit == mPicture.size()
            ? mPicture
            : mPicture.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // A disabled item looks as the style draws disabled icons; the other modes as they are.
        if (mode == QIcon::Disabled && qApp) {
            const QStyleOption option;
            shown = QApplication::style()->generatedIconPixmap(mode, shown, &option);
        }
        return shown;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap shown = pixmap(rect.size(), mode, state);
        QRect where(QPoint(), shown.size());
        where.moveCenter(rect.center());
        painter->drawPixmap(where, shown);
    }

private:
    QPixmap mPicture;
};

} // namespace

QIcon fixedIcon(const QImage &picture)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new FixedIconEngine(QPixmap::fromImage(picture)));
}

} // namespace platform
