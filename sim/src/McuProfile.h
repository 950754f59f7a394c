#pragma once
// What differs between the three MCUs as their boot programs present themselves: one row per chip.

#include <kx4sim/DeviceConfig.h>

#include <QByteArray>
#include <QList>

namespace kx4sim {

struct FlashBlock {
    quint32 start;
    quint32 size;
};

struct AddressRange {
    quint32 first;
    quint32 last;
};

struct McuProfile {
    Mcu mcu;
    QByteArray deviceCode;              // 4 characters sent with the device selection
    QByteArray productName;             // reported by the supported-device inquiry
    quint8 selectAck;                   // positive reply to the device selection
    quint8 stateOk;                     // status byte of 0x40 without ID code, and the ID code's ack
    bool hasClockMode;                  // clock mode selection follows the device selection
    bool eraseByAddress;                // 0x59 with 2 KiB blocks (RX231) instead of 0x58 with block numbers
    bool checksFrequency;               // the new bit rate's frequency and ratios are checked
    QByteArray ratios;                  // multiplication ratios offered for each of the two clocks
    AddressRange inputFrequency;        // 0.01 MHz units
    AddressRange clockRange[2];         // operating frequency per clock, 0.01 MHz units
    QList<AddressRange> userBootAreas;  // empty on the RX231
    AddressRange userArea;
    AddressRange dataArea;
    QList<FlashBlock> eraseBlocks;  // index = block number, from the top of the user area down
};

const McuProfile &mcuProfile(Mcu mcu);

constexpr quint32 kUserAreaStart = 0xFFFC0000u;
constexpr quint32 kUserAreaSize = 0x40000u;
constexpr quint32 kCrcEnd = 0xFFFFBFFFu;  // 0x9F covers the user area start .. here
constexpr int kUnitSize = 256;

}  // namespace kx4sim
