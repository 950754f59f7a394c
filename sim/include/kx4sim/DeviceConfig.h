#pragma once
// Configuration of one simulated KX4 N468 reader/writer behind its network device server.

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <chrono>

namespace kx4sim {

// The reader/writer's controller. All three use a 256 KiB user area at 0xFFFC0000..0xFFFFFFFF here.
enum class Mcu { RX231, RX630, RX63T };

QString mcuName(Mcu mcu);  // "RX231", "RX630", "RX63T"
bool parseMcuName(const QString &text, Mcu *out);

// Processing times of the device, used only when DeviceConfig::realTiming is set. Defaults are of the
// order of an RX's data sheet figures; they only need to be plausible, not exact.
struct ProcessingTimes {
    std::chrono::milliseconds programUnit{2};  // one 256-byte programming unit
    std::chrono::milliseconds eraseBlock{12};  // one flash erase block
    std::chrono::milliseconds crc{20};         // 0x9F over the whole window
    std::chrono::milliseconds bootEntry{50};   // firmware hands the line to the boot program
    std::chrono::milliseconds restart{300};    // 0x9D: boot program -> firmware answering again
};

struct DeviceConfig {
    QHostAddress address{QStringLiteral("127.0.0.2")};
    quint16 tcpPort = 10777;  // 0 = pick a free port (SimulatedDevice::tcpPort())
    quint16 udpPort = 30718;  // 0 = pick a free port (SimulatedDevice::udpPort())
    int rwBaud = 115200;      // R/W firmware's own speed: 9600/19200/38400/57600/115200
    int serverBaud = 9600;    // device server's serial speed at power-on (same five speeds)
    Mcu mcu = Mcu::RX231;
    QByteArray entryCode = "408351976";   // program-mode entry code the firmware accepts (9 chars)
    QByteArray idCode;                    // empty = no ID-code protection; else the 16 bytes required
    QByteArray romVersion = "N468-1.00";  // 9 chars, the firmware running at power-on
    QByteArray modelName = "N468     ";   // 9 chars
    bool realTiming = false;              // 10 bits per byte at line speed both ways + processing times
    ProcessingTimes times;
    bool udpDeviceInfo = false;  // also send an F7 device-information datagram after a setup write
    // What the device server's F7 device-information datagram says about it (the answer to 00 00 00 F6).
    QByteArray deviceId = "X5";  // 2 ASCII characters
    int firmwareMajor = 6;       // digits 0-9: firmware 6.5
    int firmwareMinor = 5;
    QByteArray mac;              // 6 bytes; empty = 00-20-4A (Lantronix) and the low three bytes of the address
    bool bootAtPowerOn = false;  // the MCU starts in its boot program (as after a failed update,
                                 // when the operator power-cycles the R/W for a re-write)
    QByteArray flash;            // initial user area (262144 bytes); empty = a generated old firmware
    QByteArray eepromWork;       // initial EEPROM working area (256 bytes); empty = generated settings
    QByteArray eepromFactory;    // initial factory-init area (256 bytes); empty = generated
};

// The MAC address the device server reports: DeviceConfig::mac, or the default made from its address.
QByteArray deviceMac(const DeviceConfig &config);

}  // namespace kx4sim
