// Window timers on a virtual clock: a period of 0 stops, a new period arms, and the period a
// running timer already has changes nothing.

#include "timer.h"
#include "virtualclock.h"

#include <QtTest>

#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::Timer;
using platform::VirtualClock;

// One timer's life as a row of steps: what is done to it and to the clock, then when it ticked.
struct Step
{
    enum { Arm, Advance, Destroy } act;
    // Stays 0 for Destroy, which does not use it.
    std::chrono::milliseconds by{0}; // the period armed, or the time the clock moves on
};
using Steps = std::vector<Step>;
// Lets a test data column hold the steps and QFETCH read them back.
Q_DECLARE_METATYPE(Steps)

Step arm(std::chrono::milliseconds period)
{
    return {Step::Arm, period};
}
Step advance(std::chrono::milliseconds by)
{
    return {Step::Advance, by};
}
const Step destroy{Step::Destroy};

// The clock moves only when a test advances it, so ticks are checked to the millisecond without
// waiting.
class TestTimer : public QObject
{
    Q_OBJECT

private slots:
    void aTimersLife_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<std::vector<long>>("ticksAt");
        QTest::addColumn<bool>("runningAtTheEnd");

        // Nothing at 99, a tick at 100, then the clock runs on to 350 and passes 200 and 300.
        QTest::newRow("a first period arms; it ticks every period until stopped")
            << Steps{arm(100ms), advance(99ms), advance(1ms), advance(250ms)}
            << std::vector<long>{100, 200, 300} << true;
        QTest::newRow("a period of 0 stops")
            << Steps{arm(100ms), advance(350ms), arm(0ms), advance(1000ms)}
            << std::vector<long>{100, 200, 300} << false;
        QTest::newRow("a negative period stops")
            << Steps{arm(100ms), arm(-5ms), advance(500ms)} << std::vector<long>{} << false;
        // Armed at 0 and again at 300, it still ticks at 500 and 1000. A restart at 300 would tick
        // at 800 instead.
        QTest::newRow("re-armed with the same period while running, it keeps its phase")
            << Steps{arm(500ms), advance(300ms), arm(500ms), advance(700ms)}
            << std::vector<long>{500, 1000} << true;
        // The new period counts from 300, when it was armed: 400 and 500, with the clock ending at
        // 550.
        QTest::newRow("a new period starts a fresh phase")
            << Steps{arm(500ms), advance(300ms), arm(100ms), advance(250ms)}
            << std::vector<long>{400, 500} << true;
        // The stop in between makes the same period count as new: armed at 50, it ticks at 150.
        QTest::newRow("stopped and armed again, it starts a fresh phase")
            << Steps{arm(100ms), advance(50ms), arm(0ms), arm(100ms), advance(150ms)}
            << std::vector<long>{150} << true;
        // A tick after this would reach a destroyed timer.
        QTest::newRow("destroying a running timer stops it")
            << Steps{arm(100ms), advance(150ms), destroy, advance(500ms)} << std::vector<long>{100}
            << false;
    }

    void aTimersLife()
    {
        QFETCH(Steps, steps);
        QFETCH(std::vector<long>, ticksAt);
        QFETCH(bool, runningAtTheEnd);

        VirtualClock clock;
        std::vector<long> at;
        // An optional, so that a step can destroy the timer midway; no row may arm it after that.
        // The callback notes the clock's reading during the tick, so the clock must stand at the
        // due time, not at the end of the advance.
        auto timer = std::make_optional<Timer>(clock, [&] { at.push_back(clock.now().count()); });
        QVERIFY(!timer->running());
        for (const Step &step : steps) {
            switch (step.act) {
            case Step::Arm:
                timer->setPeriod(step.by);
                break;
            case Step::Advance:
                clock.advance(step.by);
                break;
            case Step::Destroy:
                timer.reset();
                break;
            }
        }
        QCOMPARE(at, ticksAt);
        // After a destroy the optional is empty and counts as not running.
        QCOMPARE(timer && timer->running(), runningAtTheEnd);
    }

    void dueTicksFireInOrderOfTimeThenArming()
    {
        VirtualClock clock;
        std::string order;
        Timer a(clock, [&] { order += 'a'; });
        Timer b(clock, [&] { order += 'b'; });
        Timer c(clock, [&] { order += 'c'; });
        // Armed before a although constructed after it, so b goes first when both are due.
        b.setPeriod(100ms);
        a.setPeriod(100ms);
        c.setPeriod(50ms);
        clock.advance(200ms);
        // c at 50; b, a, c at 100; c at 150; b, a, c again at 200.
        QCOMPARE(order, std::string("cbaccbac"));
    }

    void aTickMayStopOrArmTimers()
    {
        VirtualClock clock;
        int firstTicks = 0, secondTicks = 0;
        // Declared before first, whose callback uses it, and so destroyed after it.
        Timer second(clock, [&] { ++secondTicks; });
        Timer first(clock, [&] {
            ++firstTicks;
            first.setPeriod(0ms); // stops itself, as a handler on its last tick does
            second.setPeriod(100ms);
        });
        first.setPeriod(100ms);
        // One advance has to take in changes made by a tick: first ticks at 100 and stops, and
        // second, armed at that moment, ticks at 200 and 300.
        clock.advance(350ms);
        QCOMPARE(firstTicks, 1);
        QCOMPARE(secondTicks, 2);
    }
};

QTEST_APPLESS_MAIN(TestTimer)
#include "test_timer.moc"
