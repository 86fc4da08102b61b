#include "tform2.h"

#include "fonts.h"
#include "resources.h"
#include "window.h"

#include <QPlainTextEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr QRect formGeometry{192, 107, 381, 391};

} // namespace

TForm2::TForm2(QWidget *parent) : QWidget(parent, Qt::Window), Memo1(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("ペリカモ  バージョン＆ヘルプ"));
    // Placed before the first show: the window manager then keeps the position.
    setGeometry(formGeometry);

    Memo1->setReadOnly(true);
    Memo1->setFont(platform::formFont(13));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(QString::fromUtf8(helpText().data(), qsizetype(helpText().size())));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}

void TForm2::showEvent(QShowEvent *event)
{
    // The program has one taskbar entry, the star's; the window manager forgets this state
    // whenever the window is withdrawn, so it is written before every show.
    if (!event->spontaneous())
        platform::keepOutOfTaskbar(*this);
}
