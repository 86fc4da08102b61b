// The popup menu, its commands and the help window, on Qt's offscreen platform with a virtual
// clock; and where the position file puts the star, and what a failed save does to a close.

#include "facecolours.h"
#include "resources.h"
#include "tform1.h"
#include "tform2.h"
#include "tform3.h"
#include "virtualclock.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Opening with WriteOnly drops what the file held. The file is flushed and closed when the
// function returns, before a star reads it. A failed QVERIFY leaves this helper alone: the test is
// marked as failed, yet its caller goes on.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Chooses a menu item as a click would, and lets the queued command run.
void choose(TForm1 &star, const char *item)
{
    // The item is found by its object name, so the captions may change without touching the tests
    // that choose commands. An unknown name fails here, before the null action is triggered.
    QAction *action = star.popupMenu()->findChild<QAction *>(QString::fromLatin1(item));
    QVERIFY(action);
    action->trigger();
    // A command that the trigger only queued runs here, so the caller can check its effect on the
    // next line.
    QCoreApplication::processEvents();
}

} // namespace

class TestMenuHelp : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QString iniPath() const { return folder.filePath("perikam.ini"); }

private slots:
    // Runs before each test and each data row, so every one starts with the same file: left 192,
    // top 107.
    void init()
    {
        QFile::remove(iniPath());
        // QFile::remove does not delete a folder, and aFailedSaveRefusesTheCloseAndSaysWhy leaves
        // one at this path when a check fails halfway. Without this line, writeText would then
        // fail for the tests after it. Where no folder exists the call changes nothing.
        QDir(iniPath()).removeRecursively();
        writeText(iniPath(), "[mainform]\ntop=107\nleft=192\n");
    }

    void menuHasItsItemsInOrder()
    {
        platform::VirtualClock clock;
        TForm1 star(clock, portraitJpeg(), iniPath().toStdString());
        QMenu *menu = star.popupMenu();
        QVERIFY(!menu->separatorsCollapsible());
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 5);
        const QStringList captions
            = {"最小化(&N)", "キャンセル(&C)", "バージョン＆ヘルプ(&V)", "", "ペリカモの終了(&X)"};
        const QStringList names = {"pmSaisyou", "pmCansel", "pmVajHel", "N1", "pmSyuryo"};
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), names[i]);
            // Of the five names only N1 may be a separator. Its empty caption keeps the two lists
            // in step with the actions and is not compared.
            QCOMPARE(actions[i]->isSeparator(), names[i] == "N1");
            if (actions[i]->isSeparator())
                continue;
            QCOMPARE(actions[i]->text(), captions[i]);
            const QImage icon = actions[i]->icon().pixmap(16, 16).toImage();
            QCOMPARE(icon.size(), QSize(16, 16));
            // The corner pixel stands for the ground: an icon drawn on an opaque square would have
            // alpha 255 there.
            QVERIFY2(icon.hasAlphaChannel() && qAlpha(icon.pixel(0, 0)) == 0,
                "the icon's ground is transparent");
        }
    }

    void aRightClickOpensTheMenuAtTheCursor()
    {
        platform::VirtualClock clock;
        TForm1 star(clock, portraitJpeg(), iniPath().toStdString());
        star.show();
        QVERIFY(QTest::qWaitForWindowExposed(&star));
        // A point inside the star. With the star at (192, 107) from init's file it is (223, 137)
        // on the screen. The menu has to fit to the right of it and below it, since Qt shifts a
        // popup that would run off the screen and the check on its position would then fail.
        const QPoint at = star.pos() + QPoint(31, 30);
        QCursor::setPos(at);
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The buttons argument is the state after the event: right is down at the press and no
            // longer down at the release. No move comes between the two, so they make a click and
            // not a drag.
            QMouseEvent e(type, QPointF(31, 30), QPointF(at), Qt::RightButton,
                type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&star, &e);
        }
        QVERIFY(star.popupMenu()->isVisible());
        QCOMPARE(star.popupMenu()->pos(), at);
        star.popupMenu()->close();
    }

    void everyCommandBringsTheFaceBackToCyan_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::newRow("minimize") << QByteArray("pmSaisyou");
        QTest::newRow("cancel") << QByteArray("pmCansel");
        QTest::newRow("version and help") << QByteArray("pmVajHel");
        QTest::newRow("exit") << QByteArray("pmSyuryo");
    }

    // The star starts out cyan, so the face is first made green; otherwise the last check would
    // pass without the command doing anything. The time runs from the command: at 199 ms the face
    // is still green and the next millisecond, the 200th, turns it cyan. The star is a local
    // object, so it can still be asked after the exit command.
    void everyCommandBringsTheFaceBackToCyan()
    {
        QFETCH(QByteArray, item);
        platform::VirtualClock clock;
        TForm1 star(clock, portraitJpeg(), iniPath().toStdString());
        star.show();
        star.setFace(FaceColour::Green);
        choose(star, item.constData());
        QVERIFY(star.faceTimer().running());
        clock.advance(199ms);
        QCOMPARE(star.faceColour(), FaceColour::Green);
        clock.advance(1ms);
        QCOMPARE(star.faceColour(), QColor(0, 255, 255));
    }

    // The help window is made at the first command and not with the star. Closing it only hides
    // it, so the second command has to give the same pointer back.
    void helpIsMadeOnceAndShowsItsText()
    {
        platform::VirtualClock clock;
        TForm1 star(clock, portraitJpeg(), iniPath().toStdString());
        star.show();
        QVERIFY(!star.helpWindow());
        choose(star, "pmVajHel");
        TForm2 *help = star.helpWindow();
        QVERIFY(help && help->isVisible());
        help->close();
        QVERIFY(!help->isVisible());
        choose(star, "pmVajHel");
        QCOMPARE(star.helpWindow(), help);
        QVERIFY(help->isVisible());
        // An equal pointer would not reveal a second window made beside the first, so the
        // application's top-level windows are counted too.
        int helpWindows = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            helpWindows += dynamic_cast<TForm2 *>(w) != nullptr;
        QCOMPARE(helpWindows, 1);

        QCOMPARE(help->windowTitle(), QStringLiteral("ペリカモ  バージョン＆ヘルプ"));
        QCOMPARE(help->geometry(), QRect(192, 107, 381, 391));
        QVERIFY(!(help->windowFlags() & Qt::WindowStaysOnTopHint));
        QPlainTextEdit *memo = help->memo();
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->font().pixelSize(), 13);
        // The memo's geometry is in its parent's coordinates, where the help window's own
        // rectangle begins at (0, 0). Equal rectangles mean that the text fills the window without
        // a margin.
        QCOMPARE(memo->geometry(), help->rect());

        const QStringList lines = memo->toPlainText().split('\n');
        QCOMPARE(lines.size(), 33);
        const QMap<int, QString> fixed = {
            {1, "「ペリカモ」 V1.0"},
            {7, "【ソフト紹介】"},
            {8, "♪みるねちゃんの小さなペリカモ(小型写真)で"},
            {9, " クリックすると現在の日付時刻を表示します。"},
            {11, "【使用方法】"},
            {12, " perikam.exe を実行すると星型のフォームが表示されますので、"},
            {13, "♪左クリックで現在の日付時刻が表示されます。"},
            {14, "♪長めにぎゅーっと左クリックして、みるねちゃんの写真の"},
            {15, " 表示・非表示を切り替えられます。"},
            {16, "♪右ボタンドラッグでフォームを移動できます。"},
            {17, "♪終了は右クリックポップメニューの「終了」です。"},
            {19, "【動作環境】"},
            {20, "Windows95/98/NT4.0で動きます。"},
            {21, "制限事項：2002年12月31日まで正常に作動します。"},
            {23, "【その他】"},
            {26, "♪終了と同時に「ペリカモ」を起動した"},
            {27, "ディレクトリに perikam.ini が作成されます。"},
            {28, "これはフォームの場所を記憶しています。"},
            {30, "【変更履歴】"},
            {31, "2000/02/21 V1.0"},
        };
        for (auto it = fixed.begin(); it != fixed.end(); ++it)
            QCOMPARE(lines[it.key() - 1], it.value());
        for (int empty : {2, 6, 10, 18, 22, 24, 25, 29, 33})
            QVERIFY2(lines[empty - 1].isEmpty(), qPrintable(QString::number(empty)));
        for (int credit : {3, 4, 5})
            QVERIFY(!lines[credit - 1].isEmpty());
        QVERIFY(lines[31].startsWith(" 初回原形(") && lines[31].endsWith(")"));
    }

    void minimizeTakesTheBalloonAlongAndBringsItBack()
    {
        platform::VirtualClock clock;
        TForm1 star(clock, portraitJpeg(), iniPath().toStdString());
        TForm3 balloon;
        // The star must know the balloon before the click below, which is what shows it.
        star.setBalloon(&balloon);
        star.show();
        QVERIFY(QTest::qWaitForWindowExposed(&star));
        QCursor::setPos(star.pos() + QPoint(31, 30));
        // A release with no press before it is enough for the star to take it as a click.
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(31, 30),
            QPointF(star.pos() + QPoint(31, 30)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&star, &up); // a click: the balloon shows
        QVERIFY(balloon.isVisible());

        choose(star, "pmSaisyou");
        QVERIFY(star.isMinimized());
        QVERIFY(!balloon.isVisible());
        star.showNormal(); // the taskbar entry is activated
        QVERIFY(balloon.isVisible());
        QVERIFY(star.starState().balloonShown);

        // Minimized again, the countdown ends meanwhile: the balloon does not come back.
        choose(star, "pmSaisyou");
        // Virtual time moves only by such calls, so none had passed since the click and the first
        // return found the balloon still due. The countdown goes on while the star is minimized
        // and is over within these 5000 ms.
        clock.advance(5000ms);
        star.showNormal();
        QVERIFY(!balloon.isVisible());
    }

    // Each row gives the file's text and the place expected from it. The file names top first,
    // while QPoint takes left first: top=40 and left=612 become (612, 40).
    void positionFileCases_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("as written")
            << QByteArray("[mainform]\ntop=40\nleft=612\n") << QPoint(612, 40);
        // 0x20 is read as 32. A value that is no number counts as 0, and the other one is still
        // used.
        QTest::newRow("hand-edited: hexadecimal top, garbage left")
            << QByteArray("[mainform]\ntop=0x20\nleft=abc\n") << QPoint(0, 32);
        // An empty text means that no file is written at all, so an existing but empty file cannot
        // be given as a row here.
        QTest::newRow("no file") << QByteArray() << QPoint(0, 0);
        QTest::newRow("partly past the left edge: kept")
            << QByteArray("[mainform]\ntop=10\nleft=-30\n") << QPoint(-30, 10);
        // The screen is 800 wide and the star's shape 63, so left goes from 5000 to 737 while top
        // stays at 40. It is the shape that counts, not the widget, which is wider.
        QTest::newRow("nowhere on the screen: brought back")
            << QByteArray("[mainform]\ntop=40\nleft=5000\n") << QPoint(800 - 63, 40);
    }

    void positionFileCases()
    {
        QFETCH(QByteArray, file);
        QFETCH(QPoint, placed);
        // Takes away the file that init wrote; otherwise the row without a file would find the
        // star at (192, 107).
        QFile::remove(iniPath());
        if (!file.isEmpty())
            writeText(iniPath(), file);
        platform::VirtualClock clock;
        TForm1 star(clock, portraitJpeg(), iniPath().toStdString());
        star.show();
        QCOMPARE(star.pos(), placed);
    }

    void closingSavesThePosition()
    {
        platform::VirtualClock clock;
        TForm1 star(clock, portraitJpeg(), iniPath().toStdString());
        star.show();
        // Both values differ from those init wrote, so the file can match only if the close wrote
        // it anew. The negative left shows that a place partly off the screen is saved as it is.
        star.move(-25, 300);
        QVERIFY(star.close());
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[mainform]\ntop=300\nleft=-25\n"));
    }

    void aFailedSaveRefusesTheCloseAndSaysWhy()
    {
        QFile::remove(iniPath());
        // A folder cannot be opened as a file for writing even by root, whom a read-only file
        // would not stop.
        QVERIFY(QDir().mkpath(iniPath())); // a folder where the file should be
        platform::VirtualClock clock;
        TForm1 star(clock, portraitJpeg(), iniPath().toStdString());
        star.show();
        QString shown;
        // The timer has to be set before the close: the message box runs an event loop of its own
        // inside close(), which does not return until the box is answered. The zero timer fires in
        // that loop. If no box is up, the text stays empty and the comparison below fails.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box) {
                shown = box->text();
                box->accept();
            }
        });
        QVERIFY(!star.close());
        QVERIFY(star.isVisible());
        QCOMPARE(shown, iniPath() + " に書き込めません");

        QVERIFY(QDir(iniPath()).removeRecursively()); // the user makes room; the next close saves
        QVERIFY(star.close());
        QVERIFY(QFile::exists(iniPath()));
    }
};

QTEST_MAIN(TestMenuHelp)
#include "test_menu_help.moc"
