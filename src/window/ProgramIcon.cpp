/*
 * Builds the program's icon from embedded PNG resources, one per size in kProgramIconSizes, each
 * registered at that pixel size.
 */
#include "ProgramIcon.h"

namespace kx4 {

QString ProgramIconFile(int size)
{
    return QStringLiteral(":/window/icons/kx4update-%1.png").arg(size);
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : kProgramIconSizes) {
        icon.addFile(ProgramIconFile(size), QSize(size, size));
    }
    return icon;
}

}  // namespace kx4
