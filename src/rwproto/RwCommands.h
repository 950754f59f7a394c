#pragma once

#include "Settings.h"
#include "Timing.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kx4 {

class ByteLink;

// The version or model as text, up to the first NUL.
QString FieldText(const QByteArray& field);

// The reader/writer's firmware commands over the byte link. One request at
// a time: build, send (which empties the receive ring), wait for enough reply bytes,
// read the fields at fixed positions. Results are 1 for success and 0 otherwise.
class RwCommands {
public:
    RwCommands(ByteLink& link, const ProtocolKeys& keys) : link_(link), keys_(keys) {}

    // Waits up to the R/W reply time for `minimumBytes`, then takes STX, address and
    // status; 1 when the status is "0". The rest of the reply stays unread.
    static int WaitRwReply(ByteLink& link, int minimumBytes);

    // Operation-mode setting; the start-up probe sends (false, 0, 0, 0x08, 0).
    int DousaModeSet(bool variant, std::uint8_t modeA, std::uint8_t modeB, std::uint8_t modeC, std::uint16_t value);

    // Reads the 9-character ROM version into RomVersion; the reply's status is not
    // looked at. Sets LastResult.
    int QueryRomVersion(bool logResult);

    // Reads the 9-character model name into ModelName; sets LastResult.
    int QueryModelName(bool logResult);

    // Sends the program-mode entry with the entry code of the settings. 1 only after
    // an accepted reply; LastResult tells a refusal (1) from no reply (0).
    int EnterBootMode();

    // The last request got its reply (1) or not (0).
    int LastResult = 0;
    QByteArray RomVersion;  // 9 characters as received
    QByteArray ModelName;   // 9 characters as received

    static QByteArray DousaModeSetFrame(bool variant, std::uint8_t modeA, std::uint8_t modeB, std::uint8_t modeC,
                                        std::uint16_t value);
    static QByteArray RomVersionFrame();
    static QByteArray ModelNameFrame();
    static QByteArray EnterBootModeFrame(const QByteArray& entryCode);

private:
    // The reply loop shared by every command: true once `minimumBytes` are unread,
    // false when `limit` has passed.
    bool AwaitReply(int minimumBytes, Millis budget);
    // Skips STX, address, status, length and the repeated sub-command and takes the
    // 9 characters that follow.
    QByteArray ReadNameField();

    ByteLink& link_;
    const ProtocolKeys& keys_;
};

}  // namespace kx4
