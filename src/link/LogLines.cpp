/*
 * Formats and writes the operator's log lines. AppendLogLine applies the debug-display and
 * line-limit rule, HexDump and HexDumpMasked render bytes as hex with an optional hidden range,
 * and EscapeControls makes device text printable.
 */
#include "LogLines.h"

#include <algorithm>

namespace kx4 {

void AppendLogLine(LogPane* pane, const QString& text, bool force, bool debugDisplay)
{
    if (!debugDisplay && !force) {
        return;
    }
    if (pane == nullptr) {
        return;
    }
    // At the limit the pane is emptied rather than trimmed, so the line written next becomes its
    // first.
    if (pane->LineCount() >= kLogPaneLineLimit) {
        pane->Clear();
    }
    pane->AppendLine(text);
}

QString HexDump(const QString& prefix, const QByteArray& bytes)
{
    return HexDumpMasked(prefix, bytes, 0, 0);
}

QString HexDumpMasked(const QString& prefix, const QByteArray& bytes, int maskFrom, int maskLength)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(prefix.size() + bytes.size() * 3);
    out += prefix;
    for (int i = 0; i < bytes.size(); ++i) {
        // With maskLength 0, as HexDump passes, the range is empty and nothing is masked. With
        // maskFrom 2 and maskLength 3, bytes 2, 3 and 4 show as "** ".
        if (i >= maskFrom && i < maskFrom + maskLength) {
            out += QLatin1String("** ");
            continue;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += QLatin1Char(kDigits[b >> 4]);
        out += QLatin1Char(kDigits[b & 0x0F]);
        out += QLatin1Char(' ');
    }
    return out;
}

QString EscapeControls(const QString& text)
{
    const auto isControl = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F);
    };
    // Text without control characters is returned as given, without building a new string.
    if (std::none_of(text.begin(), text.end(), isControl)) {
        return text;
    }
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (isControl(c)) {
            // Each control code becomes \x and two upper-case hex digits, so 0x1B reads "\x1B".
            shown += QStringLiteral("\\x") +
                     QStringLiteral("%1").arg(static_cast<int>(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace kx4
