#include "window.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QRegion>
#include <QWidget>

namespace platform {

void setWindowRgn(QWidget &window, const QRegion &region)
{
    window.setMask(region);
}

void showErrorBox(QWidget *parent, const QString &message)
{
    QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), message);
}

} // namespace platform
