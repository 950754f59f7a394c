#pragma once

#include "LinkParameters.h"

#include <QByteArray>

#include <cstdint>

// The settings the link and the protocols above it use; the MCU group lives with
// the boot-mode layer (McuSettings.h), the rest of the tool's settings (AppSettings)
// in the workflow.
namespace kx4 {

// Codes the device checks. They are keys, so they are settings rather than
// literals in the protocol code; the defaults are the values the shipped
// reader/writer firmware and boot program expect.
struct ProtocolKeys {
    QByteArray primaryIdCode = QByteArrayLiteral("QW7ZP2MX9KL4TB8N");
    QByteArray fallbackIdCode = QByteArrayLiteral("HC3VD6RJ5YG1FE0S");
    QByteArray entryCode = QByteArrayLiteral("408351976");
};

// The three display switches of the log: protocol detail, transmit and receive dumps.
struct DisplaySwitches {
    std::int32_t fDispDebugInfo = 0;
    std::int32_t fDispTxInfo = 1;
    std::int32_t fDispRecInfo = 1;
};

}  // namespace kx4
