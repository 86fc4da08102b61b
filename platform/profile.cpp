#include "profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// Every file is read in pieces of this size, through one buffer: the memory a read or a write
// takes is this, a value and a few names, whatever the size of the file.
constexpr std::size_t pieceSize = 64 * 1024;
// A value longer than this reads as unreadable; a name longer than this matches no name.
constexpr std::size_t valueLimit = 4096;
constexpr std::size_t nameLimit = 256;
constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r'; // a line's carriage return is its ending's
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Reads the bytes from an offset on into a buffer: the count, 0 at the end, -1 on an error.
using Source = std::function<ssize_t(std::uint64_t offset, char *buffer, std::size_t size)>;

Source sourceOf(std::string_view text)
{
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
            const ssize_t n = ::pread(fd, buffer, size, off_t(offset));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    };
}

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
        const Source &source, std::uint64_t limit, const std::function<bool(const Line &)> &visit)
    {
        std::vector<char> buffer(pieceSize);
        std::uint64_t offset = 0;
        begin(0);
        for (;;) {
            const ssize_t n = source(offset, buffer.data(), buffer.size());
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
        if (offset > mLine.start) { // a last line ending in a carriage return, or in nothing
            mLine.ending = mLastWasReturn ? std::string_view("\r") : std::string_view();
            mLine.end = offset;
            finish(visit);
        }
        return true;
    }
    std::uint64_t size() const { return mSize; }
    std::uint64_t fingerprint() const { return mSeen.hash; }

private:
    // A UTF-8 byte-order mark, which some editors put at the start of a file. A read of a
    // regular file is short only at its end, so a mark is wholly in the first piece or not there.
    static bool startsWithByteOrderMark(const char *bytes, ssize_t n)
    {
        return n >= ssize_t(byteOrderMark.size())
            && std::string_view(bytes, byteOrderMark.size()) == byteOrderMark;
    }

    void begin(std::uint64_t start)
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

    void take(char c)
    {
        mLastWasReturn = c == '\r';
        const bool blank = isBlank(c);
        if (blank) {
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
                mLine.key = mLine.words.substr(0, mLine.words.size() - 1);
                if (mLine.key.ends_with(' '))
                    mLine.key.pop_back();
                mLine.keyTooLong = mLine.wordsTooLong;
            }
            return;
        }
        // The value keeps its inner blanks as they are; those around it are dropped.
        if (blank) {
            if (!mLine.value.empty() && !mPendingTooLong) {
                mPendingBlanks += c;
                mPendingTooLong = mPendingBlanks.size() > valueLimit;
            }
            return;
        }
        if (mLine.valueTooLong)
            return;
        if (mPendingTooLong || mLine.value.size() + mPendingBlanks.size() + 1 > valueLimit) {
            mLine.valueTooLong = true;
            mLine.value.clear();
            return;
        }
        mLine.value += mPendingBlanks;
        mLine.value += c;
        mPendingBlanks.clear();
    }

    bool finish(const std::function<bool(const Line &)> &visit)
    {
        // A final '\r' is part of the line ending, not of the line's content.
        mLine.blank = mNonBlanks == 0;
        mLine.header = mNonBlanks >= 2 && mFirst == '[' && mLast == ']';
        return visit(mLine);
    }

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

// Where the keys of a section live in a file, found in one pass over it.
struct Places
{
    struct Key
    {
        std::string_view name;
        bool found = false;
        std::uint64_t start = 0, end = 0; // its line
        std::string spelling; // the name as the file spells it
        std::string_view ending;
        bool valueTooLong = false;
        std::string value;
    };
    std::vector<Key> keys;
    bool sectionFound = false;
    bool sectionEnded = false;
    // Missing keys go after the section's last line that is not blank, with the line ending
    // in use there; a line ending first when that line has none.
    std::uint64_t insertAt = 0;
    std::string_view insertEnding = "\n";
    bool insertNeedsEnding = false;
    std::string_view lastEnding; // the file's last line ending, for a section added at the end
    std::uint64_t size = 0;
    bool endsInNewline = true;
    std::uint64_t fingerprint = 0; // of every byte, when read whole
};

