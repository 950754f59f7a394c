#pragma once

#include "LinkParameters.h"
#include "SpeedIndex.h"

#include <QByteArray>
#include <QString>

namespace kx4 {

// What the start-up check leaves for the Update command, and what the network
// dialog's re-write setting changes. Read and written through the session.
struct ReaderState {
    int ReaderFound = 0;
    // The search found a R/W, but it is not one this tool may update.
    bool NotSupported = false;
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
