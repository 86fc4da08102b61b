#pragma once

// The forms' font: "ＭＳ Ｐゴシック", a Windows family, drawn here with its metric-compatible
// proportional Gothic.

#include <QFont>
#include <QString>

namespace platform {

inline constexpr const char *formFontFamily = "ＭＳ Ｐゴシック";

// Maps the Windows family to IPAPGothic. Call once, after the application object exists.
void substituteFormFonts();

// Without a font that has the program's Japanese glyphs, the balloon and the menu show empty
// boxes: the line to say so on standard error, naming the package to install; "" when one is
// there. Call after the application object exists.
QString missingFontWarning();

// The forms' font at a height in device pixels, whatever the screen's resolution.
QFont formFont(int pixelSize);

} // namespace platform
