#pragma once

// The pictures built into the executable.

#include <span>

// The star's portrait photograph, a baseline JFIF file of 63 by 70 pixels.
std::span<const unsigned char> portraitJpeg();

// The program icon, 32 by 32 pixels, as XPM lines.
const char *const *programIcon();
