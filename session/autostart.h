#pragma once

// Whether the desktop starts the program at every login from an autostart entry (the XDG
// Autostart rules). Such a star must not also be started again by the session manager that
// restores the last session, or two would appear.

#include <string>
#include <vector>

namespace platform {

// Where entries are looked for, and what decides whether they apply here.
struct AutostartPlaces
{
    std::string configHome; // $XDG_CONFIG_HOME, else ~/.config
    std::vector<std::string> configDirs; // $XDG_CONFIG_DIRS, else /etc/xdg
    std::vector<std::string> path; // $PATH, where a command without a folder is found
    std::vector<std::string> desktops; // $XDG_CURRENT_DESKTOP
};

AutostartPlaces autostartPlacesFromEnvironment();

// True when an entry that applies on this desktop (not hidden, not disabled, shown here) starts
// this very program: its command, found as a shell would, is the same file. An entry in the
// user's folder replaces one of the same name in the system's.
bool startsAtLogin(const std::string &program, const AutostartPlaces &places);

} // namespace platform
