// The star's popup menu, its four commands, and the foreground watch that lets "cancel" give
// the focus back to the window the user was working in.

#include "tform1.h"

#include "place.h"
#include "resources.h"
#include "scale.h"
#include "tform2.h"
#include "tform3.h"
#include "window.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace {

struct Item
{
    const char *name;
    const char *caption;
    int icon;
    void (TForm1::*command)();
};

// Opens the menu with its corner on the screen pixel P, exactly, unless Qt moved it to keep it on
// the screen.
void popUp(QMenu &menu, QPoint P)
{
    const QPoint asked = platform::fromScreenPixels(P).toPoint();
    menu.popup(asked);
    if (menu.pos() == asked)
        platform::movePopup(menu, P);
}

} // namespace

QMenu *TForm1::createPopupMenu1()
{
    auto *menu = new QMenu(this);
    // Every separator stays, and the access keys are exactly those of the captions.
    menu->setSeparatorsCollapsible(false);
    const Item items[] = {
        {"pmSaisyou", "最小化(&N)", 0, &TForm1::pmSaisyouClick},
        {"pmCansel", "キャンセル(&C)", 1, &TForm1::pmCanselClick},
        {"pmVajHel", "バージョン＆ヘルプ(&V)", 2, &TForm1::pmVajHelClick},
        {"N1", nullptr, -1, nullptr},
        {"pmSyuryo", "ペリカモの終了(&X)", 3, &TForm1::pmSyuryoClick},
    };
    for (const Item &item : items) {
        if (!item.caption) {
            menu->addSeparator()->setObjectName(QString::fromLatin1(item.name));
            continue;
        }
        QAction *action
            = menu->addAction(QIcon(QPixmap(menuIcon(item.icon))), QString::fromUtf8(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        // One turn of the event loop later: the menu has closed and let go of the keyboard
        // before a window is shown or the focus moves.
        connect(action, &QAction::triggered, this, item.command, Qt::QueuedConnection);
    }
    return menu;
}

void TForm1::popupAt(QPoint P)
{
    if (mMenuRequest)
        mMenuRequest(P);
    else
        popUp(*PopupMenu1, P);
}

void TForm1::pmSaisyouClick()
{
    // The whole program minimizes: the balloon and the help window go with the star, and the
    // taskbar entry brings back what was shown.
    if (Form3)
        Form3->hide();
    mHelpShownBeforeMinimize = Form2 && Form2->isVisible();
    if (mHelpShownBeforeMinimize)
        Form2->hide();
    platform::minimize(*this, [this] { restoreAfterMinimize(); });
    startFaceFlash();
}

void TForm1::restoreAfterMinimize()
{
    if (mHelpShownBeforeMinimize)
        Form2->show();
    mHelpShownBeforeMinimize = false;
    if (Form3 && state.balloonShown) // its countdown still runs
        Form3->show();
}

void TForm1::pmCanselClick()
{
    mForeground.setForegroundWindow(state.lastForeground);
    startFaceFlash();
}

void TForm1::pmVajHelClick()
{
    if (!Form2)
        Form2 = std::make_unique<TForm2>();
    Form2->show();
    Form2->raise();
    Form2->activateWindow();
    startFaceFlash();
}

void TForm1::pmSyuryoClick()
{
    startFaceFlash();
    close(); // the close query saves the position
}

// The foreground watch. It runs on each announcement of the active window, not on a tick:
// a window that was active only for a moment is remembered too, and an untouched star sleeps.
void TForm1::Timer3Timer()
{
    const WId foreground = mForeground.foregroundWindow();
    if (foreground != 0 && foreground != state.starHandle)
        state.lastForeground = foreground;
}
