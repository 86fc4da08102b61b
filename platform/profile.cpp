#include "profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view blanks = " \t\r"; // a stray carriage return counts as a blank

std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// One line of the file: its content and the line ending that follows it ("" for the last line
// of a file that does not end in one).
struct Line
{
    std::string_view content;
    std::string_view ending;
};

std::vector<Line> splitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            lines.push_back({text.substr(start), {}});
            break;
        }
        std::size_t end = newline;
        if (end > start && text[end - 1] == '\r')
            --end;
        lines.push_back({text.substr(start, end - start), text.substr(end, newline + 1 - end)});
        start = newline + 1;
    }
    return lines;
}

// The name of a section header line ("[name]", blanks allowed around both), or nothing.
// A line without the closing bracket is no header: it is kept as it is, like a comment.
std::optional<std::string_view> sectionName(std::string_view content)
{
    const std::string_view t = trimmed(content);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return std::nullopt;
    return trimmed(t.substr(1, t.size() - 2));
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> keyName(std::string_view content)
{
    const auto equals = content.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return trimmed(content.substr(0, equals));
}

// Where a key lives: the lines of its first section and, if present, its first key line.
struct Place
{
    std::optional<std::size_t> sectionHeader;
    std::size_t sectionEnd = 0; // one past the section's last line
    std::optional<std::size_t> keyLine;
};

Place find(const std::vector<Line> &lines, std::string_view section, std::string_view key)
{
    Place place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i].content);
        if (!place.sectionHeader) {
            if (name && sameName(*name, section))
                place.sectionHeader = i;
            continue;
        }
        if (name) {
            place.sectionEnd = i;
            return place;
        }
        const auto k = keyName(lines[i].content);
        if (!place.keyLine && k && sameName(*k, key))
            place.keyLine = i;
    }
    place.sectionEnd = lines.size();
    return place;
}

// The line ending in use near a line: that of the closest line before it that has one, or
// else the file's first, so that an added line matches its neighbours.
std::string_view lineEndingNear(const std::vector<Line> &lines, std::size_t before)
{
    for (std::size_t i = std::min(before, lines.size()); i > 0; --i)
        if (!lines[i - 1].ending.empty())
            return lines[i - 1].ending;
    for (const Line &line : lines)
        if (!line.ending.empty())
            return line.ending;
    return "\n";
}

bool isNullDevice(const struct stat &st)
{
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

// Opens a regular file, never anything else: a FIFO would wait for a writer, a device may be
// endless or do something when opened. Checked before the open and again on what was opened.
int openRegularFile(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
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

// The whole file; nothing when it is no regular file, or cannot be opened or read to its end.
std::optional<std::string> readWholeFile(const std::string &path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt; // half a file must never be written back
        }
        if (n == 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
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

// Writes the text into an open file, gives it its mode and makes it durable.
bool fill(int fd, std::string_view text, mode_t mode)
{
    return writeAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
}

// A new file beside the path, holding the text under a temporary name; the name, or "".
std::string writeBeside(
    const std::string &folder, const std::string &path, std::string_view text, mode_t mode)
{
    // An unnamed file first, named only once it is complete: a kill while it is written
    // leaves nothing behind.
    if (const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); fd >= 0) {
        const std::string name = path + ".new" + std::to_string(::getpid());
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ::unlink(name.c_str());
        const bool named = fill(fd, text, mode)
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
    const bool filled = fill(fd, text, mode);
    if (::close(fd) != 0 || !filled) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

// Writes the text to a new file beside the old one and renames it over the old one, keeping
// the old file's permissions; the folder is synced so the rename itself survives a crash.
bool replaceFile(const std::string &path, std::string_view text)
{
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);

    struct stat old
    {
    };
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : newFileMode();

    const std::string name = writeBeside(folder, path, text, mode);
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

// Whether an existing file may be replaced: a file whose permission bits let nobody write it is
// kept as it is, also for root, whom the kernel would let write it; so is one this process could
// not open for writing (an access list, an immutable file).
bool mayReplace(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT; // none yet: it is made
    if ((st.st_mode & 0222) == 0)
        return false;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace

std::optional<std::string> profileString(
    std::string_view text, std::string_view section, std::string_view key)
{
    const std::vector<Line> lines = splitLines(text);
    const Place place = find(lines, section, key);
    if (!place.keyLine)
        return std::nullopt;
    const std::string_view content = lines[*place.keyLine].content;
    return std::string(trimmed(content.substr(content.find('=') + 1)));
}

std::string withProfileString(
    std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    const std::vector<Line> lines = splitLines(text);
    const Place place = find(lines, section, key);

    std::string out;
    out.reserve(text.size() + key.size() + value.size() + section.size() + 8);
    const auto keep = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            out.append(lines[i].content).append(lines[i].ending);
    };
    // A line added after the last line of a file that does not end in a newline needs one.
    const auto endLastLine = [&](std::string_view eol) {
        if (!out.empty() && out.back() != '\n')
            out.append(eol);
    };

    if (place.keyLine) {
        const std::size_t i = *place.keyLine;
        keep(0, i);
        out.append(trimmed(lines[i].content.substr(0, lines[i].content.find('='))))
            .append("=")
            .append(value)
            .append(lines[i].ending);
        keep(i + 1, lines.size());
    } else if (place.sectionHeader) {
        // New keys go after the section's last line that is not blank.
        std::size_t insertAt = place.sectionEnd;
        while (insertAt > *place.sectionHeader + 1 && trimmed(lines[insertAt - 1].content).empty())
            --insertAt;
        const std::string_view eol = lineEndingNear(lines, insertAt);
        keep(0, insertAt);
        endLastLine(eol);
        out.append(key).append("=").append(value).append(eol);
        keep(insertAt, lines.size());
    } else {
        const std::string_view eol = lineEndingNear(lines, lines.size());
        keep(0, lines.size());
        endLastLine(eol);
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(value).append(eol);
    }
    return out;
}

std::optional<std::string> readProfileString(
    const std::string &path, std::string_view section, std::string_view key)
{
    const auto text = readWholeFile(path);
    if (!text)
        return std::nullopt;
    return profileString(*text, section, key);
}

bool writeProfileStrings(
    const std::string &path, std::string_view section, std::span<const ProfileEntry> entries)
{
    // A link to the file stays a link: the file it points to is the one replaced.
    const std::string target = followLinks(path);
    struct stat st
    {
    };
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // Only the position file itself is replaced. A null device keeps nothing, as asked.
        if (!isNullDevice(st))
            return false;
        std::string text;
        for (const ProfileEntry &entry : entries)
            text = withProfileString(text, section, entry.key, entry.value);
        return writeInPlace(target, text);
    }
    if (!mayReplace(target))
        return false;
    std::string text;
    if (const auto old = readWholeFile(target))
        text = *old;
    else if (::access(target.c_str(), F_OK) == 0)
        return false; // there, but not readable: never replace what cannot be kept
    for (const ProfileEntry &entry : entries)
        text = withProfileString(text, section, entry.key, entry.value);
    return replaceFile(target, text);
}

bool writeProfileString(
    const std::string &path, std::string_view section, std::string_view key, std::string_view value)
{
    const ProfileEntry entry{key, value};
    return writeProfileStrings(path, section, {&entry, 1});
}

} // namespace platform
