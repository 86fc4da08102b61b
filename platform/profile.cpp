#include "profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

std::optional<std::string> readWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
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

// The mode a new file gets: read and write for everyone the umask allows.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// An unnamed file in the folder, if the file system offers them: a kill before the rename
// then leaves nothing behind. Otherwise a named temporary file.
int openTemporary(const std::string &folder, const std::string &path, std::string &name)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    name = path + ".XXXXXX";
    return ::mkstemp(name.data());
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

    std::string name;
    const int fd = openTemporary(folder, path, name);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (ok && name.empty()) {
        // Give the unnamed file a name at the last moment, then move it over the old file.
        name = path + ".new" + std::to_string(::getpid());
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ::unlink(name.c_str());
        ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!ok)
            name.clear();
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(name.c_str(), path.c_str()) == 0;
    if (!ok) {
        if (!name.empty())
            ::unlink(name.c_str());
        return false;
    }
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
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

bool writeProfileString(
    const std::string &path, std::string_view section, std::string_view key, std::string_view value)
{
    // A link to the file stays a link: the file it points to is the one replaced.
    std::string target = path;
    if (char *real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    std::string text;
    if (const auto old = readWholeFile(target))
        text = *old;
    else if (::access(target.c_str(), F_OK) == 0)
        return false; // there, but not readable: never replace what cannot be kept
    return replaceFile(target, withProfileString(text, section, key, value));
}

} // namespace platform
