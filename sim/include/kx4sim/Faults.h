#pragma once
// Fault injection knobs of the simulated device. Thread-safe: tests change them from their own thread
// while the device runs in its thread. Counters named "next N" are used up as the device applies them.

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>

#include <chrono>
#include <functional>
#include <map>
#include <set>

namespace kx4sim {

enum class CrcFault {
    None,
    WrongValue,   // 9F followed by a CRC that differs from the flash's
    WrongHeader,  // first byte not 9F (CRC bytes follow as usual)
    Short,        // only 9F and the high byte
};

enum class MemReadFault {
    None,
    WrongChecksum,  // the whole reply, its checksum off by one bit
    Short,          // the full size announced, then only half the data and no checksum
};

struct FaultSettings {
    // Boot program.
    std::map<quint8, quint8> refuseBootCommand;  // command code -> error code of the negative reply
    int refuseUnit = 0;                          // refuse the Nth 256-byte unit (1-based) with refuseUnitError
    quint8 refuseUnitError = 0x53;
    std::set<quint8> silentBootCommands;  // no reply at all to these command codes
    int silentAfterUnits = -1;            // after N programmed units the boot program never answers again
    int closeLinkAfterUnits = -1;         // device server drops the TCP link after N programmed units
    int closeLinkOnBootCommand = -1;      // ... or when this boot command code arrives (before answering)
    int closeLinkInMemoryRead = -1;       // ... or halfway through the reply to the Nth memory read (1-based)
    CrcFault crcReply = CrcFault::None;
    MemReadFault memReadFault = MemReadFault::None;  // memory reads (0x52, 0xFF) answered with this fault ...
    int memReadFaultAfter = 0;                       // ... once this many were answered correctly,
    int memReadFaultCount = -1;                      // ... for this many reads (-1: every one after)

    // Serial line (any mode). "Next N" counts.
    int garbleReplyBytes = 0;   // next N reply bytes arrive garbled at the host
    int dropReplyBytes = 0;     // next N reply bytes are lost
    int dropIncomingBytes = 0;  // next N bytes from the host are lost before the device sees them
    int corruptChecksums = 0;   // next N replies that carry a checksum carry a wrong one
    int floodBytes = 0;         // this many junk bytes go out ahead of the next reply (then reset to 0)

    // R/W firmware.
    QByteArray reportModelName;                     // non-empty: reported instead of the real model name
    QByteArray reportRomVersion;                    // non-empty: reported instead of the real ROM version
    bool refuseProgramModeEntry = false;            // entry refused even with the right code
    bool silentAfterRestart = false;                // after 0x9D the firmware never answers again
    std::set<quint8> silentRwSubCommands;           // R/W frames with this sub-command get no reply
    int eepromReadBackFlipOffset = -1;              // reads after an EEPROM write return this data byte inverted
    bool eepromWrongCount = false;                  // EEPROM read replies repeat count - 1 (0x3D for 0x3E)
    std::chrono::milliseconds eepromReplyDelay{0};  // EEPROM replies go out this late
    int refuseEepromWrite = 0;                      // refuse the nth EEPROM write (1-based) with a parameter error

    // Device server UDP.
    bool udpSilent = false;                      // never answer
    bool udpJunkBeforeReply = false;             // ahead of each setup reply, send a forged record under the
                                                 // query's and no command byte, and one a byte short
    std::chrono::milliseconds udpReplyDelay{0};  // answer this late
    QHostAddress udpReplyFrom;                   // non-null: answer from this local address instead
    // Device server TCP: after the nth accepted setup write (1-based) the TCP port refuses
    // connects for refuseConnectFor (the device server restarting its channel).
    int refuseConnectAfterWrite = 0;
    std::chrono::milliseconds refuseConnectFor{2000};
};

class Faults {
public:
    FaultSettings get() const;
    void set(const FaultSettings &settings);
    void update(const std::function<void(FaultSettings &)> &change);
    void reset() { set(FaultSettings{}); }

    // Device side: uses up one of a "next N" counter; true when one was left.
    bool consume(int FaultSettings::*counter);
    // Device side: takes the whole count and leaves 0.
    int takeAll(int FaultSettings::*counter);

private:
    mutable QMutex mutex_;
    FaultSettings settings_;
};

}  // namespace kx4sim
