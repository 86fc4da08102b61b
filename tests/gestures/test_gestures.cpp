// The star's gestures in virtual time: each row is a script of pointer events and waits, with
// what the user must see at the moments that matter (face, photograph, balloon, timers, menu).

#include "resources.h"
#include "tform1.h"
#include "tform3.h"
#include "virtualclock.h"

#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <optional>
#include <variant>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr QPoint starAt{192, 107};
constexpr QPoint centre = starAt + QPoint(31, 30); // over the star, in screen coordinates
constexpr QPoint elsewhere = starAt + QPoint(31, 32);

// What must hold at one moment; unset fields are not checked.
struct Expect
{
    std::optional<QColor> face = std::nullopt;
    std::optional<bool> photo = std::nullopt;
    std::optional<bool> balloon = std::nullopt;
    std::optional<QPoint> balloonAt = std::nullopt;
    std::optional<bool> pressTimer = std::nullopt;
    std::optional<bool> faceTimer = std::nullopt;
    std::optional<bool> balloonTimer = std::nullopt;
    std::optional<int> menus = std::nullopt;
    std::optional<QPoint> starPos = std::nullopt;
    std::optional<QPoint> menuAt = std::nullopt; // where the last menu was asked for
};

enum class Act { LeftDown, LeftUp, LeftUpOutside, LeftDouble, RightDown, RightUp, Move, Wait };

struct Event
{
    Act act;
    QPoint at = centre; // screen point of the cursor
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    Qt::MouseButtons buttons = Qt::RightButton; // held during a move
    int ms = 0;
    // Where the cursor is when the program handles the event: the hand may have moved on since
    // the event happened at `at`. Unset, it is still there.
    std::optional<QPoint> cursor = std::nullopt;
    int lateBy = 0; // ms between the event on the X server's clock and its handling
};

// The event as the program gets it late, the cursor by then at the point.
Event handledWithCursorAt(Event e, QPoint cursor)
{
    e.cursor = cursor;
    return e;
}

// The event handled the given time after it happened: the program was busy.
Event handledLate(Event e, int ms)
{
    e.lateBy = ms;
    return e;
}

using Step = std::variant<Event, Expect>;
using Script = std::vector<Step>;

Event leftDown(QPoint at = centre)
{
    return {Act::LeftDown, at};
}
Event leftUp(QPoint at = centre)
{
    return {Act::LeftUp, at};
}
Event leftUpOutside()
{
    return {Act::LeftUpOutside, starAt + QPoint(2, 2)};
}
Event leftDouble()
{
    return {Act::LeftDouble};
}
Event rightDown(QPoint at)
{
    return {Act::RightDown, at};
}
Event rightUp(QPoint at)
{
    return {Act::RightUp, at};
}
Event moveTo(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
    Qt::MouseButtons buttons = Qt::RightButton)
{
    return {Act::Move, at, modifiers, buttons};
}
Event wait(int ms)
{
    return {Act::Wait, {}, {}, {}, ms};
}

// A position file that puts the star at the point.
std::string savedAt(QPoint at)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath("perikam.ini");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QString("[mainform]\ntop=%1\nleft=%2\n").arg(at.y()).arg(at.x()).toUtf8());
    return path.toStdString();
}

// The star and its balloon on a virtual clock, driven as the window system would drive them.
class Scene
{
public:
    Scene() : star(clock, portraitJpeg(), savedAt(starAt))
    {
        star.setBalloon(&balloon);
        star.setMenuRequest([this](QPoint at) { menus.push_back(at); });
        star.show();
    }

