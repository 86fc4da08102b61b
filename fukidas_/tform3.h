#pragma once

// The balloon: an ellipse with a tail that shows the time next to the cursor after a click on
// the star. It lives hidden from start-up to exit and is shown again for every click.

#include <QWidget>

class QLabel;

class TForm3 : public QWidget
{
public:
    explicit TForm3(QWidget *parent = nullptr);

    // The balloon's outline, in window coordinates: the ellipse and the tail whose tip is at
    // (30, 30).
    static QRegion balloonRgn();

    QLabel *label() const { return Label1; }

private:
    void FormCreate();

    QLabel *Label1;
};
