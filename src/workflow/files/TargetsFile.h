#pragma once

#include <QList>
#include <QString>

namespace kx4 {

// One R/W of a fleet: its device server's address and TCP port, and the name its
// log file and the summary go by.
struct FleetTarget {
    QString address;
    int port = 0;
    QString name;
    int line = 0;  // in the targets file

    QString Endpoint() const { return QStringLiteral("%1:%2").arg(address).arg(port); }
};

struct FleetTargetList {
    QList<FleetTarget> targets;
    QString error;  // "FILE:LINE: why" when the file is refused
};

// Reads the targets: one R/W a line, `ADDR[:PORT] [NAME]`; PORT defaults to 10777 and
// NAME to ADDR_PORT; `#` starts a comment; blank lines are ignored. A malformed line,
// a target or a name listed twice, or a file without targets refuses the whole file.
FleetTargetList ParseFleetTargets(const QString& text, const QString& fileName);
FleetTargetList ReadFleetTargets(const QString& path);

}  // namespace kx4
