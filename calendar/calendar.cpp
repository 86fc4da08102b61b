#include "calendar.h"

#include <algorithm>

namespace {

constexpr std::array<std::int32_t, 12> commonMonthDays
    = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The national holidays of Japan in 2000, 2001 and 2002, substitute holidays included,
// as days since 31 December 1999.
constexpr std::array<std::int32_t, 45> holidaySerials = {1, 10, 42, 80, 120, 124, 125, 126, 202,
    259, 267, 283, 308, 328, 358, 367, 374, 409, 445, 486, 489, 490, 491, 567, 624, 633, 647, 673,
    693, 724, 732, 745, 773, 811, 850, 854, 855, 857, 932, 990, 997, 1018, 1039, 1058, 1088};

} // namespace

void syukjituSet(CalendarTables &tables)
{
    std::copy(commonMonthDays.begin(), commonMonthDays.end(), tables.monthDays.begin() + 1);
    tables.holidayTable = holidaySerials;
}

void fillDayNames(CalendarTables &tables)
{
    tables.dayNames = {"", "日", "月", "火", "水", "木", "金", "土"};
}

void applyFebruaryRule(CalendarTables &tables, std::uint16_t year)
{
    tables.monthDays[2] = year == 2000 ? 29 : 28;
}

std::int32_t fnnowtotal(
    const CalendarTables &tables, std::uint16_t year, std::uint16_t month, std::uint16_t day)
{
    // Months past December have no length in the table: the sum stops at the year's end.
    const int fullMonths = std::min<int>(month, 13) - 1;
    std::int32_t monthSum = 0;
    for (int m = 1; m <= fullMonths; ++m)
        monthSum += tables.monthDays[m];
    const std::int32_t leapDay = year > 2000 ? 1 : 0;
    return (std::int32_t(year) - 2000) * 365 + monthSum + day + leapDay;
}

bool isHoliday(const CalendarTables &tables, std::int32_t serial)
{
    return std::find(tables.holidayTable.begin(), tables.holidayTable.end(), serial)
        != tables.holidayTable.end();
}
