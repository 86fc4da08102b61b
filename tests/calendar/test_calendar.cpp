// The calendar tables, the day serial and the time reading, as tables of cases. Every failing
// row is reported, and CTest reads the exit status.

#include "calendar.h"
#include "timereading.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks the calendar functions against fixed tables of cases and against the system clock. Each
// table test builds its own CalendarTables, fills it with syukjituSet (and fillDayNames before a
// reading is made), and passes every result to check, which adds to the one counter here that main
// turns into the exit status. A day serial depends on February's length for the year in hand, so
// that length is set before the serial is computed. The zone test works in a forked child, whose
// copy of the counter is lost, so its results come back in the exit status instead.
int failures = 0;
constexpr int cannot = 77; // CTest's skip: the test could not run here

// Goes on after a failure, so one run lists all the failing rows.
void check(bool ok, const char *why, const std::string &detail = {})
{
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s %s\n", why, detail.c_str());
        ++failures;
    }
}

struct Date
{
    std::uint16_t year, month, day;
};

// Every holiday of the table, with the date it stands for.
const Date holidayDates[45] = {{2000, 1, 1}, {2000, 1, 10}, {2000, 2, 11}, {2000, 3, 20},
    {2000, 4, 29}, {2000, 5, 3}, {2000, 5, 4}, {2000, 5, 5}, {2000, 7, 20}, {2000, 9, 15},
    {2000, 9, 23}, {2000, 10, 9}, {2000, 11, 3}, {2000, 11, 23}, {2000, 12, 23}, {2001, 1, 1},
    {2001, 1, 8}, {2001, 2, 12}, {2001, 3, 20}, {2001, 4, 30}, {2001, 5, 3}, {2001, 5, 4},
    {2001, 5, 5}, {2001, 7, 20}, {2001, 9, 15}, {2001, 9, 24}, {2001, 10, 8}, {2001, 11, 3},
    {2001, 11, 23}, {2001, 12, 24}, {2002, 1, 1}, {2002, 1, 14}, {2002, 2, 11}, {2002, 3, 21},
    {2002, 4, 29}, {2002, 5, 3}, {2002, 5, 4}, {2002, 5, 6}, {2002, 7, 20}, {2002, 9, 16},
    {2002, 9, 23}, {2002, 10, 14}, {2002, 11, 4}, {2002, 11, 23}, {2002, 12, 23}};

// The serial of a date counted day by day with the real calendar, independent of the formula.
std::int32_t daysSince1999(Date d)
{
    // February stands at 28 here; the month loop below adds the leap day once February has been
    // passed.
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::int32_t n = 0;
    // Counts whole years from 2000 on, so it suits dates from 2000 only. For 2001-03-20: 366 for
    // 2000, then 31 + 28 for the months before March, then 20, which makes 445.
    for (int y = 2000; y < d.year; ++y)
        n += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
    for (int m = 1; m < d.month; ++m)
        n += lengths[m - 1]
            + (m == 2 && d.year % 4 == 0 && (d.year % 100 != 0 || d.year % 400 == 0) ? 1 : 0);
    // The day is added as it is, so 2000-01-01 is 1 and 1999-12-31 is the zero of the count.
    return n + d.day;
}

// The tables hold February's length for one year at a time, so the rule for the date's own year
// must run before the serial is taken, whatever year the tables were last used for.
std::int32_t serialOf(CalendarTables &t, Date d)
{
    applyFebruaryRule(t, d.year);
    return fnnowtotal(t, d.year, d.month, d.day);
}

void testHolidayTable()
{
    CalendarTables t;
    syukjituSet(t);
    for (int i = 0; i < 45; ++i) {
        const Date d = holidayDates[i];
        const std::string at = std::to_string(d.year) + "-" + std::to_string(d.month) + "-"
            + std::to_string(d.day) + " (entry " + std::to_string(i + 1) + ")";
        // The entry is compared with the independent count first and with the formula next, so the
        // messages show whether the table or the formula is off.
        check(t.holidayTable[i] == daysSince1999(d), "table entry is the date's day count", at);
        check(serialOf(t, d) == t.holidayTable[i], "day serial of a holiday matches its entry", at);
        check(isHoliday(t, serialOf(t, d)), "holiday is found", at);
        // Strictly ascending, so a duplicate entry fails too; the first entry has none before it
        // to compare with.
        if (i > 0)
            check(t.holidayTable[i - 1] < t.holidayTable[i], "table is ascending", at);
    }
}

