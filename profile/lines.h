#pragma once

// Reading a profile file line by line, in pieces of a fixed size, whatever the file's size: each
// line summed up as the profile rules see it (a section header, a key and its value, a blank
// line) with where it starts and ends and its own line ending.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform::ini {

// Every file is read in pieces of this size, through one buffer: the memory a read or a write
// takes is this, a value and a few names, whatever the size of the file.
constexpr std::size_t pieceSize = 64 * 1024;
// A value longer than this reads as unreadable; a name longer than this matches no name.
constexpr std::size_t valueLimit = 4096;
constexpr std::size_t nameLimit = 256;
constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

// Section and key names match without regard to case (ASCII).
bool sameName(std::string_view a, std::string_view b);

// Reads the bytes from an offset on into a buffer: the count, 0 at the end, -1 on an error.
using Source = std::function<ssize_t(std::uint64_t offset, char *buffer, std::size_t size)>;

Source sourceOf(std::string_view text);
// What an open file holds, read at the offsets asked for.
Source sourceOf(int fd);

// A fingerprint of the bytes, to see that a file did not change between two passes over it.
struct Fingerprint
{
    std::uint64_t hash = 14695981039346656037ull;
    void add(const char *bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ std::uint8_t(bytes[i])) * 1099511628211ull;
    }
};

// What a line of the file is, as far as the profile rules care, gathered as its bytes go by:
// a line of any length is summed up in a few names and one value of bounded size.
struct Line
{
    std::uint64_t start = 0;
    std::uint64_t end = 0; // past its line ending
    std::string_view ending; // "\n", "\r\n", "\r", or "" for the last line of a file without one
    bool blank = true;
    bool header = false; // "[name]", blanks allowed around both
    std::string words; // its non-blank runs joined by one space, while short enough
    bool wordsTooLong = false;
    bool hasEquals = false;
    std::string key; // the words before the first '=', while short enough
    bool keyTooLong = false;
    std::string value; // after the first '=', without the blanks around it
    bool valueTooLong = false;

    // Names never hold blanks, so that joining a line's blanks to one space changes no match.
    bool isSection(std::string_view section) const
    {
        if (!header || wordsTooLong)
            return false;
        std::string_view name = std::string_view(words).substr(1, words.size() - 2);
        if (name.starts_with(' '))
            name.remove_prefix(1);
        if (name.ends_with(' '))
            name.remove_suffix(1);
        return sameName(name, section);
    }
    bool isKey(std::string_view name) const
    {
        return !header && hasEquals && !keyTooLong && sameName(key, name);
    }
};

class LineReader
{
public:
    // Calls the visitor with each line in turn until it returns false or the file ends; false
    // when the source failed or held more than the limit.
    bool read(
        const Source &source, std::uint64_t limit, const std::function<bool(const Line &)> &visit);
    std::uint64_t size() const { return mSize; }
    std::uint64_t fingerprint() const { return mSeen.hash; }

private:
    // A UTF-8 byte-order mark, which some editors put at the start of a file. A read of a
    // regular file is short only at its end, so a mark is wholly in the first piece or not there.
    static bool startsWithByteOrderMark(const char *bytes, ssize_t n);
    void begin(std::uint64_t start);
    void take(char c);
    bool finish(const std::function<bool(const Line &)> &visit);

    Line mLine;
    bool mLastWasReturn = false;
    bool mPendingSpace = false;
    std::string mPendingBlanks;
    bool mPendingTooLong = false;
    std::uint64_t mNonBlanks = 0;
    char mFirst = 0, mLast = 0;
    std::uint64_t mSize = 0;
    Fingerprint mSeen;
};

} // namespace platform::ini
