#pragma once

// The star window: a borderless, always-on-top window cut to a ten-cornered star, showing the
// portrait photograph or, with it hidden, a coloured face with a black outline.

#include "calendar.h"
#include "starstate.h"
#include "timer.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <span>

class QLabel;
class TForm3;
struct TimeReading;

class TForm1 : public QWidget
{
public:
    // The photograph is a JPEG file's bytes; one that cannot be decoded leaves the face alone.
    TForm1(platform::TimerSource &timers, std::span<const unsigned char> photo,
        QWidget *parent = nullptr);

    // The balloon that a click shows; made after the star, so handed over once it exists.
    void setBalloon(TForm3 *balloon) { Form3 = balloon; }
    // Where a right click without movement asks for the popup menu.
    void setMenuRequest(std::function<void(QPoint)> request) { mMenuRequest = std::move(request); }
    // Runs once, after the star has been painted for the first time.
    void setFirstPaintDone(std::function<void()> done) { mFirstPaintDone = std::move(done); }

    const StarState &starState() const { return state; }
    QColor faceColour() const { return mFace; }
    bool photoVisible() const;
    bool hasPhoto() const;
    const platform::Timer &pressTimer() const { return Timer1; }
    const platform::Timer &faceTimer() const { return Timer2; }
    const platform::Timer &balloonTimer() const { return timFukidas; }

    // A new region of the star's outline, in window coordinates.
    static QRegion makeRgn();

    // Each repaints the star.
    void setFace(const QColor &colour);
    void setPhotoVisible(bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void FormShow();
    void FormPaint(QPainter &painter);
    void futiRgn(QPainter &painter, const QRegion &region);

    // The pointer gestures.
    void WMLButtonDown();
    void WMLButtonUp();
    void WMRButtonDown();
    void WMRButtonUp();
    void WMMouseMove();
    void Timer1Timer();
    void Timer2Timer();
    void startFaceFlash();

    // The balloon's countdown.
    void showBalloon(QPoint P, const TimeReading &reading);
    void timFukidasTimer();

    StarState state;
    CalendarTables tables;
    QColor mFace;
    QLabel *Image1;
    TForm3 *Form3 = nullptr;
    std::function<void(QPoint)> mMenuRequest;
    std::function<void()> mFirstPaintDone;

    platform::Timer Timer1; // the press: its fourth tick makes a long press
    platform::Timer Timer2; // the face flash: its second tick brings the face back to cyan
    platform::Timer timFukidas; // the balloon: its tenth tick hides it
};
