#pragma once
// The set-up the boot-mode benchmarks share: a simulated R/W with real serial
// timing at 115200 bit/s on loopback, the controller with its device-server control
// and no dumps in the log, the image to write, the boot protocol with its set-up and
// flash operations, and the way into the boot program as the update takes it.
#include "BootProtocol.h"
#include "BootSetup.h"
#include "DeviceServerSpeedControl.h"
#include "EventWait.h"
#include "FirmwareImage.h"
#include "FlashOperations.h"
#include "LogPane.h"
#include "McuSettings.h"
#include "RwCommands.h"
#include "TFlashWrRXCont.h"

#include <kx4sim/SimulatedDevice.h>

#include <QHostAddress>

namespace kx4bench {

inline constexpr int kLineBitRate = 115200;
inline constexpr int kBitsPerByte = 10;

// The boot program's bit-rate matching speed.
inline constexpr kx4::SpeedIndex kBootEntrySpeed = kx4::SpeedIndex::Bps19200;

class NullLogPane : public kx4::LogPane {
public:
    int LineCount() const override { return 0; }
    void Clear() override {}
    void AppendLine(const QString&) override {}
};

// An RX231 R/W on 127.0.0.7 (free ports), firmware and device server at the line's bit rate.
inline kx4sim::DeviceConfig LineRateDevice()
{
    kx4sim::DeviceConfig config;
    config.address = QHostAddress(QStringLiteral("127.0.0.7"));
    config.tcpPort = 0;
    config.udpPort = 0;
    config.mcu = kx4sim::Mcu::RX231;
    config.rwBaud = kLineBitRate;
    config.serverBaud = kLineBitRate;
    config.realTiming = true;
    return config;
}

class BootModeRig {
public:
    explicit BootModeRig(const kx4sim::DeviceConfig& config) : config_(config), device(config) {}

    // Starts the device and points the controller at it; the failing step, or null.
    const char* Start()
    {
        if (!device.start()) {
            return "starting the simulated device";
        }
        speedControl = std::make_unique<kx4::DeviceServerSpeedControl>(&pane, device.udpPort(), controller.Ticks());
        controller.SetSpeedControl(speedControl.get());
        kx4::tagTCPIPPara target;
        target.IPAddress = config_.address.toString();
        target.ClientPort = device.tcpPort();
        controller.SetLinkTarget(target);
        return nullptr;
    }

    // Program-mode entry at the firmware's speed, then the boot program's opening and
    // the ID code check; the failing step, or null.
    const char* EnterBootProgram()
    {
        if (controller.OpenLink() != 1 || kx4::RwCommands(controller, controller.Keys()).EnterBootMode() != 1) {
            return "program-mode entry";
        }
        kx4::Pause(config_.times.bootEntry);
        controller.SetLinkSpeed(kBootEntrySpeed);
        if (controller.OpenLink() != 1 || !setup.SetupBootMode() || !setup.CheckIdCode(true)) {
            return "boot-mode set-up";
        }
        return nullptr;
    }

private:
    kx4sim::DeviceConfig config_;

public:
    kx4sim::SimulatedDevice device;
    NullLogPane pane;
    kx4::TFlashWrRXCont controller{
        nullptr, &pane, {.display = {.fDispDebugInfo = 0, .fDispTxInfo = 0, .fDispRecInfo = 0}}};
    std::unique_ptr<kx4::DeviceServerSpeedControl> speedControl;
    kx4::McuSettings mcu;  // the boot-mode set-up's copy of the MCU group
    kx4::FirmwareImage image = [this] {
        kx4::FirmwareImage blank;
        blank.SelectTargetDevice(mcu.fCPUType, mcu.fROMSize);
        blank.ClearImage();
        return blank;
    }();
    kx4::BootProtocol protocol{controller, image};
    kx4::BootSetup setup{protocol, mcu, controller.Keys()};
    kx4::FlashOperations flash{protocol};
};

}  // namespace kx4bench