// Finds the keys; stops early once every key is found or the section has ended, unless whole.
std::optional<Places> findPlaces(const Source &source, std::uint64_t limit,
    std::string_view section, const std::vector<std::string_view> &keys, bool whole)
{
    Places places;
    for (std::string_view key : keys)
        places.keys.emplace_back().name = key;
    std::string_view endingBefore; // the last line ending before the current line
    const auto visit = [&](const Line &line) {
        const std::string_view near = !line.ending.empty() ? line.ending
            : !endingBefore.empty()                        ? endingBefore
                                                           : std::string_view("\n");
        if (!line.ending.empty())
            endingBefore = line.ending;
        places.lastEnding = endingBefore;
        places.endsInNewline = !line.ending.empty();
        if (!places.sectionFound) {
            if (line.isSection(section)) {
                places.sectionFound = true;
                places.insertAt = line.end;
                places.insertEnding = near;
                places.insertNeedsEnding = line.ending.empty();
            }
            return true;
        }
        if (places.sectionEnded || line.header) {
            places.sectionEnded = true;
            return whole;
        }
        if (!line.blank) {
            places.insertAt = line.end;
            places.insertEnding = near;
            places.insertNeedsEnding = line.ending.empty();
        }
        bool allFound = true;
        for (Places::Key &key : places.keys) {
            if (!key.found && line.isKey(key.name)) {
                key.found = true;
                key.start = line.start;
                key.end = line.end;
                key.spelling = line.key;
                key.ending = line.ending;
                key.value = line.value;
                key.valueTooLong = line.valueTooLong;
            }
            allFound = allFound && key.found;
        }
        return whole || !allFound;
    };
    LineReader reader;
    if (!reader.read(source, limit, visit))
        return std::nullopt;
    places.size = reader.size();
    places.fingerprint = reader.fingerprint();
    return places;
}

// A change to the file: the bytes from start to end give way to the text.
struct Splice
{
    std::uint64_t start, end;
    std::string text;
};

std::vector<Splice> splicesFor(
    const Places &places, std::string_view section, const std::vector<ProfileEntry> &entries)
{
    std::vector<Splice> splices;
    std::string added;
    std::string_view eol = places.insertEnding;
    if (!places.sectionFound) {
        eol = places.lastEnding.empty() ? std::string_view("\n") : places.lastEnding;
        if (!places.endsInNewline)
            added.append(eol);
        added.append("[").append(section).append("]").append(eol);
    } else if (places.insertNeedsEnding) {
        added.append(eol); // only needed when a line is added after it
    }
    bool adding = !places.sectionFound && !entries.empty();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Places::Key &key = places.keys[i];
        if (key.found) {
            splices.push_back({key.start, key.end,
                key.spelling + "=" + std::string(entries[i].value) + std::string(key.ending)});
        } else {
            added.append(entries[i].key).append("=").append(entries[i].value).append(eol);
            adding = true;
        }
    }
    if (adding) {
        const std::uint64_t at = places.sectionFound ? places.insertAt : places.size;
        splices.push_back({at, at, added});
    }
    std::sort(splices.begin(), splices.end(),
        [](const Splice &a, const Splice &b) { return a.start < b.start; });
    return splices;
}

// Copies the source with the splices made, in pieces; false when the source failed or was not
// what the first pass saw.
bool copyWith(const Source &source, const Places &places, const std::vector<Splice> &splices,
    const std::function<bool(std::string_view)> &sink, std::uint64_t &fingerprint)
{
    std::vector<char> buffer(pieceSize);
    Fingerprint seen;
    const auto copy = [&](std::uint64_t from, std::uint64_t to, bool keep) {
        while (from < to) {
            const ssize_t n = source(from, buffer.data(),
                std::size_t(std::min<std::uint64_t>(buffer.size(), to - from)));
            if (n <= 0)
                return false;
            seen.add(buffer.data(), std::size_t(n));
            if (keep && !sink(std::string_view(buffer.data(), std::size_t(n))))
                return false;
            from += std::uint64_t(n);
        }
        return true;
    };
    std::uint64_t at = 0;
    for (const Splice &splice : splices) {
        if (!copy(at, splice.start, true) || !sink(splice.text)
            || !copy(splice.start, splice.end, false))
            return false;
        at = splice.end;
    }
    if (!copy(at, places.size, true))
        return false;
    char more = 0;
    fingerprint = seen.hash;
    return source(places.size, &more, 1) == 0; // nothing was added meanwhile
}

