#include "DiscoverReport.h"

#include "DeviceAddress.h"
#include "JsonEvents.h"
#include "LogLines.h"
#include "TerminalSurfaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QSet>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kx4::cli {
namespace {

QString OrDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : TerminalText(text);
}

QString SerialSpeedText(const ReaderProbe& probe)
{
    return probe.serialSpeed.speed ? QString::number(BitRateOf(*probe.serialSpeed.speed)) : QString();
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A replacement that failed: the temporary file goes, the reason (errno) is returned.
QString Abandon(const QByteArray& temporary, int fd = -1)
{
    QString reason = SystemError();
    if (fd >= 0) {
        ::close(fd);
    }
    ::unlink(temporary.constData());
    return reason;
}

}  // namespace

QString ReaderResultName(DetectionResult result)
{
    switch (result) {
        case DetectionResult::Found:
            return kResultFound;
        case DetectionResult::NotSupported:
            return kResultNotSupported;
        case DetectionResult::Cancelled:
            return kResultInterrupted;
        case DetectionResult::InUse:
            return kResultInUse;  // another client holds it: not probed, nothing written
        default:
            return kResultNotFound;
    }
}

QString DiscoverLine(const SurveyedServer& entry)
{
    const xport::DeviceInfo& info = entry.server.info;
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
        const auto textOrNull = [](const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
        event.insert("serialSpeed",
                     probe.serialSpeed.speed ? QJsonValue(BitRateOf(*probe.serialSpeed.speed)) : QJsonValue());
        event.insert("reader", ReaderResultName(detection.result));
        event.insert("romVersion", textOrNull(EscapeControls(detection.romVersion)));
        event.insert("model", textOrNull(EscapeControls(detection.modelName.trimmed())));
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
        text += QStringLiteral("%1:%2 %3\n").arg(address).arg(tcpPort).arg(name);
    }
    return text.toUtf8();
}

QString ReplaceFile(const QString& path, const QByteArray& content)
{
    const QFileInfo target(path);
    if (target.isDir() && !target.isSymLink()) {
        return QStringLiteral("is a folder");
    }
    QByteArray temporary =
        QFile::encodeName(target.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return SystemError();
    }
    // mkostemp makes it 0600; a targets file is a list others may read.
    ::fchmod(fd, 0644);
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n =
            ::write(fd, content.constData() + written, static_cast<std::size_t>(content.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Abandon(temporary, fd);
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        return Abandon(temporary, fd);
    }
    if (::close(fd) != 0) {
        return Abandon(temporary);
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        return Abandon(temporary);
    }
    return {};
}

}  // namespace kx4::cli
