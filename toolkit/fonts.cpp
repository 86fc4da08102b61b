/*
 * Points the forms' Windows family name at a substitute, builds fonts under that name, and
 * separately probes the installed families for Japanese glyphs.
 */
#include "fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>

namespace platform {

void substituteFormFonts()
{
    // Qt turns to a substitute only when the named family is missing, so an installed original
    // still wins.
    QFont::insertSubstitution(QString::fromUtf8(formFontFamily), QStringLiteral("IPAPGothic"));
}

QString missingFontWarning()
{
    // Characters of the balloon's dates and of the menu's items.
    const QString shown = QStringLiteral("ペリカモの終了最小化月火水木金土日です");
    for (const QString &family : QFontDatabase::families(QFontDatabase::Japanese)) {
        const QFontMetrics metrics{QFont(family)};
        // One family must hold the whole sample; glyphs scattered over several do not count.
        if (std::all_of(shown.begin(), shown.end(), [&](QChar c) { return metrics.inFont(c); }))
            return {};
    }
    return QStringLiteral("perikam: no installed font has Japanese glyphs, so the balloon and "
                          "the menu show empty boxes; install the font package "
                          "fonts-ipafont-gothic (Debian) to see them");
}

QFont formFont(int pixelSize)
{
    QFont font(QString::fromUtf8(formFontFamily));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace platform
