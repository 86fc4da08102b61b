// perikam: a star-shaped photograph on the desktop that tells the date and time when clicked.

#include "balloonaccessible.h"
#include "counts.h"
#include "display.h"
#include "ends.h"
#include "fonts.h"
#include "idle.h"
#include "mapwatch.h"
#include "positionfile.h"
#include "qttimersource.h"
#include "resources.h"
#include "staraccessible.h"
#include "tform1.h"
#include "tform3.h"

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <csignal>
#include <cstdio>

namespace {

void prepare(QApplication &app)
{
    // The star decides when the program ends: closing it ends everything.
    app.setQuitOnLastWindowClosed(false);
    platform::stayAsleepWhenIdle();
    app.setWindowIcon(QIcon(QPixmap(programIcon())));
    platform::substituteFormFonts();
    // Asked for only while an assistive tool listens.
    QAccessible::installFactory(starAccessible);
    QAccessible::installFactory(balloonAccessible);
}

} // namespace

int main(int argc, char *argv[])
{
    platform::chooseWindowSystem();
    if (const std::string problem = platform::displayProblem(argc > 0 ? argv[0] : "perikam");
        !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }

    // A write to a peer that has gone (a session manager that ended the program and closed its
    // end, a closed standard error) fails; it must not end the program before its save is told.
    std::signal(SIGPIPE, SIG_IGN);

    const platform::SessionInvitation session = platform::takeSessionInvitation(argc, argv);

    // Arguments change nothing: Qt must not read -geometry, -title and the like from them (the
    // session manager's client ID, given back to it, is the one read).
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    prepare(app);

    platform::QtTimerSource timers;
    // first: the main window
    TForm1 form1(timers, portraitJpeg(), inifile::positionFile(PERIKAM_POSITION_FILE_PER_USER));
    TForm3 form3; // hidden until the first click
    form1.setBalloon(&form3);
    form1.setWhenOnScreen([&form3] {
        // Said once the star is up, and the program runs on: the star itself needs no text, and
        // looking through the fonts before would keep it from the screen for a while.
        if (const QString warning = platform::missingFontWarning(); !warning.isEmpty())
            std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
        form3.prepare();
    });
    platform::reportCountsOnSignal({&timers}); // for the soak test only
    const Ends ends(form1, session);

    form1.show();
    platform::insistOnMap(form1);
    return app.exec();
}
