#pragma once

#include "LinkParameters.h"
#include "SpeedIndex.h"

#include <QByteArray>
#include <QString>

namespace kx4 {

// Why the start-up check found no R/W.
enum class NotFoundCause {
    NoAnswer,                 // the device server was reached; no R/W answered at any speed
    ConnectFailed,            // the device server's TCP port could not be connected (see the reason)
    ConfigurationPortSilent,  // the device server's configuration port did not answer: no speed was known
};

// What the start-up check leaves for the Update command, and what the network
// dialog's re-write setting changes. Read and written through the session.
struct ReaderState {
    int ReaderFound = 0;
    // The search found a R/W, but it is not one this tool may update.
    bool NotSupported = false;
    // Another client holds the device server's link: nothing was written to it.
    bool DeviceServerInUse = false;
    NotFoundCause Cause = NotFoundCause::NoAnswer;
    // The socket's reason when the link could not be had ("connection refused"); empty otherwise.
    QString LinkFailureReason;
    // Why the Update command cannot run (shown in the error box).
    QString LastMessage;
    // The R/W's own speed, found by the search.
    SpeedIndex Speed = SpeedIndex::Bps9600;
    QByteArray RomVersion;  // 9 characters as received
    QByteArray ModelName;   // 9 characters as received
    // Re-write mode: the R/W sits in its boot program and no speed is detected.
    int RewriteMode = 0;
    tagTCPIPPara LinkTarget;
};

}  // namespace kx4
