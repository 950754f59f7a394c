#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace kx4::test {

// What `update` prints for a R/W it updates without trouble.
inline const QStringList kUpdatedLog{"ROM Version : N468-1.00",
                                     "Find KX4 R/W ",
                                     "Module : N468     ",
                                     "",
                                     "",
                                     QStringLiteral("書込設定   : OK"),
                                     QStringLiteral("ID照合     : OK"),
                                     QStringLiteral("イレース   : OK"),
                                     QStringLiteral("ライト     : OK"),
                                     QStringLiteral("ベリファイ : OK"),
                                     "FLASH DATA : OK",
                                     "",
                                     "ROM Verision : N468-2.00",
                                     QStringLiteral("アップデートが正常に終了しました。"),
                                     ""};

// A log file as `--log` (and every fleet child) writes it: the head's lines (after "# "),
// then each line with its time stamp taken off; a line without one is kept whole in
// `unstamped` (a fault).
struct LogFileRecord {
    QStringList head;
    QStringList lines;
    QStringList unstamped;
};

inline LogFileRecord ReadLogFile(const QString& path)
{
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)( |$))"));
    LogFileRecord record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        record.unstamped << QStringLiteral("cannot open ") + path;
        return record;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    bool inHead = true;
    for (const QString& line : lines) {
        if (inHead && line.startsWith(QStringLiteral("# "))) {
            record.head << line.mid(2);
            continue;
        }
        inHead = false;
        const QRegularExpressionMatch match = stamp.match(line);
        if (match.hasMatch()) {
            record.lines << line.mid(match.capturedLength());
        } else {
            record.unstamped << line;
        }
    }
    return record;
}

// The last line of every log file: the run's result and exit code.
inline QString LogFoot(const QString& result, int exitCode)
{
    return QStringLiteral("kx4update-cli: result %1, exit code %2").arg(result).arg(exitCode);
}

}  // namespace kx4::test
