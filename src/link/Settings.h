#pragma once

#include "FirmwareImage.h"
#include "LinkParameters.h"
#include "McuProfile.h"

#include <QByteArray>

#include <cstdint>

// The settings the link and the protocols below the workflow use; the rest of the
// tool's settings (AppSettings) live in the workflow.
namespace kx4 {

// The MCU group of the settings: copied as one block into the controller.
struct McuSettings {
    std::int32_t BpsMode = 4;  // a SpeedIndex, 115.2 kbit/s
    std::uint8_t teibai1 = 4;
    std::uint8_t teibai2 = 2;
    float freq = 1356 / 100.0F;
    std::int32_t BPSspeed = 115200;
    std::int32_t fCPUType = kCpuRX231;
    std::int32_t fROMSize = kDefaultRomSizeIndex;
};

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
