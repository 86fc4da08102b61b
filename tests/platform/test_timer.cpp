// Window timers on a virtual clock: a period of 0 stops, a new period arms, and the period a
// running timer already has changes nothing.

#include "timer.h"
#include "virtualclock.h"

#include <QtTest>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::Timer;
using platform::VirtualClock;

class TestTimer : public QObject
{
    Q_OBJECT

private slots:
    void ticksEveryPeriodUntilStopped()
    {
        VirtualClock clock;
        std::vector<long> at;
        Timer timer(clock, [&] { at.push_back(long(clock.now().count())); });
        QVERIFY(!timer.running());
        timer.setPeriod(100ms);
        clock.advance(99ms);
        QVERIFY(at.empty());
        clock.advance(1ms);
        clock.advance(250ms);
        QCOMPARE(at, (std::vector<long>{100, 200, 300}));
        timer.setPeriod(0ms);
        QVERIFY(!timer.running());
        clock.advance(1000ms);
        QCOMPARE(at.size(), std::size_t(3));
    }

    void theSamePeriodKeepsThePhase()
    {
        VirtualClock clock;
        std::vector<long> at;
        Timer timer(clock, [&] { at.push_back(long(clock.now().count())); });
        timer.setPeriod(500ms);
        clock.advance(300ms);
        timer.setPeriod(500ms); // re-armed while running: nothing changes
        clock.advance(700ms);
        QCOMPARE(at, (std::vector<long>{500, 1000}));
    }

    void aNewPeriodStartsAFreshPhase()
    {
        VirtualClock clock;
        std::vector<long> at;
        Timer timer(clock, [&] { at.push_back(long(clock.now().count())); });
        timer.setPeriod(500ms);
        clock.advance(300ms);
        timer.setPeriod(100ms);
        clock.advance(250ms);
        QCOMPARE(at, (std::vector<long>{400, 500}));
    }

    void stoppedAndArmedAgainStartsAFreshPhase()
    {
        VirtualClock clock;
        std::vector<long> at;
        Timer timer(clock, [&] { at.push_back(long(clock.now().count())); });
        timer.setPeriod(100ms);
        clock.advance(50ms);
        timer.setPeriod(0ms);
        timer.setPeriod(100ms);
        clock.advance(150ms);
        QCOMPARE(at, (std::vector<long>{150}));
    }

    void dueTicksFireInOrderOfTimeThenArming()
    {
        VirtualClock clock;
        std::string order;
        Timer a(clock, [&] { order += 'a'; });
        Timer b(clock, [&] { order += 'b'; });
        Timer c(clock, [&] { order += 'c'; });
        b.setPeriod(100ms);
        a.setPeriod(100ms);
        c.setPeriod(50ms);
        clock.advance(200ms);
        QCOMPARE(order, std::string("cbaccbac"));
    }

    void aTickMayStopOrArmTimers()
    {
        VirtualClock clock;
        int firstTicks = 0, secondTicks = 0;
        Timer second(clock, [&] { ++secondTicks; });
        Timer first(clock, [&] {
            ++firstTicks;
            first.setPeriod(0ms); // stops itself, as a handler on its last tick does
            second.setPeriod(100ms);
        });
        first.setPeriod(100ms);
        clock.advance(350ms);
        QCOMPARE(firstTicks, 1);
        QCOMPARE(secondTicks, 2);
    }

    void aNegativePeriodStops()
    {
        VirtualClock clock;
        int ticks = 0;
        Timer timer(clock, [&] { ++ticks; });
        timer.setPeriod(100ms);
        timer.setPeriod(-5ms);
        QVERIFY(!timer.running());
        clock.advance(500ms);
        QCOMPARE(ticks, 0);
    }

    void destroyingATimerStopsIt()
    {
        VirtualClock clock;
        int ticks = 0;
        {
            Timer timer(clock, [&] { ++ticks; });
            timer.setPeriod(100ms);
        }
        clock.advance(500ms); // would reach a destroyed timer if it still ran
        QCOMPARE(ticks, 0);
    }
};

QTEST_APPLESS_MAIN(TestTimer)
#include "test_timer.moc"
