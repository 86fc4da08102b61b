// libFuzzer target for the position file's reader and writer. Whatever the text, neither crashes
// nor hangs, and a write of the star's place
// - reads back as written,
// - keeps every other line of the text byte for byte and in order: it only replaces the first
//   line of each key in the first "mainform" section, adds the keys (and the section, only when
//   the text has none) that were missing, and gives the last line a line ending when something is
//   added after it, keeps a byte-order mark at the start, and reads a carriage return alone as a
//   line ending,
// - and, done a second time with the same values, changes nothing.
// Any fault found aborts with the reason on standard error.

#include "positionfile.h"
#include "profile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Written from scratch here, so that a fault in the code under test is not shared by its check.
struct Line
{
    std::string_view content;
    std::string_view ending;
    bool operator==(const Line &) const = default;
};

// Lines end in "\n", "\r\n" or a "\r" alone, as an editor shows them.
std::vector<Line> linesOf(std::string_view text)
{
    std::vector<Line> lines;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        const std::size_t length = text.substr(end, 2) == "\r\n" ? 2 : 1;
        lines.push_back({text.substr(0, end), text.substr(end, length)});
        text.remove_prefix(end + length);
    }
    return lines;
}

constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool isHeader(std::string_view content)
{
    const std::string_view t = trimmed(content);
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// Whether a line is the header of the star's section, "[mainform]" with blanks allowed around
// the name and the brackets: the write must use that section, never add another.
bool namesTheSection(const Line &line)
{
    if (!isHeader(line.content))
        return false;
    const std::string_view t = trimmed(line.content);
    return sameName(trimmed(t.substr(1, t.size() - 2)), "mainform");
}

// Whether a line of the text sets the key (a header never does).
bool setsKey(const Line &line, std::string_view key)
{
    const auto equals = line.content.find('=');
    return !isHeader(line.content) && equals != std::string_view::npos
        && sameName(trimmed(line.content.substr(0, equals)), key);
}

struct Written
{
    std::string_view key, value;
};

// Whether a line of the output is one the write made: the key's own spelling, "=", the value.
std::optional<std::size_t> writtenBy(const Line &line, const std::vector<Written> &writes)
{
    for (std::size_t k = 0; k < writes.size(); ++k) {
        const std::string_view c = line.content;
        const std::size_t n = writes[k].key.size();
        if (c.size() == n + 1 + writes[k].value.size() && sameName(c.substr(0, n), writes[k].key)
            && c[n] == '=' && c.substr(n + 1) == writes[k].value)
            return k;
    }
    return std::nullopt;
}

bool givenAnEnding(const Line &old, const Line &now)
{
    const std::string bytes = std::string(now.content) + std::string(now.ending);
    const std::string_view added
        = std::string_view(bytes).substr(std::min(bytes.size(), old.content.size()));
    return bytes.starts_with(old.content) && (added == "\n" || added == "\r\n" || added == "\r");
}

[[noreturn]] void fault(const char *why)
{
    std::fprintf(stderr, "fault: %s\n", why);
    std::abort();
}

// Walks the old and the new text together: every old line is in the new text, in order, except
// one replaced line per key; the new text adds nothing but the written keys and the section.
void checkOnlyTheKeysChanged(
    std::string_view before, std::string_view after, const std::vector<Written> &writes)
{
    // A byte-order mark opening the text is no part of its first line, and it stays.
    if (before.starts_with(byteOrderMark)) {
        if (!after.starts_with(byteOrderMark))
            fault("the byte-order mark was lost");
        before.remove_prefix(byteOrderMark.size());
        after.remove_prefix(byteOrderMark.size());
    }
    const std::vector<Line> in = linesOf(before), out = linesOf(after);
    std::vector<bool> done(writes.size(), false);
    bool sectionAdded = false;
    std::size_t i = 0, j = 0;
    const auto isLast = [&](std::size_t n) { return n + 1 == in.size(); };
    while (j < out.size()) {
        if (i < in.size() && in[i] == out[j]) {
            ++i, ++j;
            continue;
        }
        // The last line, given an ending because a line follows it now.
        if (i < in.size() && isLast(i) && in[i].ending.empty() && givenAnEnding(in[i], out[j])) {
            ++i, ++j;
            continue;
        }
        if (const auto k = writtenBy(out[j], writes); k && !done[*k]) {
            done[*k] = true;
            if (i < in.size() && setsKey(in[i], writes[*k].key)) { // replaced
                if (!(out[j].ending == in[i].ending || (isLast(i) && in[i].ending.empty())))
                    fault("a replaced line lost its line ending");
                ++i;
            }
            ++j;
            continue;
        }
        if (!sectionAdded && i == in.size() && out[j].content == "[mainform]"
            && std::none_of(in.begin(), in.end(), namesTheSection)) {
            sectionAdded = true;
            ++j;
            continue;
        }
        fault("a line of the text was lost, changed or moved, or a stray line was added");
    }
    if (i != in.size())
        fault("the end of the text was lost");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    (void)inifile::parseInteger(text.substr(0, 64));

    const std::vector<Written> writes = {{"top", "40"}, {"left", "-812"}};
    std::string written = platform::withProfileString(text, "mainform", "top", "40");
    written = platform::withProfileString(written, "mainform", "left", "-812");

    const auto top = platform::profileString(written, "mainform", "top");
    const auto left = platform::profileString(written, "mainform", "left");
    if (!top || !left || inifile::parseInteger(*top) != 40 || inifile::parseInteger(*left) != -812)
        fault("the place written does not read back");
    checkOnlyTheKeysChanged(text, written, writes);
    if (platform::withProfileString(written, "mainform", "top", "40") != written
        || platform::withProfileString(written, "mainform", "left", "-812") != written)
        fault("writing the same place again changed the text");
    return 0;
}
