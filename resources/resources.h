#pragma once

// The pictures built into the executable.

#include <span>
#include <string_view>

// The star's portrait photograph, a baseline JFIF file of 63 by 70 pixels.
std::span<const unsigned char> portraitJpeg();

// The program icon, 32 by 32 pixels, as XPM lines.
const char *const *programIcon();

// The four menu icons, 16 by 16 pixels, as XPM lines, in the menu's order: minimize, cancel,
// version and help, exit.
const char *const *menuIcon(int index);

// The version and help text, UTF-8, one line per line of the window.
std::string_view helpText();
