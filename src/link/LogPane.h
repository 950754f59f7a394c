#pragma once

#include <QByteArray>
#include <QString>

namespace kx4 {

// The log pane the operator reads. The window draws it, the command line prints
// it, tests record it.
class LogPane {
public:
    virtual ~LogPane() = default;
    virtual int LineCount() const = 0;
    virtual void Clear() = 0;
    virtual void AppendLine(const QString& text) = 0;
};

inline constexpr int kLogPaneLineLimit = 1000;

// The one rule of both log writers: a line that is not forced is written only with
// the debug display on; a pane that already holds 1000 lines is cleared first.
void AppendLogLine(LogPane* pane, const QString& text, bool force, bool debugDisplay);

// Byte dump: the prefix, then every byte as two upper-case hex digits and a blank.
QString HexDump(const QString& prefix, const QByteArray& bytes);
// The same with bytes [maskFrom, maskFrom + maskLength) shown as "** " (secrets).
QString HexDumpMasked(const QString& prefix, const QByteArray& bytes, int maskFrom, int maskLength);

}  // namespace kx4
