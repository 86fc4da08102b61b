#pragma once

// The user's configuration folder, by the XDG rule, for every file of the user's that the
// program reads or writes. Plain C++.

#include <string>
#include <string_view>

namespace platform {

// The user's home: $HOME when it is an absolute path, else the password database's entry ("/"
// without either).
std::string homeFolder();

// $XDG_CONFIG_HOME as given (configHome) when it is an absolute path, else the home's .config.
std::string configFolder(const char *configHome, std::string_view home);

// configFolder from the environment.
std::string userConfigFolder();

} // namespace platform
