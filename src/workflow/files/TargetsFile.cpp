/*
 * Reads a fleet's targets file and turns it into a list of targets, all or nothing.
 * ReadFleetTargets reads the file under a size cap and passes its text to ParseFleetTargets. That
 * parser cuts each line at its first '#', trims it and skips it when empty, and hands the rest to
 * ParseLine. ParseLine splits the line into an address with an optional port and an optional name,
 * fills in the defaults, and has NameProblem check that the name works as a log file name. The
 * first bad line, repeated endpoint or repeated name ends the parse with no targets and a
 * "FILE:LINE: why" error.
 */
#include "TargetsFile.h"

#include "DeviceAddress.h"
#include "RegularFile.h"

#include <QHash>
#include <QRegularExpression>

namespace kx4 {
namespace {

// A name becomes the file name NAME.log: one path component, well inside the usual
// 255-byte limit once ".log" is added.
constexpr int kMaxNameBytes = 200;

// A site's list of readers is a few KiB; this leaves room for comments galore.
constexpr qint64 kMaxTargetsFileBytes = 4 << 20;

// Returns the reason the name cannot be used, or empty when it can.
QString NameProblem(const QString& name)
{
    if (name == QStringLiteral(".") || name == QStringLiteral("..")) {
        return QStringLiteral("a name cannot be . or ..");
    }
    for (const QChar c : name) {
        // Only ASCII controls and the two path separators are refused; other non-ASCII characters
        // pass.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return QStringLiteral("a name cannot hold / \\ or control characters");
        }
    }
    // This counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300 bytes
    // and are refused.
    if (name.toUtf8().size() > kMaxNameBytes) {
        return QStringLiteral("a name is at most %1 bytes").arg(kMaxNameBytes);
    }
    return {};
}

// One line without its comment; the target, or why the line is malformed.
QString ParseLine(const QString& content, FleetTarget& target)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The caller passes only trimmed, non-empty content, so there is always at least one word and
    // words.first() below is safe.
    const QStringList words = content.split(blanks, Qt::SkipEmptyParts);
    if (words.size() > 2) {
        return QStringLiteral("expected ADDR[:PORT] [NAME], found %1 words").arg(words.size());
    }
    const QString& endpoint = words.first();
    const qsizetype colon = endpoint.indexOf(QLatin1Char(':'));
    const QString addressText = colon < 0 ? endpoint : endpoint.left(colon);
    const std::optional<quint32> address = ParseIPv4(addressText, LeadingZeros::Allowed);
    if (!address) {
        return QStringLiteral("'%1' is not an IPv4 address in dotted decimal form").arg(addressText);
    }
    // The address is rebuilt from its parsed value, so two spellings of one address, such as one
    // with leading zeros, give the same Endpoint() in the duplicate check.
    target.address = IPv4Text(*address);
    target.port = kDefaultClientPort;
    if (colon >= 0) {
        const QString portText = endpoint.mid(colon + 1);
        const std::optional<int> port = DecimalInRange(portText, 1, kMaxPort);
        if (!port) {
            return QStringLiteral("'%1' is not a port number 1..%2").arg(portText).arg(kMaxPort);
        }
        target.port = *port;
    }
    target.name = words.size() == 2 ? words.at(1) : QStringLiteral("%1_%2").arg(target.address).arg(target.port);
    return NameProblem(target.name);
}

}  // namespace

FleetTargetList ParseFleetTargets(const QString& text, const QString& fileName)
{
    FleetTargetList list;
    QHash<QString, int> endpoints;  // -> line
    QHash<QString, int> names;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int index = 0; index < lines.size(); ++index) {
        const int lineNumber = index + 1;
        // Everything from the first '#' on is a comment, so a name can never contain '#'. A
        // trailing '\r' from CRLF lines is removed by trimmed().
        const QString content = lines.at(index).section(QLatin1Char('#'), 0, 0).trimmed();
        if (content.isEmpty()) {
            continue;
        }
        // Targets gathered from earlier lines are dropped, so the caller never acts on part of a
        // refused file.
        const auto refuse = [&](const QString& why) {
            list.targets.clear();
            list.error = QStringLiteral("%1:%2: %3").arg(fileName).arg(lineNumber).arg(why);
            return list;
        };
        FleetTarget target;
        target.line = lineNumber;
        if (const QString problem = ParseLine(content, target); !problem.isEmpty()) {
            return refuse(problem);
        }
        if (endpoints.contains(target.Endpoint())) {
            return refuse(QStringLiteral("target %1 is already listed on line %2")
                              .arg(target.Endpoint())
                              .arg(endpoints.value(target.Endpoint())));
        }
        if (names.contains(target.name)) {
            return refuse(
                QStringLiteral("name %1 is already used on line %2").arg(target.name).arg(names.value(target.name)));
        }
        // Both keys are recorded only after both checks pass, so the line numbers in the messages
        // point to the first listing.
        endpoints.insert(target.Endpoint(), lineNumber);
        names.insert(target.name, lineNumber);
        list.targets.append(target);
    }
    // A file that holds only blank lines and comments is refused the same way as a bad one.
    if (list.targets.isEmpty()) {
        list.error = QStringLiteral("%1: no targets").arg(fileName);
    }
    return list;
}

FleetTargetList ReadFleetTargets(const QString& path)
{
    // A FIFO, a device such as /dev/zero or an endless file is refused before it is read.
    const RegularFileRead read = ReadRegularFile(path, kMaxTargetsFileBytes);
    if (!read.Ok()) {
        FleetTargetList list;
        // With the 4 MiB cap, (4 << 20) >> 20 gives the "larger than 4 MiB" text.
        const QString why = read.failure == FileReadFailure::TooLarge
                                ? QStringLiteral("larger than %1 MiB").arg(kMaxTargetsFileBytes >> 20)
                                : FailureText(read);
        list.error = QStringLiteral("%1: %2").arg(path, why);
        return list;
    }
    return ParseFleetTargets(QString::fromUtf8(read.content), path);
}

}  // namespace kx4