void testMonthDays()
{
    CalendarTables t;
    // No month has this length, so an entry that syukjituSet leaves unset shows up as a failure.
    t.monthDays.fill(-1);
    syukjituSet(t);
    // The leading 0 lets the month number be the index; entry 0 is not compared. February is 28
    // because no year's rule has been applied yet.
    const int want[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m)
        check(t.monthDays[m] == want[m], "month length", std::to_string(m));
}

void testDaySerial()
{
    struct Case
    {
        const char *why;
        Date date;
        std::int32_t want;
        bool holiday;
    };
    // Outside 2000 to 2002 the wanted serials are the formula's own, which counts the leap day of
    // 2000 and no other. 1990-01-01 is 1 - 10 * 365 = -3649, and 2026-12-12 is 26 * 365 + 1 + 334
    // + 12 = 9837.
    const Case cases[] = {
        {"first day of 2000", {2000, 1, 1}, 1, true},
        {"March 2000 counts a 29-day February", {2000, 3, 1}, 61, false},
        {"2001 counts 2000's leap day and a 28-day February", {2001, 3, 20}, 445, true},
        {"the day before a holiday is not one", {2001, 3, 19}, 444, false},
        {"first day of 2001", {2001, 1, 1}, 367, true},
        {"first day of 2002", {2002, 1, 1}, 732, true},
        {"January adds no month lengths", {2002, 1, 14}, 745, true},
        {"last holiday", {2002, 12, 23}, 1088, true},
        {"the day before the tables start", {1999, 12, 31}, 0, false},
        {"the day after the tables end", {2003, 1, 1}, 1097, false},
        {"a date far before the tables", {1990, 1, 1}, -3649, false},
        {"the leap day of 2004 is not counted: 2004-03-01 follows 2004-02-28", {2004, 3, 1}, 1521,
            false},
        {"a date far past the tables", {2026, 12, 12}, 9837, false},
    };
    CalendarTables t;
    syukjituSet(t);
    // The rows share one set of tables and jump between years, so a February length left over from
    // the row before would show in the serial.
    for (const Case &c : cases) {
        const std::int32_t got = serialOf(t, c.date);
        check(got == c.want, c.why, "got " + std::to_string(got));
        check(isHoliday(t, got) == c.holiday, c.why, "holiday lookup");
    }
}

void testFebruaryRuleAcrossYears()
{
    // A reading in 2000 leaves February at 29; the next reading in 2001 must reset it.
    CalendarTables t;
    syukjituSet(t);
    fillDayNames(t);
    makeTimeReading(t, {2000, 2, 29, 12, 0, 3});
    check(t.monthDays[2] == 29, "a reading in 2000 uses a 29-day February");
    // With a 29-day February left over, this date would count as 446 and miss its entry, 445. It
    // is a Tuesday, so only the holiday can make it red.
    const TimeReading r = makeTimeReading(t, {2001, 3, 20, 12, 0, 3});
    check(t.monthDays[2] == 28, "a reading in 2001 uses a 28-day February");
    check(r.colour == TextColour::Red, "2001-03-20 after a 2000 reading is still a holiday");
    // The opposite error: with a leftover 29 this Monday would count as 445 and be taken for the
    // holiday.
    check(makeTimeReading(t, {2001, 3, 19, 12, 0, 2}).colour == TextColour::Black,
        "2001-03-19 after a 2000 reading is not a holiday");
}

