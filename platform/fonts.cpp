/*
 * Fonts name the Windows family; the application-wide substitution supplies IPAPGothic where that
 * family is missing.
 */
#include "fonts.h"

namespace platform {

void substituteFormFonts()
{
    QFont::insertSubstitution(QString::fromUtf8(formFontFamily), QStringLiteral("IPAPGothic"));
}

QFont formFont(int pixelSize)
{
    QFont font(QString::fromUtf8(formFontFamily));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace platform
