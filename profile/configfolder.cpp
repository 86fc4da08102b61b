/*
 * Chooses the configuration folder from the environment, where a variable that is unset, empty or
 * relative counts as absent and the next source is used.
 */
#include "configfolder.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace platform {

std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::string configFolder(const char *configHome, std::string_view home)
{
    std::string folder;
    if (configHome && configHome[0] == '/') {
        folder = configHome;
    } else {
        folder = home;
        // A home of "/" gives "/.config" and "/home/u" gives "/home/u/.config", without a doubled
        // slash.
        if (!folder.ends_with('/'))
            folder += '/';
        folder += ".config";
    }
    return folder;
}

std::string userConfigFolder()
{
    return configFolder(std::getenv("XDG_CONFIG_HOME"), homeFolder());
}

} // namespace platform
