#include "tform3.h"

#include "balloonaccessible.h"

#include "fonts.h"
#include "notices.h"
#include "place.h"
#include "pointer.h"
#include "region.h"
#include "scale.h"
#include "shape.h"
#include "window.h"

#include "timereading.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <string>

namespace {

constexpr QSize clientSize{499, 330};
const QColor cream{255, 255, 204};

// The tail, with its tip below the ellipse at (30, 30).
constexpr std::array<QPoint, 3> tailTriangle = {QPoint(30, 30), QPoint(35, 10), QPoint(60, 10)};
constexpr QRect ellipseBounds{0, 0, 110, 23};

constexpr QRect labelGeometry{5, 5, 204, 20};

// The tail's tip, relative to the window: it lands on the clicked point.
constexpr QPoint tailTip{30, 30};

} // namespace

TForm3::TForm3(QWidget *parent)
    // Not managed by the window manager: the balloon never takes the focus, never appears in
    // a taskbar or pager, and is placed exactly where asked, partly off the screen included.
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Label1(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Form3"));
    setFixedSize(clientSize);
    setFont(platform::formFont(12));
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette background = palette();
    background.setColor(QPalette::Window, cream);
    setPalette(background);
    platform::drawShapeOnly(*this);

    // Fixed size, not fitted to its text: what passes the balloon's edge is cut off.
    Label1->setGeometry(labelGeometry);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    FormCreate();
}

QRegion TForm3::balloonRgn(qreal scale)
{
    const QRegion tail
        = platform::createPolygonRgn(tailTriangle, platform::FillRule::Winding, scale);
    return tail.united(platform::createEllipticRgn(ellipseBounds, scale));
}

void TForm3::FormCreate()
{
    // Given once; the shape stays with the window through every show and hide, made again only
    // for a screen of another scale.
    platform::setWindowRgn(*this, [this] { return balloonRgn(devicePixelRatioF()); });
    platform::whenConfigured(*this, [this] { balloonMoved(); });
}

void TForm3::paintEvent(QPaintEvent *)
{
    // Painted here: Qt does not fill the background of a window with an alpha channel.
    QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
}

void TForm3::showReading(QPoint P, const TimeReading &reading)
{
    // P is a screen pixel; the tip is where the window draws it, scaled with everything else.
    const QPoint to = P - platform::toWindowPixels(*this, tailTip);
    mTipPlace = to;
    mPutBack = 0;
    platform::movePopup(*this, to);

    const Rgb rgb = rgbOf(reading.colour);
    QPalette text = Label1->palette();
    text.setColor(QPalette::WindowText, QColor(rgb.r, rgb.g, rgb.b));
    Label1->setPalette(text);
    Label1->setText(QString::fromStdString(reading.text));

    show();
    raise();
    announceShown(*this);
    // Where Qt's units cannot name the pixel, the server is asked directly; a window Qt makes
    // anew as it shows it (for an alpha channel under a compositor) starts from Qt's units.
    platform::movePopup(*this, to);
}

void TForm3::balloonMoved()
{
    // A balloon larger than the screen (at a scale of 3) has been seen fitted onto the screen a
    // moment after it was shown, its tip far from the pointer, on a busy machine: it goes back,
    // a few times at most, so that nothing can make the two fight.
    constexpr int mostPutBacks = 3;
    const bool tracing = platform::tracingPointer();
    // The server is asked where the balloon is only while a put-back may follow, or for the trace.
    if (!isVisible() || !mTipPlace || (mPutBack >= mostPutBacks && !tracing))
        return;
    const QPoint at = platform::windowPos(*this);
    if (tracing)
        platform::traceLine("balloon moved to " + platform::tracePlace(at) + ", its tip's place "
            + platform::tracePlace(*mTipPlace) + ", put back " + std::to_string(mPutBack)
            + " times");
    if (mPutBack >= mostPutBacks || at == *mTipPlace)
        return;
    ++mPutBack;
    platform::movePopup(*this, *mTipPlace);
}

void TForm3::prepare()
{
    winId();
    // Every character a reading can hold, drawn once off screen.
    const QString previous = Label1->text();
    Label1->setText(QStringLiteral("0123456789/:()日月火水木金土です"));
    QPixmap scratch(Label1->size());
    Label1->render(&scratch);
    Label1->setText(previous);
}
