#pragma once

#include <QAbstractSocket>
#include <QString>

namespace kx4 {

// Why the TCP link to the device server could not be had, as the socket told it.
enum class LinkFailureKind {
    None,
    Refused,      // nothing listens on that port (or the device server turned the connect away)
    Unreachable,  // no route to the device server's network or host
    TimedOut,     // no answer to the connect within the link time-out
    Reset,        // the device server reset the connection
    InUse,        // the device server serves another client and closed our connection
    Other,
};

struct LinkFailure {
    LinkFailureKind kind = LinkFailureKind::None;
    QString detail{};  // the socket's own text where the kind does not say it all

    bool Failed() const { return kind != LinkFailureKind::None; }
};

// The failure of a socket error as it is reported: "connection refused", "host
// unreachable", "timed out", "connection reset", ...
LinkFailure LinkFailureOf(QAbstractSocket::SocketError error, const QString& socketText);
// The words the log and the final error line use ("connection refused").
QString LinkFailureText(const LinkFailure& failure);

}  // namespace kx4
