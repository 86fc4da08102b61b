#pragma once

// The calendar behind the balloon: month lengths, the national holidays of 2000 to 2002 as day
// serials, and the weekday names. Plain C++: it builds and tests without any window code.

#include <array>
#include <cstdint>
#include <string>

struct CalendarTables
{
    std::array<std::int32_t, 13> monthDays{}; // index 1..12; February follows the year being read
    std::array<std::int32_t, 45> holidayTable{}; // day serials, ascending
    std::array<std::string, 8> dayNames{}; // index 1 (Sunday) .. 7 (Saturday)
};

// Sets the 12 month lengths (February 28) and the 45 holiday serials.
void syukjituSet(CalendarTables &tables);

// Fills the weekday names, Sunday first.
void fillDayNames(CalendarTables &tables);

// February has 29 days in 2000 and 28 in every other year: the tables know one leap day only.
void applyFebruaryRule(CalendarTables &tables, std::uint16_t year);

// The day serial of a date: 1 for 1 January 2000, counting one leap day (2000's) and no other.
std::int32_t fnnowtotal(
    const CalendarTables &tables, std::uint16_t year, std::uint16_t month, std::uint16_t day);

// True when the serial is one of the 45 holidays.
bool isHoliday(const CalendarTables &tables, std::int32_t serial);
