#pragma once

// The forms' font: "ＭＳ Ｐゴシック", a Windows family, drawn here with its metric-compatible
// proportional Gothic.

#include <QFont>

namespace platform {

inline constexpr const char *formFontFamily = "ＭＳ Ｐゴシック";

// Maps the Windows family to IPAPGothic. Call once, after the application object exists.
void substituteFormFonts();

// The forms' font at a height in device pixels, whatever the screen's resolution.
QFont formFont(int pixelSize);

} // namespace platform
