#include "fonts.h"

namespace platform {

void substituteDesignFonts()
{
    QFont::insertSubstitution(QString::fromUtf8(designFontFamily), QStringLiteral("IPAPGothic"));
}

QFont designFont(int pixelSize)
{
    QFont font(QString::fromUtf8(designFontFamily));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace platform
