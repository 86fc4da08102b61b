#include "tform1.h"

#include "tform2.h"

#include "facecolours.h"
#include "fonts.h"
#include "jpegimage.h"
#include "place.h"
#include "pointer.h"
#include "shape.h"
#include "window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QTimer>

#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr QSize clientSize{220, 193};
constexpr QPoint formPosition{192, 107};
constexpr auto afterOnScreen = 200ms;

// A picture that cannot be decoded leaves the label empty, and the face shows.
QLabel *makeImage1(QWidget *parent, std::span<const unsigned char> photo)
{
    auto *label = new QLabel(parent);
    label->move(0, 0);
    // Presses over the photograph belong to the star's own gestures.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (const auto picture = platform::decodeJpeg(photo)) {
        label->setPixmap(QPixmap::fromImage(*picture));
        label->resize(picture->size());
        // Drawn smoothly at the window's scale, not magnified pixel by pixel.
        label->setScaledContents(true);
    }
    return label;
}

} // namespace

TForm1::TForm1(platform::TimerSource &timers, std::span<const unsigned char> photo,
    inifile::PositionFile positionFile, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mFace(palette().color(QPalette::Button)), Image1(makeImage1(this, photo)),
      PopupMenu1(createPopupMenu1()), mPositionFile(std::move(positionFile)),
      Timer1(timers, [this] { Timer1Timer(); }), Timer2(timers, [this] { Timer2Timer(); }),
      timFukidas(timers, [this] { timFukidasTimer(); })
{
    platform::placeItselfUnderSway(*this);
    setWindowTitle(QStringLiteral("ペリカモ"));
    setFixedSize(clientSize);
    setFont(platform::formFont(12));
    // The star appears without taking the focus: the user keeps typing where they were.
    platform::showWithoutFocus(*this);
    platform::drawShapeOnly(*this);
    platform::watchPointerPlaces();
    // Placed before the first show: the window manager then keeps the position exactly.
    move(formPosition);

    mForeground.setOnChange([this] { Timer3Timer(); });
    followScreens();
    platform::whenFirstOnScreen(*this, [this] { starIsOnScreen(); });
}

TForm1::~TForm1() = default;

bool TForm1::photoVisible() const
{
    return !Image1->isHidden();
}

bool TForm1::hasPhoto() const
{
    return !Image1->pixmap().isNull();
}

void TForm1::showEvent(QShowEvent *event)
{
    // Coming back from the taskbar is the window system's show, not the program's: the
    // state must survive it.
    if (!event->spontaneous())
        FormShow();
}

void TForm1::FormShow()
{
    syukjituSet(tables);
    fillDayNames(tables);

    const WId lastForeground = state.lastForeground;
    state = StarState{};
    state.lastForeground = lastForeground;
    setPhotoVisible(true);

    state.starHandle = winId();

    Timer1.setPeriod(0ms);
    Timer2.setPeriod(0ms);

    setFace(FaceColour::Cyan);

    loadPosition();

    platform::setWindowRgn(*this, [this] { return makeRgn(devicePixelRatioF()); });
}

void TForm1::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), mFace);
    FormPaint(painter);
    // The photograph, a child label, paints itself over the face and the outline.
}

void TForm1::starIsOnScreen()
{
    // From now on the user may touch the star, and a click may give it the focus.
    platform::acceptFocus(*this);
    mForeground.start();
    // A moment later, so that the work does not compete for the processor with the window
    // manager and the X server while they bring the star on screen.
    if (mWhenOnScreen)
        QTimer::singleShot(afterOnScreen, this, std::exchange(mWhenOnScreen, nullptr));
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore(); // the position could not be saved: the star stays, and says why
        return;
    }
    event->accept();
    // The star is the main window: closing it ends the program and every other window.
    QCoreApplication::quit();
}

void TForm1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        if ((old & Qt::WindowMinimized) && !isMinimized())
            restoreAfterMinimize();
    }
    QWidget::changeEvent(event);
}

void TForm1::setFace(const QColor &colour)
{
    mFace = colour;
    update();
}

void TForm1::setPhotoVisible(bool visible)
{
    Image1->setVisible(visible);
    update();
}