    void run(const Event &e)
    {
        if (e.act == Act::Wait) {
            clock.advance(std::chrono::milliseconds(e.ms));
            return;
        }
        QCursor::setPos(e.cursor.value_or(e.at));
        lateBy = e.lateBy;
        const QPoint local = e.at - star.pos();
        switch (e.act) {
        case Act::LeftDown:
            send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, local);
            break;
        case Act::LeftUp:
        case Act::LeftUpOutside:
            send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, local);
            break;
        case Act::LeftDouble:
            send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, local);
            break;
        case Act::RightDown:
            send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, local);
            break;
        case Act::RightUp:
            send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, local);
            break;
        case Act::Move:
            send(QEvent::MouseMove, Qt::NoButton, e.buttons, local, e.modifiers);
            break;
        case Act::Wait:
            break;
        }
    }

    QString mismatch(const Expect &x) const
    {
        const StarState &s = star.starState();
        if (x.face && star.faceColour() != *x.face)
            return "face is " + star.faceColour().name();
        if (x.photo && (star.photoVisible() != *x.photo || s.photoShown != *x.photo))
            return QString("photograph shown: %1").arg(star.photoVisible());
        if (x.balloon && (balloon.isVisible() != *x.balloon || s.balloonShown != *x.balloon))
            return QString("balloon shown: %1").arg(balloon.isVisible());
        if (x.balloonAt && balloon.pos() != *x.balloonAt)
            return QString("balloon at %1,%2").arg(balloon.x()).arg(balloon.y());
        if (x.pressTimer && star.pressTimer().running() != *x.pressTimer)
            return QString("press timer running: %1").arg(star.pressTimer().running());
        if (x.faceTimer && star.faceTimer().running() != *x.faceTimer)
            return QString("face timer running: %1").arg(star.faceTimer().running());
        if (x.balloonTimer && star.balloonTimer().running() != *x.balloonTimer)
            return QString("balloon timer running: %1").arg(star.balloonTimer().running());
        if (x.menus && int(menus.size()) != *x.menus)
            return QString("menu requests: %1").arg(menus.size());
        if (x.starPos && star.pos() != *x.starPos)
            return QString("star at %1,%2").arg(star.x()).arg(star.y());
        if (x.menuAt && (menus.empty() || menus.back() != *x.menuAt))
            return menus.empty()
                ? QString("no menu")
                : QString("menu at %1,%2").arg(menus.back().x()).arg(menus.back().y());
        return {};
    }

    platform::VirtualClock clock;
    TForm1 star;
    TForm3 balloon;
    std::vector<QPoint> menus;

private:
    int lateBy = 0;
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint local,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, local, star.mapToGlobal(local), button, buttons, modifiers);
        // The X server's clock, which never reads 0 for a real event.
        event.setTimestamp(quint64(1000 + clock.now().count() - lateBy));
        QCoreApplication::sendEvent(&star, &event);
    }
};

// Written out, so that a colour changed in the program shows here.
const QColor cyan(0, 255, 255), yellow(255, 255, 0), green(0, 128, 0);

// The balloon's text for a moment of the local clock, as a user reads it.
QString readingText(const std::tm &t)
{
    static const char *const dayNames[] = {"日", "月", "火", "水", "木", "金", "土"};
    return QString("%1/%2(%3)%4:%5です")
        .arg(t.tm_mon + 1)
        .arg(t.tm_mday)
        .arg(QString::fromUtf8(dayNames[t.tm_wday]))
        .arg(t.tm_hour)
        .arg(t.tm_min);
}

std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

} // namespace

Q_DECLARE_METATYPE(Script)

