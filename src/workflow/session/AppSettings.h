#pragma once

#include "Language.h"
#include "McuSettings.h"
#include "Settings.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kx4 {

// How a run behaves and what it shows: the reply wait, the display switches and the
// update's policy (settings carried across, old firmware kept). The window's settings
// dialog and the command line's options both set it.
struct RunSettings {
    std::int32_t ResWaitTime = 1000;  // ms
    std::int32_t fCpuProg = 1;
    std::int32_t fDispDebugInfo = 0;
    std::int32_t fDispTxInfo = 0;
    std::int32_t fDispRecInfo = 0;
    std::int32_t fInit = 1;
    std::int32_t fInitScanMode = 0;
    // Before the erase, read the firmware the R/W holds into a file in the backups
    // folder; the update does not erase what it could not keep.
    std::int32_t fKeepOldFirmware = 0;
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

// A site of many R/Ws as the window's site dialog handles it: how many are updated at
// once and how long a search collects answers.
struct SiteSettings {
    static constexpr int kMinJobs = 1;
    static constexpr int kMaxJobs = 16;
    int jobs = 4;                  // R/Ws updated at once, kMinJobs..kMaxJobs
    std::int32_t searchMs = 2000;  // answers collected after the last query
};

struct AppSettings {
    McuSettings mcu;
    RunSettings run;
    ProtocolKeys keys;
    NetworkSettings network;
    BackupSettings backup;
    ImageSettings image;
    SiteSettings site;
    // What a person reads (log, advice, messages); the commands the tool prints carry it.
    Language language = Language::Japanese;
};

}  // namespace kx4