// One entry per key, the last value given for it.
std::vector<ProfileEntry> distinctEntries(std::span<const ProfileEntry> entries)
{
    std::vector<ProfileEntry> distinct;
    for (const ProfileEntry &entry : entries) {
        const auto same = std::find_if(distinct.begin(), distinct.end(),
            [&](const ProfileEntry &e) { return sameName(e.key, entry.key); });
        if (same != distinct.end())
            same->value = entry.value;
        else
            distinct.push_back(entry);
    }
    return distinct;
}

std::vector<std::string_view> keysOf(const std::vector<ProfileEntry> &entries)
{
    std::vector<std::string_view> keys;
    for (const ProfileEntry &entry : entries)
        keys.push_back(entry.key);
    return keys;
}

// The edit that writing the entries makes, from a source to a sink, in two passes.
bool edit(const Source &source, std::uint64_t limit, std::string_view section,
    std::span<const ProfileEntry> given, const std::function<bool(std::string_view)> &sink)
{
    const std::vector<ProfileEntry> entries = distinctEntries(given);
    const auto places = findPlaces(source, limit, section, keysOf(entries), true);
    if (!places)
        return false;
    const std::vector<Splice> splices = splicesFor(*places, section, entries);
    std::uint64_t size = places->size;
    for (const Splice &splice : splices)
        size += splice.text.size() - (splice.end - splice.start);
    if (size > limit)
        return false; // never written: it could not be read back
    std::uint64_t copied = 0;
    return copyWith(source, *places, splices, sink, copied) && copied == places->fingerprint;
}

