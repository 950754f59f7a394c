/*
 * Turns a Qt socket error and its text into a LinkFailure, and turns a LinkFailure into the short
 * words the log shows. LinkFailureOf keeps the socket's lower-cased text only for Unreachable and
 * Other, where the kind alone says too little. LinkFailureText uses that detail or a fixed phrase.
 */
#include "LinkFailure.h"

namespace kx4 {

LinkFailure LinkFailureOf(QAbstractSocket::SocketError error, const QString& socketText)
{
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return {LinkFailureKind::Refused, {}};
        case QAbstractSocket::SocketTimeoutError:
            return {LinkFailureKind::TimedOut, {}};
        case QAbstractSocket::RemoteHostClosedError:
            return {LinkFailureKind::Reset, {}};
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::HostNotFoundError:
            // Qt reports both "Network unreachable" and "Host unreachable" as a network error.
            if (socketText.contains(QStringLiteral("unreachable"), Qt::CaseInsensitive)) {
                return {LinkFailureKind::Unreachable, socketText.toLower()};
            }
            // A network or host-not-found error whose text mentions a time-out counts as TimedOut.
            // Any other text falls through to Other, with the text kept.
            if (socketText.contains(QStringLiteral("timed out"), Qt::CaseInsensitive)) {
                return {LinkFailureKind::TimedOut, {}};
            }
            break;
        default:
            break;
    }
    return {LinkFailureKind::Other, socketText.toLower()};
}

QString LinkFailureText(const LinkFailure& failure)
{
    switch (failure.kind) {
        case LinkFailureKind::None:
            return {};
        case LinkFailureKind::Refused:
            return QStringLiteral("connection refused");
        case LinkFailureKind::Unreachable:
            // The fixed phrase shows only when the failure carries no socket text.
            return failure.detail.isEmpty() ? QStringLiteral("host unreachable") : failure.detail;
        case LinkFailureKind::TimedOut:
            return QStringLiteral("timed out");
        case LinkFailureKind::Reset:
            return QStringLiteral("connection reset");
        case LinkFailureKind::InUse:
            return QStringLiteral("in use by another client");
        case LinkFailureKind::Other:
            break;
    }
    // Other, and any value outside the listed cases, ends here: the kept text, or "socket error"
    // when there is none.
    return failure.detail.isEmpty() ? QStringLiteral("socket error") : failure.detail;
}

}  // namespace kx4
