#pragma once

// What the balloon shows for one moment of the local clock: a line of Japanese text and the
// colour to draw it in.

#include "calendar.h"

#include <cstdint>
#include <string>

struct ClockReading
{
    std::uint16_t year = 2000;
    std::uint16_t month = 1; // 1..12
    std::uint16_t day = 1; // 1..31
    std::uint16_t hour = 0; // 0..23
    std::uint16_t minute = 0; // 0..59
    int weekday = 1; // 1 (Sunday) .. 7 (Saturday)
};

enum class TextColour { Black, Red, Blue, Green };

struct Rgb
{
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

Rgb rgbOf(TextColour colour);

struct TimeReading
{
    std::string text; // UTF-8, for example "2/21(月)14:5です"
    TextColour colour = TextColour::Black;
};

// Rewrites February's length for the reading's year before it looks up the holidays.
TimeReading makeTimeReading(CalendarTables &tables, const ClockReading &at);

// The local clock now, in the local time zone as it is now: TZ when set, else the machine's
// zone, read again if it has changed since the last reading.
ClockReading readLocalClock();
