/*
 * Registers Qt font substitutions so the Windows family names the forms use resolve to installed
 * families.
 */
#include "WindowFonts.h"

#include <QFont>
#include <QFontDatabase>

namespace kx4 {

void InstallFontSubstitutions()
{
    // Debian's fonts-noto-cjk carries both Japanese families.
    QFont::insertSubstitution(kMinchoFamily, QStringLiteral("Noto Serif CJK JP"));
    QFont::insertSubstitution(kGothicFamily, QStringLiteral("Noto Sans CJK JP"));
    // The desktop's general font is read when this runs.
    QFont::insertSubstitution(kSystemFamily, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

}  // namespace kx4
