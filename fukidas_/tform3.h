#pragma once

// The balloon: an ellipse with a tail that shows the time next to the cursor after a click on
// the star. It lives hidden from start-up to exit and is shown again for every click.

#include <QWidget>

#include <optional>

class QLabel;
struct TimeReading;

class TForm3 : public QWidget
{
public:
    explicit TForm3(QWidget *parent = nullptr);

    // The balloon's outline, in the pixels of a window drawn at the scale: the ellipse and the
    // tail whose tip is at (30, 30) of the window's coordinates.
    static QRegion balloonRgn(qreal scale = 1);

    QLabel *label() const { return Label1; }

    // Puts the tail's tip on the screen pixel P and shows the reading there, above every
    // window, without taking the focus.
    void showReading(QPoint P, const TimeReading &reading);

    // Makes the native window and draws a sample once, so that the first click finds the
    // window, the font and its glyphs ready. Call when the star is on screen.
    void prepare();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void FormCreate();
    // The X server moved the shown balloon, or placed it, or raised it.
    void balloonMoved();

    QLabel *Label1;
    std::optional<QPoint> mTipPlace; // where the reading shown last puts the window
    int mPutBack = 0; // times it has been put back there since
};
