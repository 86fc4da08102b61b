// perikam: a star-shaped photograph on the desktop that tells the date and time when clicked.

#include "display.h"
#include "fonts.h"
#include "qttimersource.h"
#include "resources.h"
#include "tform1.h"
#include "tform3.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

int main(int argc, char *argv[])
{
    platform::chooseWindowSystem();
    if (const std::string problem = platform::displayProblem(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }

    // Arguments change nothing: Qt must not read -geometry, -title and the like from them.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    (void)argc;
    // The star decides when the program ends: closing it ends everything.
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(QIcon(QPixmap(programIcon())));
    platform::substituteDesignFonts();

    platform::QtTimerSource timers;
    TForm1 form1(timers, portraitJpeg()); // first: the main window
    TForm3 form3; // hidden until the first click
    form1.setBalloon(&form3);
    form1.setFirstPaintDone([&form3] { form3.prepare(); });
    form1.show();
    return app.exec();
}
