// Writes the program icon as a PNG file at build time, so the installed icon is the same
// drawing the window shows.

#include "resources.h"

#include <QImage>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const QImage icon(programIcon());
    return !icon.isNull() && icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
