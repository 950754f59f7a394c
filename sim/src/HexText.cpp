/*
 * Formats up to maxBytes bytes as space-separated upper-case hex pairs, and appends the full byte
 * count when the input was cut short.
 */
#include "HexText.h"

namespace kx4sim {

QString hexText(QByteArrayView bytes, int maxBytes)
{
    QString text;
    const qsizetype shown = qMin<qsizetype>(bytes.size(), maxBytes);
    for (qsizetype i = 0; i < shown; ++i) {
        if (i)
            text += QLatin1Char(' ');
        // Width 2 with '0' fill turns 0x0A into "0A", not "A".
        text += QStringLiteral("%1").arg(static_cast<quint8>(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
    }
    if (shown < bytes.size())
        text += QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
    return text;
}

}  // namespace kx4sim