bool isNullDevice(const struct stat &st)
{
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

// Opens a regular file of at most the size limit, never anything else: a FIFO would wait for a
// writer, a device may be endless or do something when opened. Checked before the open and
// again on what was opened.
int openRegularFile(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
        || std::uint64_t(st.st_size) > profileSizeLimit)
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened
    {
    };
    if (fd >= 0
        && (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino
            || opened.st_dev != st.st_dev)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

// The mode a new file gets: read and write for everyone the umask allows. The umask is read,
// not set and restored, so no other thread ever sees it changed.
mode_t newFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:"))
            return 0666 & ~mode_t(std::stoul(line.substr(6), nullptr, 8));
    return 0644;
}

// The file a path names, following links, also a link whose file does not exist yet.
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        std::string next(target, std::size_t(n));
        if (next.front() != '/') {
            const auto slash = path.rfind('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = std::move(next);
    }
    return path;
}

// What fills a new file: false when it could not.
using Writer = std::function<bool(int fd)>;

// Who a new file belongs to: the owner and group of the file it replaces, when there is one.
struct Owner
{
    bool keep = false;
    uid_t user = 0;
    gid_t group = 0;
};

// Fills an open file, gives it its owner and mode and makes it durable. The owner goes first,
// as a change of owner drops the set-ID bits. A file system that cannot give a file away (one
// without owners, or a process that is not root and not the owner) leaves it to whoever wrote
// it, as any new file is: the save still holds the new place.
bool fill(int fd, const Writer &write, const Owner &owner, mode_t mode)
{
    if (!write(fd))
        return false;
    if (owner.keep) {
        struct stat now
        {
        };
        if (::fstat(fd, &now) == 0 && (now.st_uid != owner.user || now.st_gid != owner.group)) {
            // Either way the save goes on: a file not given away stays its writer's (above).
            [[maybe_unused]] const bool givenAway = ::fchown(fd, owner.user, owner.group) == 0;
        }
    }
    return ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
}

// A new file beside the path, filled, under a temporary name; the name, or "".
std::string writeBeside(const std::string &folder, const std::string &path, const Writer &write,
    const Owner &owner, mode_t mode)
{
    // An unnamed file first, named only once it is complete: a kill while it is written
    // leaves nothing behind.
    if (const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); fd >= 0) {
        const std::string name = path + ".new" + std::to_string(::getpid());
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ::unlink(name.c_str());
        const bool named = fill(fd, write, owner, mode)
            && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (::close(fd) == 0 && named)
            return name;
        ::unlink(name.c_str());
        // Some file systems and sandboxes refuse unnamed files or /proc: a named one will do.
    }
    std::string name = path + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {};
    const bool filled = fill(fd, write, owner, mode);
    if (::close(fd) != 0 || !filled) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

// Fills a new file beside the old one and renames it over the old one, keeping the old file's
// owner and permissions (root saving a user's file leaves it the user's); the folder is synced
// so the rename itself survives a crash.
bool replaceFile(const std::string &path, const Writer &write)
{
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);

    struct stat old
    {
    };
    const bool exists = ::stat(path.c_str(), &old) == 0;
    const mode_t mode = exists ? old.st_mode & 07777 : newFileMode();
    const Owner owner{exists, old.st_uid, old.st_gid};

    const std::string name = writeBeside(folder, path, write, owner, mode);
    if (name.empty())
        return false;
    if (::rename(name.c_str(), path.c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Writes to a null device as it is, without waiting; false unless all of the text went.
bool writeInPlace(const std::string &path, std::string_view text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    const bool written = ::fstat(fd, &st) == 0 && isNullDevice(st) && writeAll(fd, text);
    return ::close(fd) == 0 && written;
}

// Whether an existing file may be replaced. A file its owner may not write is read-only, as an
// editor calls it: it is kept as it is for everyone, root too, whom the kernel would let write
// it, and a group or others with the write bit; so is one this process could not open for
// writing (an access list, an immutable file).
bool mayReplace(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT; // none yet: it is made
    if ((st.st_mode & S_IWUSR) == 0)
        return false;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace

std::optional<std::string> profileString(
    std::string_view text, std::string_view section, std::string_view key)
{
    const auto places = findPlaces(sourceOf(text), UINT64_MAX, section, {key}, false);
    if (!places || !places->keys.front().found || places->keys.front().valueTooLong)
        return std::nullopt;
    return places->keys.front().value;
}

std::string withProfileString(
    std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    const ProfileEntry entry{key, value};
    std::string out;
    out.reserve(text.size() + key.size() + value.size() + section.size() + 8);
    edit(sourceOf(text), UINT64_MAX, section, {&entry, 1}, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

std::optional<std::string> readProfileString(
    const std::string &path, std::string_view section, std::string_view key)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    const auto places = findPlaces(sourceOf(fd), profileSizeLimit, section, {key}, false);
    ::close(fd);
    if (!places || !places->keys.front().found || places->keys.front().valueTooLong)
        return std::nullopt;
    return places->keys.front().value;
}

bool writeProfileStrings(
    const std::string &path, std::string_view section, std::span<const ProfileEntry> entries)
{
    // A link to the file stays a link: the file it points to is the one replaced.
    const std::string target = followLinks(path);
    struct stat st
    {
    };
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // Only the position file itself is replaced. A null device keeps nothing, as asked.
        if (!isNullDevice(st))
            return false;
        std::string text;
        edit(sourceOf(std::string_view()), profileSizeLimit, section, entries,
            [&text](std::string_view piece) {
                text.append(piece);
                return true;
            });
        return writeInPlace(target, text);
    }
    if (!mayReplace(target))
        return false;
    const int fd = exists ? openRegularFile(target) : -1;
    if (exists && fd < 0)
        return false; // there, but not readable: never replace what cannot be kept
    const Source source = fd >= 0 ? sourceOf(fd) : sourceOf(std::string_view());
    const bool replaced = replaceFile(target, [&](int out) {
        return edit(source, profileSizeLimit, section, entries,
            [out](std::string_view piece) { return writeAll(out, piece); });
    });
    if (fd >= 0)
        ::close(fd);
    return replaced;
}

} // namespace platform