void testReadingColour()
{
    struct Case
    {
        const char *why;
        ClockReading at; // year, month, day, hour, minute, weekday (1 = Sunday)
        TextColour want;
    };
    // The quotient is the day divided by 7, rounded down: an odd one makes a Saturday green, an
    // even one blue. Day 21 gives 3 and is green, day 28 gives 4 and is blue. Holidays and Sundays
    // are red, whatever the quotient.
    const Case cases[] = {
        {"Saturday holiday: red wins over blue", {2000, 1, 1, 9, 0, 7}, TextColour::Red},
        {"Saturday, day 8 (quotient 1): green", {2000, 1, 8, 9, 0, 7}, TextColour::Green},
        {"Saturday, day 15 (quotient 2): blue", {2000, 1, 15, 9, 0, 7}, TextColour::Blue},
        {"Saturday, day 29 (quotient 4): blue", {2000, 1, 29, 9, 0, 7}, TextColour::Blue},
        {"Saturday, day 7 (quotient 1): green", {2000, 10, 7, 9, 0, 7}, TextColour::Green},
        {"Saturday, day 28 (quotient 4): blue", {2000, 10, 28, 9, 0, 7}, TextColour::Blue},
        {"Saturday, day 21 (quotient 3): green", {2000, 10, 21, 9, 0, 7}, TextColour::Green},
        {"Saturday, day 6 (quotient 0): blue", {2001, 1, 6, 9, 0, 7}, TextColour::Blue},
        {"Sunday", {2000, 1, 2, 9, 0, 1}, TextColour::Red},
        {"holiday on a Monday", {2000, 1, 10, 9, 0, 2}, TextColour::Red},
        {"ordinary Monday", {2000, 1, 17, 9, 0, 2}, TextColour::Black},
        {"substitute holiday", {2001, 12, 24, 9, 0, 2}, TextColour::Red},
        {"Sunday after the last table year", {2003, 1, 5, 9, 0, 1}, TextColour::Red},
        {"New Year after the tables: not a holiday", {2003, 1, 1, 9, 0, 4}, TextColour::Black},
        {"New Year before the tables: not a holiday", {1999, 1, 1, 9, 0, 6}, TextColour::Black},
        {"a Saturday today stays blue or green", {2026, 12, 12, 9, 0, 7}, TextColour::Green},
    };
    CalendarTables t;
    syukjituSet(t);
    fillDayNames(t);
    for (const Case &c : cases)
        check(makeTimeReading(t, c.at).colour == c.want, c.why);
}

void testReadingText()
{
    struct Case
    {
        const char *why;
        ClockReading at;
        const char *want;
    };
    // Numbers are written without leading zeros, so five past two is 14:5, and the year does not
    // appear. The day name follows the weekday number, 1 being Sunday.
    const Case cases[] = {
        {"the example reading", {2000, 2, 21, 14, 5, 2}, "2/21(月)14:5です"},
        {"midnight on New Year's Eve", {2000, 12, 31, 0, 0, 1}, "12/31(日)0:0です"},
        {"one-digit hour and minute", {2001, 7, 4, 9, 5, 4}, "7/4(水)9:5です"},
        {"Saturday name, two-digit minute", {2002, 3, 9, 23, 59, 7}, "3/9(土)23:59です"},
        {"Tuesday", {2002, 1, 1, 10, 10, 3}, "1/1(火)10:10です"},
        {"Friday", {2002, 1, 4, 12, 30, 6}, "1/4(金)12:30です"},
    };
    CalendarTables t;
    syukjituSet(t);
    fillDayNames(t);
    for (const Case &c : cases) {
        const std::string got = makeTimeReading(t, c.at).text;
        check(got == c.want, c.why, "got " + got);
    }
}

void testRgb()
{
    check(rgbOf(TextColour::Black) == Rgb{0, 0, 0}, "black");
    check(rgbOf(TextColour::Red) == Rgb{255, 0, 0}, "red");
    check(rgbOf(TextColour::Blue) == Rgb{0, 0, 255}, "blue");
    check(rgbOf(TextColour::Green) == Rgb{0, 128, 0}, "green is half-bright");
}

// Whether the local clock reads as UTC shifted by the hours, at one moment.
bool readsAsUtcPlus(int hours)
{
    // The clock is read twice around the reading; if the minute changed in between, the reading
    // may belong to either minute, so the attempt is thrown away.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const ClockReading reading = readLocalClock();
        if (std::time(nullptr) / 60 != before / 60)
            continue; // a minute turned meanwhile
        // The moment is shifted and then broken down as UTC, which takes no notice of TZ or the
        // machine's zone. At 20:30 UTC, 9 hours more gives 05:30 on the next day, so the date and
        // weekday are tested across midnight too.
        const std::time_t shifted = before + hours * 3600;
        std::tm utc{};
        gmtime_r(&shifted, &utc);
        // tm counts years from 1900, and months and weekdays from 0; ClockReading has the full
        // year and counts both from 1.
        return reading.year == utc.tm_year + 1900 && reading.month == utc.tm_mon + 1
            && reading.day == utc.tm_mday && reading.weekday == utc.tm_wday + 1
            && reading.hour == utc.tm_hour && reading.minute == utc.tm_min;
    }
    return false;
}

