#include "positionfile.h"

#include "configfolder.h"
#include "profile.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace inifile {

namespace {

constexpr std::string_view section = "mainform";

std::int32_t readInteger(const std::string &path, std::string_view key)
{
    const auto text = platform::readProfileString(path, section, key);
    return text ? parseInteger(*text).value_or(0) : 0;
}

// Makes every missing folder above the file, for the user alone (0700, as the XDG rules ask of
// the configuration folder). False when one cannot be made.
bool makeFoldersFor(const std::string &path)
{
    for (auto slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Whether root may save the per-user file, whose folder comes from the environment (sudo -E and
// su -m keep a user's HOME): only where no other user controls the way to it. Every folder that
// exists on the way must be root's and writable by nobody else (but for a sticky one, such as
// /tmp), and a link on the way, the file's own included, root's too; otherwise root would write
// through a user's link into a file of its own choosing, or leave root's folders in their home.
bool rootMaySave(const std::string &path)
{
    for (auto slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string step = slash == std::string::npos ? path : path.substr(0, slash);
        struct stat st
        {
        };
        if (::lstat(step.c_str(), &st) != 0)
            return errno == ENOENT; // made by this save, in a folder of root's
        const bool file = slash == std::string::npos;
        if (S_ISLNK(st.st_mode) || !file) {
            if (st.st_uid != 0)
                return false;
            if (S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH))
                && !(st.st_mode & S_ISVTX))
                return false;
        }
        if (file)
            return true;
    }
}

} // namespace

PositionFile positionFile(bool perUser)
{
    if (perUser)
        return {userPositionFilePath(std::getenv("XDG_CONFIG_HOME"), platform::homeFolder()), true};
    return {positionFilePath()};
}

std::string userPositionFilePath(const char *configHome, std::string_view home)
{
    const std::string folder = platform::configFolder(configHome, home);
    return folder + (folder.ends_with('/') ? "" : "/") + "perikam/perikam.ini";
}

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

Position loadPosition(const PositionFile &file)
{
    Position position;
    position.top = readInteger(file.path, "top");
    position.left = readInteger(file.path, "left");
    return position;
}

std::optional<std::string> savePosition(const PositionFile &file, const Position &position)
{
    const std::string &path = file.path;
    if (file.makesFolder && ((::geteuid() == 0 && !rootMaySave(path)) || !makeFoldersFor(path)))
        return path + " に書き込めません";
    // "top" first, then "left", in one replacement of the file: never one without the other.
    const std::string top = std::to_string(position.top);
    const std::string left = std::to_string(position.left);
    const platform::ProfileEntry entries[] = {{"top", top}, {"left", left}};
    if (!platform::writeProfileStrings(path, section, entries))
        return path + " に書き込めません";
    return std::nullopt;
}

} // namespace inifile
