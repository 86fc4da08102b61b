#pragma once

// The star window: a borderless, always-on-top window cut to a ten-cornered star, showing the
// portrait photograph or, with it hidden, a coloured face with a black outline.

#include "calendar.h"
#include "foreground.h"
#include "positionfile.h"
#include "starstate.h"
#include "timer.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

class QAction;
class QLabel;
class QMenu;
class TForm2;
class TForm3;
struct TimeReading;

class TForm1 : public QWidget
{
public:
    // The photograph is a JPEG file's bytes; one that cannot be decoded leaves the face alone.
    // The position file keeps the star's place between runs.
    TForm1(platform::TimerSource &timers, std::span<const unsigned char> photo,
        inifile::PositionFile positionFile, QWidget *parent = nullptr);
    ~TForm1() override;

    // The balloon that a click shows; made after the star, so handed over once it exists.
    void setBalloon(TForm3 *balloon) { Form3 = balloon; }
    // Replaces the popup menu as the answer to a right click without movement (for tests).
    void setMenuRequest(std::function<void(QPoint)> request) { mMenuRequest = std::move(request); }
    // Runs once, a moment after the star has first come on screen.
    void setWhenOnScreen(std::function<void()> then) { mWhenOnScreen = std::move(then); }

    // Saves the position without asking anyone: for ends that cannot be refused. The message
    // of a failed write, or nothing.
    std::optional<std::string> savePositionNow();

    const StarState &starState() const { return state; }
    QColor faceColour() const { return mFace; }
    bool photoVisible() const;
    bool hasPhoto() const;
    const platform::Timer &pressTimer() const { return Timer1; }
    const platform::Timer &faceTimer() const { return Timer2; }
    const platform::Timer &balloonTimer() const { return timFukidas; }
    QMenu *popupMenu() const { return PopupMenu1; }
    TForm2 *helpWindow() const { return Form2.get(); }

    // A new region of the star's outline, in the pixels of a window drawn at the scale (device
    // pixels per unit of the window's coordinates).
    static QRegion makeRgn(qreal scale = 1);

    // What assistive tools ask of the star, for whoever cannot aim at it: each does what its
    // gesture does, at the star's middle, wherever the pointer is.
    void clickByRequest(); // the time, as a click
    void longPressByRequest(); // the photograph hidden or shown, as a long press
    void menuByRequest(); // the menu, as a right click

    // Each repaints the star.
    void setFace(const QColor &colour);
    void setPhotoVisible(bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void FormShow();
    bool FormCloseQuery();
    void FormPaint(QPainter &painter);
    void starIsOnScreen();
    void futiRgn(QPainter &painter, const QRegion &region);
    void loadPosition();
    void followScreens();
    void keepReachable();

    // The pointer gestures.
    // Each point is where the event happened on the screen.
    void WMLButtonDown(quint64 time); // the press's time on the X server's clock, in ms
    void WMLButtonUp(QPoint P);
    void WMRButtonDown(QPoint P);
    void WMRButtonUp(QPoint P);
    void WMMouseMove(QPoint P);
    static bool rightAlone(const QMouseEvent &event);
    void trace(const QMouseEvent &event);
    void Timer1Timer();
    void longPressByTheClock(quint64 releaseTime);
    void reachLongPress();
    void Timer2Timer();
    void startFaceFlash();
    QPoint starMiddle();

    // The balloon's countdown.
    void showBalloon(QPoint P, const TimeReading &reading);
    void timFukidasTimer();

    // The popup menu and the foreground watch.
    QMenu *createPopupMenu1();
    void popupAt(QPoint P);
    void pmSaisyouClick();
    void pmCanselClick();
    void pmVajHelClick();
    void pmSyuryoClick();
    void Timer3Timer();
    void restoreAfterMinimize();

    StarState state;
    CalendarTables tables;
    QColor mFace;
    QLabel *Image1;
    QMenu *PopupMenu1;
    TForm3 *Form3 = nullptr;
    std::unique_ptr<TForm2> Form2; // made on the first request, kept until the end
    bool mHelpShownBeforeMinimize = false;
    inifile::PositionFile mPositionFile;
    std::optional<QPoint> mPlaceBeforeScreenChange; // while a change of screens is judged
    platform::ForegroundWatch mForeground;
    std::function<void(QPoint)> mMenuRequest;
    std::function<void()> mWhenOnScreen;

    platform::Timer Timer1; // the press: its fourth tick makes a long press
    platform::Timer Timer2; // the face flash: its second tick brings the face back to cyan
    platform::Timer timFukidas; // the balloon: its tenth tick hides it
};
