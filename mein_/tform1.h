#pragma once

// The star window: a borderless, always-on-top window cut to a ten-cornered star, showing the
// portrait photograph or, with it hidden, a coloured face with a black outline.

#include "calendar.h"
#include "starstate.h"
#include "timer.h"

#include <QColor>
#include <QWidget>

#include <span>

class QLabel;

class TForm1 : public QWidget
{
public:
    // The photograph is a JPEG file's bytes; one that cannot be decoded leaves the face alone.
    TForm1(platform::TimerSource &timers, std::span<const unsigned char> photo,
        QWidget *parent = nullptr);

    const StarState &starState() const { return state; }
    QColor faceColour() const { return mFace; }
    bool photoVisible() const;
    bool hasPhoto() const;

    // A new region of the star's outline, in window coordinates.
    static QRegion makeRgn();

    // Each repaints the star.
    void setFace(const QColor &colour);
    void setPhotoVisible(bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void FormPaint(QPainter &painter);
    void futiRgn(QPainter &painter, const QRegion &region);

    void Timer1Timer();
    void Timer2Timer();

    StarState state;
    CalendarTables tables;
    QColor mFace;
    QLabel *Image1;

    platform::Timer Timer1; // the press: its fourth tick makes a long press
    platform::Timer Timer2; // the face flash: its second tick brings the face back to cyan
};
