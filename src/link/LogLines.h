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

// Text a device sent, fit to show anywhere (terminal, JSON, window): every C0 and C1
// control character (and DEL) as "\xHH", the rest unchanged. A device ID 9B 32 reads
// "\x9B2", never a terminal's CSI.
QString EscapeControls(const QString& text);

}  // namespace kx4
