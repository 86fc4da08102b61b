#include "timereading.h"

#include <ctime>

namespace {

constexpr int sunday = 1;
constexpr int saturday = 7;

// Saturdays alternate colour by week of the month: days 1-6, 14-20 and 28-31 are blue,
// 7-13 and 21-27 green.
TextColour saturdayColour(std::uint16_t day)
{
    return (day / 7) % 2 == 0 ? TextColour::Blue : TextColour::Green;
}

const std::string &dayName(const CalendarTables &tables, int weekday)
{
    static const std::string unknown = "?";
    return weekday >= 1 && weekday <= 7 ? tables.dayNames[weekday] : unknown;
}

} // namespace

Rgb rgbOf(TextColour colour)
{
    switch (colour) {
    case TextColour::Red:
        return {255, 0, 0};
    case TextColour::Blue:
        return {0, 0, 255};
    case TextColour::Green:
        return {0, 128, 0};
    case TextColour::Black:
        break;
    }
    return {0, 0, 0};
}

TimeReading makeTimeReading(CalendarTables &tables, const ClockReading &at)
{
    TimeReading reading;
    reading.text = std::to_string(at.month) + "/" + std::to_string(at.day) + "("
        + dayName(tables, at.weekday) + ")" + std::to_string(at.hour) + ":"
        + std::to_string(at.minute) + "です";

    if (at.weekday == sunday)
        reading.colour = TextColour::Red;
    if (at.weekday == saturday)
        reading.colour = saturdayColour(at.day);

    applyFebruaryRule(tables, at.year);
    if (isHoliday(tables, fnnowtotal(tables, at.year, at.month, at.day)))
        reading.colour = TextColour::Red;
    return reading;
}

ClockReading readLocalClock()
{
    // The machine's zone may have changed since the last reading (the user travelled):
    // localtime_r keeps the zone read first, tzset reads it again. It costs one stat of the
    // zone file when TZ is unset, and nothing when TZ is set and unchanged.
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ClockReading at;
    at.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    at.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    at.day = static_cast<std::uint16_t>(local.tm_mday);
    at.hour = static_cast<std::uint16_t>(local.tm_hour);
    at.minute = static_cast<std::uint16_t>(local.tm_min);
    at.weekday = local.tm_wday + 1;
    return at;
}
