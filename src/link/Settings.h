#pragma once

#include "FirmwareImage.h"
#include "LinkParameters.h"
#include "McuProfile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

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

// The window group: stays with the front end (window or command line).
struct WindowSettings {
    std::int32_t ResWaitTime = 1000;  // ms
    std::int32_t fCpuProg = 1;
    std::int32_t fDispDebugInfo = 0;
    std::int32_t fDispTxInfo = 0;
    std::int32_t fDispRecInfo = 0;
    std::int32_t fInit = 1;
    std::int32_t fInitScanMode = 0;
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

struct NetworkSettings {
    // Device-server configuration port: where the requests go and where the
    // replies must come from.
    std::uint16_t udpPort = 30718;
    // Local bind of the configuration endpoint when it differs from udpPort; 0
    // picks a free port (device servers answer to the port a request came from).
    std::optional<std::uint16_t> udpLocalPort;

    std::uint16_t LocalPort() const { return udpLocalPort.value_or(udpPort); }
};

// Where the R/W's EEPROM settings are kept before the update re-initialises them.
struct BackupSettings {
    QString folder;  // empty: "settings-backups" in the user's application-data folder
};

// Which images may be written.
struct ImageSettings {
    // Skips the check that an image is this R/W's firmware (it carries the
    // program-mode entry code): for maintenance with other firmware, on request only.
    bool allowForeignImage = false;
};

struct AppSettings {
    McuSettings mcu;
    WindowSettings window;
    ProtocolKeys keys;
    NetworkSettings network;
    BackupSettings backup;
    ImageSettings image;
};

}  // namespace kx4
