#pragma once
// The reader/writer on the serial side of the device server: its firmware, its MCU's boot program,
// the flash and the EEPROM they work on, and which of the two answers the line right now.

#include "DeviceContext.h"
#include "Eeprom.h"
#include "FlashModel.h"
#include "McuProfile.h"

#include <memory>

namespace kx4sim {

class BootProgram;
class RwFirmware;

class ReaderWriter {
public:
    explicit ReaderWriter(DeviceContext context);
    ~ReaderWriter();

    // Bytes as the R/W's UART receives them (garbled already when the speeds differ).
    void receive(QByteArrayView bytes);

    DeviceMode mode() const { return mode_; }
    int baud() const { return baud_; }
    quint8 bootStatus() const;
    FlashModel &flash() { return flash_; }
    const FlashModel &flash() const { return flash_; }
    Eeprom &eeprom() { return eeprom_; }
    const Eeprom &eeprom() const { return eeprom_; }
    const QByteArray &romVersion() const { return romVersion_; }
    const QByteArray &modelName() const { return context_.config.modelName; }
    const McuProfile &profile() const { return profile_; }
    DeviceContext &context() { return context_; }
    void setFlash(const QByteArray &window);

    // Transitions. The firmware hands the line to the boot program after its accepted reply;
    // the boot program's 0x9D hands it back to the firmware.
    void enterBootProgram();
    void setBootBaud(int baud);  // boot program matched, or switched to its new bit rate
    void restartFirmware(bool flashWasProgrammed);

    QByteArray lastDousaMode;

private:
    void setMode(DeviceMode mode, int baud);

    DeviceContext context_;
    const McuProfile &profile_;
    FlashModel flash_;
    Eeprom eeprom_;
    QByteArray romVersion_;
    DeviceMode mode_ = DeviceMode::Firmware;
    int baud_ = 0;
    std::unique_ptr<RwFirmware> firmware_;
    std::unique_ptr<BootProgram> boot_;
    std::unique_ptr<BootProgram> retiredBoot_;
    quint64 generation_ = 0;  // invalidates timers of an earlier mode
};

// The boot program listens at this speed after the program-mode entry (auto-baud at 19200 bit/s).
constexpr int kBootMatchingBaud = 19200;
// Marker in a firmware image: the 9 characters after it are the firmware's ROM version.
constexpr char kRomVersionMarker[] = "ROMVER:";
QByteArray romVersionInImage(const QByteArray &flash);  // empty when the image carries none

}  // namespace kx4sim