// The whole reading of the local clock, under a fixed zone: needs nothing of the machine.
void testClockReading()
{
    const char *before = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards the pointer
    // only tells an unset TZ from an empty one.
    const std::string saved = before ? before : "";
    // Names under Etc carry the POSIX sign, which is reversed: GMT-9 lies nine hours ahead of UTC.
    setenv("TZ", "Etc/GMT-9", 1); // UTC+9
    check(readsAsUtcPlus(9), "the reading is the local date and time, field by field");
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

// Enters a mount namespace of its own: directly where it may (root), else inside a user
// namespace of its own, where an ordinary user is root.
bool privateMountNamespace()
{
    if (unshare(CLONE_NEWNS) == 0)
        return true;
    // Read before unshare: inside the new user namespace, until the maps are written, both IDs
    // read as the overflow ID.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    // The text is buffered, so a refusal by the kernel may show only at fclose, whose result
    // therefore counts. The file is closed even when fputs failed.
    const auto write = [](const char *file, const std::string &text) {
        FILE *f = std::fopen(file, "w");
        const bool ok = f && std::fputs(text.c_str(), f) >= 0;
        return f && std::fclose(f) == 0 && ok;
    };
    // The order matters: an ordinary user may write gid_map only after setgroups is denied. Each
    // map line gives the ID inside, the ID outside and a length, so "0 1000 1" makes user 1000
    // root inside.
    return write("/proc/self/setgroups", "deny")
        && write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        && write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// The machine's zone changes while the program runs, as when the user travels: the next
// reading uses the new zone, and TZ, when set, still rules. The change happens in a private
// mount namespace of a child process, so the machine's own zone is never touched.
bool testZoneChangeIsFollowed()
{
    const char *east = "/usr/share/zoneinfo/Etc/GMT-9"; // UTC+9
    const char *west = "/usr/share/zoneinfo/Etc/GMT+3"; // UTC-3
    const char *fixed = "Etc/GMT-5"; // UTC+5
    if (!std::filesystem::exists(east) || !std::filesystem::exists(west)
        || !std::filesystem::exists("/etc/localtime")) {
        std::printf("SKIP zone change: needs tzdata and /etc/localtime\n");
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        const auto zone = [&](const char *file) {
            if (mount(file, "/etc/localtime", nullptr, MS_BIND, nullptr) != 0)
                _exit(cannot);
        };
        // Made private all the way down, since mounts under a shared root would otherwise spread
        // back to the machine's own namespace.
        if (!privateMountNamespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
            _exit(cannot);
        unsetenv("TZ");
        // One bit for each reading: if the second and fourth fail, the status is 2 + 8 = 10. The
        // largest sum is 31, which fits an exit status and cannot be mistaken for 77.
        int wrong = 0;
        zone(east);
        wrong |= readsAsUtcPlus(9) ? 0 : 1;
        // The process has already read the clock under the first zone, so a zone kept from then
        // would still give UTC+9 here.
        zone(west);
        wrong |= readsAsUtcPlus(-3) ? 0 : 2;
        setenv("TZ", fixed, 1);
        wrong |= readsAsUtcPlus(5) ? 0 : 4;
        // Changed while TZ hides it; the last reading, with TZ gone, must then give UTC+9 and not
        // the UTC-3 seen before.
        zone(east);
        wrong |= readsAsUtcPlus(5) ? 0 : 8;
        unsetenv("TZ");
        wrong |= readsAsUtcPlus(9) ? 0 : 16;
        _exit(wrong);
    }
    int status = 0;
    // A failed fork is caught first, as waitpid(-1) would wait for any child. A child ended by a
    // signal counts as a failure, not as a skip.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        check(false, "zone change: the child process ran");
        return true;
    }
    const int wrong = WEXITSTATUS(status);
    // Tested before the bits: 77 is 64 + 8 + 4 + 1 and would read as three failed readings.
    if (wrong == cannot) {
        std::printf("SKIP zone change: no private mount namespace here, nor a user namespace\n");
        return false;
    }
    check(!(wrong & 1), "the reading uses the machine's zone");
    check(!(wrong & 2), "the next reading after a change of the machine's zone uses the new zone");
    check(!(wrong & 4), "TZ set rules over the machine's zone");
    check(!(wrong & 8), "TZ set still rules after the machine's zone changes");
    check(!(wrong & 16), "TZ removed: the machine's zone again, as it is now");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The zone change runs as a test of its own: it needs what a machine may not give.
    if (argc > 1 && std::string(argv[1]) == "zone") {
        const bool ran = testZoneChangeIsFollowed();
        std::printf("calendar zone: %d failures\n", failures);
        // A failure outweighs a skip, so 77 is returned only when nothing failed and the test
        // could not run.
        return failures != 0 ? 1 : ran ? 0 : cannot;
    }
    testHolidayTable();
    testMonthDays();
    testDaySerial();
    testFebruaryRuleAcrossYears();
    testReadingColour();
    testReadingText();
    testRgb();
    testClockReading();
    std::printf("calendar: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
