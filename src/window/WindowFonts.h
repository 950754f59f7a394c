#pragma once

#include <QString>

namespace kx4 {

// The forms name the Windows font families the window was laid out with. This
// machine has none of them, so each family maps onto an installed one:
// "ＭＳ 明朝" onto Noto Serif CJK JP, "ＭＳ ゴシック" onto Noto Sans CJK JP and
// "System" onto the desktop's default UI font. Call once, after the application
// object exists and before the first window is built.
void InstallFontSubstitutions();

inline const QString kMinchoFamily = QStringLiteral("ＭＳ 明朝");      // kx4-not-a-text: a font family's name
inline const QString kGothicFamily = QStringLiteral("ＭＳ ゴシック");  // kx4-not-a-text: a font family's name
inline const QString kSystemFamily = QStringLiteral("System");

}  // namespace kx4
