#pragma once

// The position file: the star's top and left, kept in an INI file beside the executable.
// Plain C++: no Qt, no X.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inifile {

struct Position
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    friend bool operator==(const Position &, const Position &) = default;
};

// The running executable's real path (a link to it does not move the file) with its extension
// replaced by ".ini", or ".ini" appended when it has none.
std::string positionFilePath();
std::string positionFilePathFor(std::string_view executable);

// "0x", "0X" and "$" start hexadecimal; anything else is signed decimal. Text that is not an
// integer, or one outside the signed 32-bit range, is nothing.
std::optional<std::int32_t> parseInteger(std::string_view text);

// Reads "top", then "left"; every problem gives 0.
Position loadPosition(const std::string &path);

// Writes "top", then "left". On failure, the message to show: "<path> に書き込めません".
std::optional<std::string> savePosition(const std::string &path, const Position &position);

} // namespace inifile
