#pragma once

// Profile (INI) files, read and written the way the position file has always been treated:
// section and key names match without regard to case, blanks around names and values are
// ignored, the first of duplicate sections or keys is the one used, and every other line of the
// file (other sections and keys, comments, blank lines, line endings) is kept byte for byte. A
// line ends, as in an editor, with a line feed, a CRLF or a carriage return alone; lines added
// take the file's own ending. A UTF-8 byte-order mark opening the file is no part of its first
// line, and stays.
// Each access opens the file, does its work and lets it go. Only a regular file is read or
// replaced: anything else a path leads to (a FIFO, a socket, a device, a folder) reads as an
// empty file and is never opened for it, and a write to it fails, except that a null device takes
// the write in place and keeps nothing. A file is read in pieces, whatever its size: a read or a
// write takes a fixed amount of memory (a 64 KiB buffer, a value of at most 4 KiB and a few
// names) and time linear in the file's size. Section and key names hold no blanks, '=' or
// brackets. Plain C++: no Qt, no X.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A file larger than this is no position file: it reads as unreadable, and a write to it, or one
// that would make a file larger, fails and leaves it as it is.
inline constexpr std::uint64_t profileSizeLimit = 16u << 20;

// The value of a key; nothing when the file, the section or the key is missing, when the file
// cannot be read (beyond the size limit, say) or when the value is longer than 4 KiB.
std::optional<std::string> readProfileString(
    const std::string &path, std::string_view section, std::string_view key);

struct ProfileEntry
{
    std::string_view key;
    std::string_view value;
};

// Sets keys of one section in order, creating the file, the section and the keys when missing,
// in one replacement of the file: a reader sees all of them changed or none. The file is
// replaced atomically: a crash, a kill or a full disk leaves either the old file or the new one,
// never a part. The new file keeps the old one's permission bits, and its owner and group where
// the system lets the program give them. False when the file could not be written; the old file
// is then as it was. A file whose permission bits let nobody write it is never replaced, whoever
// runs the program.
bool writeProfileStrings(
    const std::string &path, std::string_view section, std::span<const ProfileEntry> entries);

// The text of a file with one key set: the edit that writeProfileStrings saves for that key.
std::string withProfileString(
    std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// The value of a key in a file's text.
std::optional<std::string> profileString(
    std::string_view text, std::string_view section, std::string_view key);

} // namespace platform
