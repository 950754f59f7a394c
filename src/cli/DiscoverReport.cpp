/*
 * Formats what `discover` found: one padded text line or one JSON event per surveyed server, and
 * the targets file for `fleet`, which it also writes. Texts the device gives pass through
 * TerminalText for lines and EscapeControls for JSON. Probe columns and fields are added only when
 * an entry has a probe. ReaderResultName reuses the names of the fleet's target results and run
 * verdicts for the R/W's detection result.
 */
#include "DiscoverReport.h"

#include "DeviceAddress.h"
#include "FleetResults.h"
#include "JsonEvents.h"
#include "LogLines.h"
#include "NewFile.h"
#include "TerminalSurfaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QSet>
#include <QStringList>

namespace kx4::cli {
namespace {

QString OrDash(const QString& text)
{
    // An empty value shows as "-"; any other value passes through TerminalText.
    return text.isEmpty() ? QStringLiteral("-") : TerminalText(text);
}

QString SerialSpeedText(const ReaderProbe& probe)
{
    // This is empty when the setup record gave no speed, and DiscoverLine then shows it as "-".
    return probe.serialSpeed.speed ? QString::number(BitRateOf(*probe.serialSpeed.speed)) : QString();
}

}  // namespace

QString ReaderResultName(DetectionResult result)
{
    switch (result) {
        case DetectionResult::Found:
            return TargetResultName(TargetResult::Found);
        case DetectionResult::NotSupported:
            return RunVerdictName(RunVerdict::NotSupported);
        case DetectionResult::Cancelled:
            return RunVerdictName(RunVerdict::Interrupted);
        case DetectionResult::InUse:
            return RunVerdictName(RunVerdict::InUse);  // another client holds it: not probed, nothing written
        // Everything not named above, NotFound included, is reported as not found.
        default:
            return RunVerdictName(RunVerdict::NotFound);
    }
}

QString DiscoverLine(const SurveyedServer& entry)
{
    const xport::DeviceInfo& info = entry.server.info;
    // The address is padded to 15 characters, the width of the longest dotted quad, and the
    // firmware version to 3, so the rows line up.
    QStringList columns{IPv4Text(entry.server.address).leftJustified(15), TerminalText(xport::DeviceIdText(info)),
                        xport::FirmwareVersionText(info).value_or(QStringLiteral("-")).leftJustified(3),
                        xport::MacText(info)};
    if (entry.probe) {
        const ReaderProbe& probe = *entry.probe;
        columns << OrDash(SerialSpeedText(probe)).rightJustified(6)
                << OrDash(probe.detection.romVersion).leftJustified(9)
                << OrDash(probe.detection.modelName.trimmed()).leftJustified(9)
                << ReaderResultName(probe.detection.result);
    }
    // trimmed drops any padding at the ends of the joined line.
    return columns.join(QStringLiteral("  ")).trimmed();
}

QJsonObject DeviceServerEvent(const SurveyedServer& entry)
{
    const xport::DeviceInfo& info = entry.server.info;
    QJsonObject event{{"event", "deviceServer"},
                      {"address", IPv4Text(entry.server.address)},
                      {"deviceId", EscapeControls(xport::DeviceIdText(info))},
                      {"firmwareVersion",
                       xport::FirmwareVersionText(info) ? QJsonValue(*xport::FirmwareVersionText(info)) : QJsonValue()},
                      {"mac", xport::MacText(info)}};
    if (entry.probe) {
        const ReaderProbe& probe = *entry.probe;
        const DetectionOutcome& detection = probe.detection;
        // Empty texts become JSON null, so a reader sees "unknown" rather than "".
        const auto textOrNull = [](const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
        event.insert("serialSpeed",
                     probe.serialSpeed.speed ? QJsonValue(BitRateOf(*probe.serialSpeed.speed)) : QJsonValue());
        event.insert("reader", ReaderResultName(detection.result));
        event.insert("romVersion", textOrNull(EscapeControls(detection.romVersion)));
        event.insert("model", textOrNull(EscapeControls(detection.modelName.trimmed())));
        // The value is null unless a R/W was found.
        event.insert("readerSpeed", detection.Found() ? QJsonValue(BitRateOf(detection.speed)) : QJsonValue());
        event.insert("speedKept", probe.speedKept);
    }
    return event;
}

QByteArray TargetsFileText(const std::vector<SurveyedServer>& entries, int tcpPort)
{
    QString text = QStringLiteral("# kx4update-cli discover: %1 device servers, ADDR:PORT NAME (NAME from the MAC)\n")
                       .arg(entries.size());
    QSet<QString> names;
    for (const SurveyedServer& entry : entries) {
        const QString address = IPv4Text(entry.server.address);
        QString name = xport::MacText(entry.server.info);
        if (names.contains(name)) {
            name += QLatin1Char('_') + address;  // two device servers that give the same MAC
        }
        names.insert(name);
        // Every line carries the same TCP port, the --port of the discover run.
        text += QStringLiteral("%1:%2 %3\n").arg(address).arg(tcpPort).arg(name);
    }
    return text.toUtf8();
}

QString ReplaceFile(const QString& path, const QByteArray& content)
{
    const QFileInfo target(path);
    // A real folder is refused before any write; a symbolic link to a folder goes on, since the
    // link itself is what gets replaced.
    if (target.isDir() && !target.isSymLink()) {
        return QStringLiteral("is a folder");
    }
    const FileWriteResult written = WriteFileReplacing(path, content);
    if (written.ok) {
        return {};
    }
    // The error names the file first; the caller names it itself.
    const qsizetype colon = written.error.lastIndexOf(QStringLiteral(": "));
    return colon < 0 ? written.error : written.error.mid(colon + 2);
}

}  // namespace kx4::cli
