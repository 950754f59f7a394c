#pragma once

// Checks shared by the reply fuzz targets. A failed check traps, so libFuzzer keeps
// the input as a crash artifact, in any build type.
#include <QString>
#include <QStringList>

namespace kx4::fuzz {

inline void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// A log line is well-formed UTF-16 and never empty: the pane shows it as one row.
inline void CheckLines(const QStringList& lines)
{
    for (const QString& line : lines) {
        Check(!line.isEmpty());
        Check(line.isValidUtf16());
    }
}

}  // namespace kx4::fuzz
