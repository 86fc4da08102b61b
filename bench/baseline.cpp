// The yardstick: the smallest Qt Widgets program with the star's window. Frameless and on top,
// 220 by 193, masked to the same ten-cornered star, showing the same photograph decoded with
// libjpeg, with one 50 ms timer. The benchmark measures perikam against it.

#include "jpegimage.h"
#include "resources.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPolygon>
#include <QRegion>
#include <QTimer>

int main(int argc, char *argv[])
{
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    (void)argc;

    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("baseline"));
    window.setFixedSize(220, 193);
    window.move(192, 107);
    window.setMask(QRegion(QPolygon({{31, 0}, {18, 17}, {0, 23}, {13, 42}, {10, 60}, {31, 51},
                               {52, 60}, {51, 42}, {62, 23}, {44, 17}}),
        Qt::WindingFill));
    QLabel photo(&window);
    if (const auto picture = platform::decodeJpeg(portraitJpeg())) {
        photo.setPixmap(QPixmap::fromImage(*picture));
        photo.resize(picture->size());
    }
    QTimer tick;
    tick.start(50);

    window.show();
    return app.exec();
}
