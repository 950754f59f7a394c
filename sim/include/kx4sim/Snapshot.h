#pragma once
// A consistent copy of the simulated device's state, taken on its own thread.

#include <QByteArray>

#include <array>

namespace kx4sim {

enum class DeviceMode {
    Firmware,      // R/W firmware answers framed commands at its own speed
    BootAutoBaud,  // boot program waits for the 0x00 bytes of bit-rate matching (19200 bit/s)
    Boot,          // boot program after bit-rate matching (see Snapshot::bootStatus)
    Restarting,    // between programs (entry or 0x9D accepted), nobody answers yet (real timing only)
    Silent,        // firmware never answers again (fault "silent after restart")
};

struct Counters {
    int udpQueries = 0;       // 00 00 00 F8 answered (or swallowed by a UDP fault)
    int udpWrites = 0;        // 00 00 00 FD + record accepted
    int udpInfoQueries = 0;   // 00 00 00 F6 answered (or swallowed by a UDP fault), unicast or broadcast
    int tcpConnects = 0;      // connections accepted as the one client
    int tcpRefused = 0;       // connections closed because another client was connected
    int rwCommands = 0;       // well-formed R/W frames handled
    int rwRejected = 0;       // R/W frames refused (checksum, unknown command, wrong code ...)
    int bootEntries = 0;      // accepted program-mode entries
    int bootCommands = 0;     // boot-mode packets handled (matching bytes excluded)
    int bootRejected = 0;     // boot-mode packets answered negatively
    int eraseCommands = 0;    // block erasures carried out (end-of-erasure packets excluded)
    int programmedUnits = 0;  // 256-byte units written
    int crcQueries = 0;       // 0x9F answered
    int memoryReads = 0;      // memory reads answered (faulty answers included)
    int restarts = 0;         // 0x9D accepted
    int eepromInits = 0;      // 0x71 / 0x6F accepted
    int eepromWrites = 0;
    int eepromReads = 0;
    qint64 garbledBytes = 0;  // bytes garbled by a speed mismatch, either direction
    qint64 wireNs = 0;        // real timing: time the bytes spent on the serial line, both directions
    qint64 processingNs = 0;  // real timing: time the device spent processing (flash, CRC, restart)
    // Real timing, the line's pacing against its own schedule (10 bits per byte at line speed): how
    // late each delivery of bytes came, either direction, from the moment its last bit was due.
    static constexpr int kPacingBucketNs = 25'000;
    qint64 pacedDeliveries = 0;
    qint64 pacingLateNs = 0;                       // sum over the deliveries
    qint64 pacingLateMaxNs = 0;                    // the latest one
    std::array<qint64, 80> pacingLateHistogram{};  // 25 us buckets, the last one open-ended
};

struct Snapshot {
    QByteArray flash;  // user area 0xFFFC0000..0xFFFFFFFF
    quint32 flashStart = 0xFFFC0000u;
    DeviceMode mode = DeviceMode::Firmware;
    quint8 bootStatus = 0;         // boot program status code (0x11 ... 0x5F) while in boot mode
    int deviceBaud = 0;            // speed the R/W side runs at now
    int serverBaud = 0;            // device server's speed on the current TCP link
    int configuredServerBaud = 0;  // speed in the setup record (applies on the next TCP connect)
    QByteArray setupRecord;        // the device server's 120-byte setup record as it holds it now
    bool clientConnected = false;
    QByteArray romVersion;
    QByteArray modelName;
    QByteArray eepromWork;            // 256 bytes, read through block 0xFF
    QByteArray eepromFactory;         // 256 bytes, read through block 0xFE
    bool scanModeInit = false;        // last re-initialisation was the ScanMode variant
    quint16 flashCrc = 0;             // CRC-16/X-25 of the window start .. 0xFFFFBFFF (what 0x9F reports)
    bool eepromSettingsKept = false;  // settings words as at power-on, fresh-default words as the running firmware's
    QByteArray lastDousaMode;         // data bytes of the last accepted DousaModeSet
    Counters counters;
};

}  // namespace kx4sim
