#pragma once

#include "LogPane.h"

#include <QByteArray>
#include <QString>

namespace kx4 {

// The one rule of both log writers: a line that is not forced is written only with
// the debug display on; a pane that already holds 1000 lines is cleared first.
void AppendLogLine(LogPane* pane, const QString& text, bool force, bool debugDisplay);

// Byte dump: the prefix, then every byte as two upper-case hex digits and a blank.
QString HexDump(const QString& prefix, const QByteArray& bytes);
// The same with bytes [maskFrom, maskFrom + maskLength) shown as "** " (secrets).
QString HexDumpMasked(const QString& prefix, const QByteArray& bytes, int maskFrom, int maskLength);

}  // namespace kx4