class TestGestures : public QObject
{
    Q_OBJECT

private slots:
    void scenarios_data()
    {
        QTest::addColumn<Script>("script");

        QTest::newRow("release after three ticks is a click") << Script{leftDown(), wait(300),
            Expect{.face = cyan, .pressTimer = true}, leftUp(elsewhere),
            Expect{.face = green,
                .photo = true,
                .balloon = true,
                .balloonAt = elsewhere - QPoint(30, 30),
                .pressTimer = false,
                .faceTimer = true,
                .balloonTimer = true},
            wait(199), Expect{.face = green}, wait(1), Expect{.face = cyan, .faceTimer = false},
            wait(4799), Expect{.balloon = true}, wait(1),
            Expect{.balloon = false, .balloonTimer = false}};

        QTest::newRow("the fourth tick makes a long press; its release toggles")
            << Script{leftDown(), wait(399), Expect{.face = cyan, .pressTimer = true}, wait(1),
                   Expect{.face = yellow, .photo = true, .pressTimer = false}, wait(1000),
                   Expect{.face = yellow}, leftUp(),
                   Expect{.face = yellow, .photo = false, .balloon = false, .faceTimer = true},
                   wait(200), Expect{.face = cyan, .faceTimer = false}, leftDown(), wait(400),
                   leftUp(), Expect{.photo = true}};

        QTest::newRow("a press released outside turns yellow; the next short press clicks")
            << Script{leftDown(), wait(100), leftUpOutside(),
                   Expect{.face = cyan, .pressTimer = true, .faceTimer = false}, wait(300),
                   Expect{.face = yellow, .pressTimer = false}, wait(3000),
                   Expect{.face = yellow, .photo = true}, leftDown(), wait(100), leftUp(),
                   Expect{.face = green, .photo = true, .balloon = true}};

        QTest::newRow("a release with no press: after nothing, a click")
            << Script{leftUp(), Expect{.face = green, .photo = true, .balloon = true}};

        QTest::newRow("a release with no press: after a long press, a toggle")
            << Script{leftDown(), wait(400), leftUp(), Expect{.photo = false}, wait(1000), leftUp(),
                   Expect{.face = yellow, .photo = true, .balloon = false}};

        QTest::newRow("a quick second click after a long press toggles again")
            << Script{leftDown(), wait(450), leftUp(), Expect{.photo = false}, wait(80),
                   leftDouble(), Expect{.pressTimer = false}, wait(20), leftUp(),
                   Expect{.face = yellow, .photo = true, .balloon = false}};

        QTest::newRow("the second press of a double-click starts no timing") << Script{leftDown(),
            leftUp(), leftDouble(), wait(1000), Expect{.face = cyan, .pressTimer = false}, leftUp(),
            Expect{.face = green, .balloon = true}};

        const QPoint second = centre + QPoint(-5, 8);
        QTest::newRow("two clicks: the balloon moves and restarts; the face keeps its phase")
            << Script{leftDown(), leftUp(), Expect{.balloonAt = centre - QPoint(30, 30)}, wait(150),
                   leftDown(second), leftUp(second),
                   Expect{.face = green, .balloon = true, .balloonAt = second - QPoint(30, 30)},
                   // The face timer ticks at 200 and 300: cyan 150 ms after the second click.
                   wait(149), Expect{.face = green}, wait(1), Expect{.face = cyan},
                   // The balloon counts ten ticks from its first phase: 5000 ms after the
                   // first click, 4850 after the second.
                   wait(4699), Expect{.balloon = true}, wait(1),
                   Expect{.balloon = false, .balloonTimer = false}};

        QTest::newRow("a right click without movement asks for the menu at the cursor")
            << Script{rightDown(centre), Expect{.menus = 0}, rightUp(centre),
                   Expect{.menus = 1, .starPos = starAt}};

        QTest::newRow("one pixel of movement moves the star and opens no menu")
            << Script{rightDown(centre), moveTo(centre + QPoint(1, 0)),
                   Expect{.starPos = starAt + QPoint(1, 0)}, rightUp(centre + QPoint(1, 0)),
                   Expect{.menus = 0}};

        QTest::newRow("a right drag moves the star by the pointer's movement")
            << Script{rightDown(centre), moveTo(centre + QPoint(40, 10)),
                   moveTo(centre + QPoint(120, 80)), Expect{.starPos = starAt + QPoint(120, 80)},
                   rightUp(centre + QPoint(120, 80)), moveTo(centre + QPoint(300, 300)),
                   Expect{.menus = 0, .starPos = starAt + QPoint(120, 80)}};

        // Each event counts where it happened, however late the program handles it: the hand
        // has moved on by then (a quick flick, a busy moment).
        const QPoint way(100, 60), far = centre + way;
        QTest::newRow("a press handled once the hand has moved on drags by the whole way")
            << Script{handledWithCursorAt(rightDown(centre), far), moveTo(far),
                   Expect{.starPos = starAt + way}, rightUp(far),
                   Expect{.menus = 0, .starPos = starAt + way}};

        QTest::newRow("a press handled after five of six motions drags by the whole way")
            << Script{handledWithCursorAt(rightDown(centre), centre + way * 5 / 6), moveTo(far),
                   rightUp(far), Expect{.menus = 0, .starPos = starAt + way}};

        QTest::newRow("a flick whose motions were dropped ends where the release is")
            << Script{handledWithCursorAt(rightDown(centre), far), rightUp(far),
                   Expect{.menus = 0, .starPos = starAt + way}};

        QTest::newRow("a drag's release beyond its last motion brings the star there")
            << Script{rightDown(centre), moveTo(centre + QPoint(10, 5)),
                   handledWithCursorAt(rightUp(far), far + QPoint(7, 7)),
                   Expect{.menus = 0, .starPos = starAt + way}};

        QTest::newRow("a right click handled late opens the menu where it was") << Script{
            handledWithCursorAt(rightDown(centre), far), handledWithCursorAt(rightUp(centre), far),
            Expect{.menus = 1, .starPos = starAt, .menuAt = centre}};

        QTest::newRow("a click handled late puts the balloon's tail at the click") << Script{
            handledWithCursorAt(leftDown(centre), far), handledWithCursorAt(leftUp(centre), far),
            Expect{.balloon = true, .balloonAt = centre - QPoint(30, 30)}};

        // A press handled late: the timer starts late, but the X server's clock says how long
        // the button was held.
        QTest::newRow("a long press whose press was handled late still toggles")
            << Script{wait(500), handledLate(leftDown(), 500), leftUp(),
                   Expect{.face = yellow, .photo = false, .balloon = false, .pressTimer = false}};

        QTest::newRow("a short press handled late is still a click")
            << Script{wait(300), handledLate(leftDown(), 300), leftUp(),
                   Expect{.face = green, .photo = true, .balloon = true, .pressTimer = false}};

        QTest::newRow("Shift or Ctrl during a drag stops the following until released") << Script{
            rightDown(centre), moveTo(centre + QPoint(10, 10)),
            moveTo(centre + QPoint(50, 50), Qt::ShiftModifier),
            Expect{.starPos = starAt + QPoint(10, 10)},
            moveTo(centre + QPoint(60, 60), Qt::ControlModifier),
            Expect{.starPos = starAt + QPoint(10, 10)},
            moveTo(centre + QPoint(70, 70), Qt::AltModifier),
            Expect{.starPos = starAt + QPoint(70, 70)},
            moveTo(centre + QPoint(80, 80), Qt::NoModifier, Qt::RightButton | Qt::LeftButton),
            Expect{.starPos = starAt + QPoint(70, 70)}, moveTo(centre + QPoint(90, 90)),
            Expect{.starPos = starAt + QPoint(90, 90)}};
    }

