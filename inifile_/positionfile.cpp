#include "positionfile.h"

#include "profile.h"

#include <charconv>
#include <climits>
#include <cstdlib>

#include <unistd.h>

namespace inifile {

namespace {

constexpr std::string_view section = "mainform";

std::int32_t readInteger(const std::string &path, std::string_view key)
{
    const auto text = platform::readProfileString(path, section, key);
    return text ? parseInteger(*text).value_or(0) : 0;
}

} // namespace

std::string positionFilePathFor(std::string_view executable)
{
    const auto slash = executable.rfind('/');
    const auto dot = executable.rfind('.');
    const bool hasExtension
        = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
    return std::string(hasExtension ? executable.substr(0, dot) : executable) + ".ini";
}

std::string positionFilePath()
{
    std::string executable(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", executable.data(), executable.size());
    executable.resize(n > 0 ? std::size_t(n) : 0);
    if (executable.empty())
        executable = "perikam";
    return positionFilePathFor(executable);
}

std::optional<std::int32_t> parseInteger(std::string_view text)
{
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with("$")) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("+")) {
        text.remove_prefix(1);
        if (text.starts_with("-") || text.starts_with("+"))
            return std::nullopt;
    }
    if (text.empty() || (base == 16 && (text.front() == '-' || text.front() == '+')))
        return std::nullopt;

    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return std::int32_t(value);
}

Position loadPosition(const std::string &path)
{
    Position position;
    position.top = readInteger(path, "top");
    position.left = readInteger(path, "left");
    return position;
}

std::optional<std::string> savePosition(const std::string &path, const Position &position)
{
    // "top" first, then "left", in one replacement of the file: never one without the other.
    const std::string top = std::to_string(position.top);
    const std::string left = std::to_string(position.left);
    const platform::ProfileEntry entries[] = {{"top", top}, {"left", left}};
    if (!platform::writeProfileStrings(path, section, entries))
        return path + " に書き込めません";
    return std::nullopt;
}

} // namespace inifile
