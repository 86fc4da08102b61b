#pragma once

// The position file: the star's top and left, kept in an INI file beside the executable, or, in
// a build for a distribution's package, in the user's own configuration folder. Plain C++: no Qt,
// no X.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace inifile {

struct Position
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    friend bool operator==(const Position &, const Position &) = default;
};

// Where the file is, and whether a save makes its folder when it is missing.
struct PositionFile
{
    PositionFile(std::string path, bool makesFolder = false)
        : path(std::move(path)), makesFolder(makesFolder)
    {
    }
    std::string path;
    // The user's configuration folder may not exist yet; the folder beside the executable does.
    bool makesFolder;
};

// The file this build uses. A program installed under /usr by a package may not write beside
// itself, so such a build keeps the place per user, in the configuration folder.
PositionFile positionFile(bool perUser);

// The running executable's real path (a link to it does not move the file) with its extension
// replaced by ".ini", or ".ini" appended when it has none.
std::string positionFilePath();
std::string positionFilePathFor(std::string_view executable);

// "$XDG_CONFIG_HOME/perikam/perikam.ini", or "<home>/.config/perikam/perikam.ini" when the
// variable is unset, empty or not an absolute path, as the XDG Base Directory rules have it.
std::string userPositionFilePath(const char *configHome, std::string_view home);

// "0x", "0X" and "$" start hexadecimal; anything else is signed decimal. Text that is not an
// integer, or one outside the signed 32-bit range, is nothing.
std::optional<std::int32_t> parseInteger(std::string_view text);

// Reads "top", then "left"; every problem gives 0.
Position loadPosition(const PositionFile &file);

// Writes "top", then "left", first making the missing folders of a file that makesFolder, each
// readable by the user alone. On failure, the message to show: "<path> に書き込めません".
std::optional<std::string> savePosition(const PositionFile &file, const Position &position);

} // namespace inifile
