#pragma once

#include <QIcon>
#include <QString>

#include <array>

namespace kx4 {

// The program's icon as the window embeds it: the sizes rendered from the one
// drawing that the desktop entry's icon theme files come from as well.
inline constexpr std::array<int, 6> kProgramIconSizes{16, 32, 48, 64, 128, 256};

// The resource holding the icon rendered at `size` pixels (one of kProgramIconSizes).
QString ProgramIconFile(int size);

// Every embedded size in one icon, for the window and its dialogs.
QIcon ProgramIcon();

}  // namespace kx4