    void scenarios()
    {
        QFETCH(Script, script);
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(&scene.star));
        int stepNumber = 0;
        for (const Step &step : script) {
            ++stepNumber;
            if (const auto *event = std::get_if<Event>(&step)) {
                scene.run(*event);
                continue;
            }
            const QString wrong = scene.mismatch(std::get<Expect>(step));
            if (!wrong.isEmpty())
                QFAIL(qPrintable(QString("step %1 at %2 ms: %3")
                                     .arg(stepNumber)
                                     .arg(scene.clock.now().count())
                                     .arg(wrong)));
        }
    }

    // The whole text for the local clock now; CTest runs it once more on a leap day, with the
    // wall clock set and the text it must show given.
    void theBalloonShowsTheReadingText()
    {
        Scene scene;
        QString text, want;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::tm before = localNow();
            scene.run(leftUp());
            text = scene.balloon.label()->text();
            want = readingText(before);
            if (want == readingText(localNow()))
                break; // no minute turned meanwhile
        }
        QCOMPARE(text, want);
        const QString fixed = qEnvironmentVariable("PERIKAM_TEST_BALLOON_TEXT");
        if (!fixed.isEmpty())
            QCOMPARE(text, fixed);
    }
};

QTEST_MAIN(TestGestures)
#include "test_gestures.moc"
