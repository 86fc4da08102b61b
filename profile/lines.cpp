/*
 * Reads a source in pieces and parses it into lines one character at a time, so that a file need
 * not be held in memory. read finds the line ends, take builds the key, the value and the
 * blank-collapsed words, finish passes the line to the visitor, and begin resets the state for the
 * next one. That state outlives a piece, so a line or a "\r\n" may straddle two. The same Line
 * object is reused, so a visitor must copy what it keeps.
 */
#include "lines.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <unistd.h>

namespace platform::ini {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r'; // a line's carriage return is its ending's
}

} // namespace

bool sameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal would read past a shorter b. Only A to Z are
    // folded, whatever the locale; other bytes must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

Source sourceOf(std::string_view text)
{
    // Captures the view, not the characters: the text must outlive the source.
    return [text](std::uint64_t offset, char *buffer, std::size_t size) -> ssize_t {
        if (offset >= text.size())
            return 0;
        const std::size_t n = std::min(size, std::size_t(text.size() - offset));
        std::copy_n(text.data() + offset, n, buffer);
        return ssize_t(n);
    };
}

Source sourceOf(int fd)
{
    return [fd](std::uint64_t offset, char *buffer, std::size_t size) -> ssize_t {
        for (;;) {
            // pread takes its own offset and leaves the descriptor's position alone, so a second
            // pass can start again at 0.
            const ssize_t n = ::pread(fd, buffer, size, off_t(offset));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    };
}

bool LineReader::read(
    const Source &source, std::uint64_t limit, const std::function<bool(const Line &)> &visit)
{
    std::vector<char> buffer(pieceSize);
    std::uint64_t offset = 0;
    begin(0);
    for (;;) {
        const ssize_t n = source(offset, buffer.data(), buffer.size());
        // A file of exactly the limit passes. Lines from earlier pieces may already have been
        // visited when this fails.
        if (n < 0 || offset + std::uint64_t(n) > limit)
            return false;
        if (n == 0)
            break;
        mSeen.add(buffer.data(), std::size_t(n));
        ssize_t i = 0;
        if (offset == 0 && startsWithByteOrderMark(buffer.data(), n)) {
            i = ssize_t(byteOrderMark.size()); // the mark is no part of the first line
            begin(byteOrderMark.size());
        }
        for (; i < n; ++i) {
            const char c = buffer[std::size_t(i)];
            const std::uint64_t at = offset + std::uint64_t(i);
            // A carriage return alone ends a line, as in an editor (old Mac files).
            if (mLastWasReturn && c != '\n') {
                // Known only at the character after it: in "a\rb" the line ends at 2, where b
                // begins the next.
                mLine.ending = "\r";
                mLine.end = at;
                if (!finish(visit))
                    return true;
                begin(at);
            }
            if (c != '\n') {
                take(c);
                continue;
            }
            mLine.ending = mLastWasReturn ? "\r\n" : "\n";
            mLine.end = at + 1;
            if (!finish(visit))
                return true;
            begin(mLine.end);
        }
        offset += std::uint64_t(n);
    }
    mSize = offset;
    // Text ending in "\n" has no further line here, and an empty file has none at all.
    if (offset > mLine.start) { // a last line ending in a carriage return, or in nothing
        mLine.ending = mLastWasReturn ? std::string_view("\r") : std::string_view();
        mLine.end = offset;
        finish(visit);
    }
    return true;
}

bool LineReader::startsWithByteOrderMark(const char *bytes, ssize_t n)
{
    return n >= ssize_t(byteOrderMark.size())
        && std::string_view(bytes, byteOrderMark.size()) == byteOrderMark;
}

void LineReader::begin(std::uint64_t start)
{
    mLine = Line{};
    mLine.start = start;
    mLastWasReturn = false;
    mPendingSpace = false;
    mPendingBlanks.clear();
    mPendingTooLong = false;
    mNonBlanks = 0;
    mFirst = mLast = 0;
}

void LineReader::take(char c)
{
    mLastWasReturn = c == '\r';
    const bool blank = isBlank(c);
    if (blank) {
        // A run of blanks becomes one space, and only if something follows it; leading and
        // trailing ones vanish.
        mPendingSpace = mNonBlanks > 0;
    } else {
        if (mNonBlanks++ == 0)
            mFirst = c;
        mLast = c;
        if (!mLine.wordsTooLong) {
            if (mPendingSpace)
                mLine.words += ' ';
            mLine.words += c;
            mLine.wordsTooLong = mLine.words.size() > nameLimit;
        }
        mPendingSpace = false;
    }
    if (!mLine.hasEquals) {
        if (c == '=') {
            mLine.hasEquals = true;
            // Drops the '=' just added: "My  Key =" has become "My Key =", which gives "My Key".
            // Later '=' characters belong to the value.
            mLine.key = mLine.words.substr(0, mLine.words.size() - 1);
            if (mLine.key.ends_with(' '))
                mLine.key.pop_back();
            mLine.keyTooLong = mLine.wordsTooLong;
        }
        return;
    }
    // The value keeps its inner blanks as they are; those around it are dropped.
    if (blank) {
        // Blanks wait here until a further character proves them inner, so trailing ones, a final
        // '\r' included, never join the value.
        if (!mLine.value.empty() && !mPendingTooLong) {
            mPendingBlanks += c;
            mPendingTooLong = mPendingBlanks.size() > valueLimit;
        }
        return;
    }
    if (mLine.valueTooLong)
        return;
    // Too many blanks matter only now that a character follows them. A value over the limit is
    // emptied, not cut short.
    if (mPendingTooLong || mLine.value.size() + mPendingBlanks.size() + 1 > valueLimit) {
        mLine.valueTooLong = true;
        mLine.value.clear();
        return;
    }
    mLine.value += mPendingBlanks;
    mLine.value += c;
    mPendingBlanks.clear();
}

bool LineReader::finish(const std::function<bool(const Line &)> &visit)
{
    // A final '\r' is part of the line ending, not of the line's content.
    mLine.blank = mNonBlanks == 0;
    // The test ignores any '=', so "[a=b]" is a header too.
    mLine.header = mNonBlanks >= 2 && mFirst == '[' && mLast == ']';
    return visit(mLine);
}

} // namespace platform::ini
