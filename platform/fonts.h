#pragma once

// The forms' font: "ＭＳ Ｐゴシック", a Windows family, drawn here with its metric-compatible
// proportional Gothic.

#include <QFont>

namespace platform {

inline constexpr const char *designFontFamily = "ＭＳ Ｐゴシック";

// Maps the Windows family to IPAPGothic. Call once, after the application object exists.
void substituteDesignFonts();

// The design font at a height in device pixels, whatever the screen's resolution.
QFont designFont(int pixelSize);

} // namespace platform
