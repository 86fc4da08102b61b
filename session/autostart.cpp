/*
 * Decides whether a login would start a given program, by reading the desktop entries in the
 * autostart folders. The environment is first turned into a list of places, which the search then
 * takes as plain data. Folders are visited from the user's own to the system's, and the first
 * entry of each file name hides later ones. An entry that is enabled and shown on this desktop has
 * its command resolved to a file, which is compared with the program.
 */
#include "autostart.h"

#include "configfolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Empty parts are dropped, so "a::b" gives a and b, and an empty text gives an empty list.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The keys of an entry's [Desktop Entry] group; other groups (actions) do not start anything.
struct Entry
{
    std::string exec, hidden, enabled, onlyShowIn, notShowIn;
};

Entry readEntry(const fs::path &file)
{
    Entry entry;
    std::ifstream in(file);
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with('[')) {
            // Any other header ends the group, so an Exec line of an action further down cannot
            // replace the entry's own.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inGroup || line.starts_with('#') || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        // For a key of nothing but blanks the search gives npos, and npos + 1 wraps to 0, so the
        // whole key is erased.
        key.erase(key.find_last_not_of(' ') + 1);
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "Exec")
            entry.exec = value;
        else if (key == "Hidden")
            entry.hidden = value;
        else if (key == "X-GNOME-Autostart-enabled")
            entry.enabled = value;
        else if (key == "OnlyShowIn")
            entry.onlyShowIn = value;
        else if (key == "NotShowIn")
            entry.notShowIn = value;
    }
    return entry;
}

bool shownHere(const Entry &entry, const std::vector<std::string> &desktops)
{
    // True when any current desktop is in the list, compared with regard to case. With desktops
    // "ubuntu" and "GNOME", the list "GNOME;KDE;" matches through its first name.
    const auto named = [&](const std::string &list) {
        const auto names = split(list, ';');
        return std::ranges::any_of(
            desktops, [&](const std::string &d) { return std::ranges::count(names, d) > 0; });
    };
    if (!entry.onlyShowIn.empty() && !named(entry.onlyShowIn))
        return false;
    return entry.notShowIn.empty() || !named(entry.notShowIn);
}

// The command's program: the first word of Exec, which may be quoted.
std::string firstWord(const std::string &exec)
{
    // Blanks stay inside quotes, and a backslash takes the next character as it is, so an escaped
    // quote does not end the word: "/opt/my app/run" -x gives /opt/my app/run.
    if (exec.starts_with('"')) {
        std::string word;
        for (std::size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            word += exec[i];
        }
        return word;
    }
    return exec.substr(0, exec.find(' '));
}

bool sameFile(const fs::path &a, const fs::path &b)
{
    std::error_code error;
    // Compares the files themselves, so a link and its target are the same. With the error
    // argument a missing file gives false rather than an exception.
    return fs::equivalent(a, b, error);
}

bool startsProgram(
    const std::string &command, const std::string &program, const std::vector<std::string> &path)
{
    // Joined to a folder below, an empty command would name the folder itself, which can pass the
    // X_OK check.
    if (command.empty())
        return false;
    if (command.find('/') != std::string::npos)
        return sameFile(command, program);
    for (const std::string &folder : path) {
        const fs::path candidate = fs::path(folder) / command;
        if (::access(candidate.c_str(), X_OK) == 0)
            return sameFile(candidate, program); // the first one found is the one started
    }
    return false;
}

} // namespace

AutostartPlaces autostartPlacesFromEnvironment()
{
    AutostartPlaces places;
    places.configHome = userConfigFolder();
    for (const std::string &dir : split(variable("XDG_CONFIG_DIRS"), ':'))
        if (dir.starts_with('/'))
            places.configDirs.push_back(dir);
    if (places.configDirs.empty())
        places.configDirs = {"/etc/xdg"};
    places.path = split(variable("PATH"), ':');
    places.desktops = split(variable("XDG_CURRENT_DESKTOP"), ':');
    return places;
}

bool startsAtLogin(const std::string &program, const AutostartPlaces &places)
{
    // The order is the precedence: the user's folder must come first for its entries to win.
    std::vector<fs::path> folders{fs::path(places.configHome) / "autostart"};
    for (const std::string &dir : places.configDirs)
        folders.push_back(fs::path(dir) / "autostart");
    std::set<std::string> seen; // an entry's name, once the most important folder has had it
    for (const fs::path &folder : folders) {
        std::error_code error;
        std::vector<fs::path> files;
        // A folder that is missing or cannot be read sets the error and ends the loop, leaving the
        // other folders to be searched.
        for (fs::directory_iterator item(folder, error), end; !error && item != end;
             item.increment(error))
            if (item->path().extension() == ".desktop")
                files.push_back(item->path());
        for (const fs::path &file : files) {
            // The name is taken before the entry is read, so even a hidden one counts: a user's
            // x.desktop with Hidden=true switches off the system's x.desktop.
            if (!seen.insert(file.filename().string()).second)
                continue;
            const Entry entry = readEntry(file);
            if (entry.hidden == "true" || entry.enabled == "false"
                || !shownHere(entry, places.desktops))
                continue;
            if (startsProgram(firstWord(entry.exec), program, places.path))
                return true;
        }
    }
    return false;
}

} // namespace platform
