#pragma once

#include "BootProtocol.h"
#include "McuSettings.h"
#include "ScriptedLink.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"
#include "ThreadedPeer.h"

#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kx4::test {

// Default settings for another MCU type.
inline McuSettings SettingsFor(int cpuType)
{
    McuSettings settings;
    settings.fCPUType = cpuType;
    return settings;
}

// The boot-mode protocol over a scripted link in memory, with shrunk time-outs:
// the device's answers are scripted per send, times are exact.
class BootFixture : public ::testing::Test {
protected:
    explicit BootFixture(int cpuType = kCpuRX231)
        : mcu(SettingsFor(cpuType)), image(BlankImage(mcu.fCPUType, mcu.fROMSize))
    {
    }

    // Other settings for the MCU group, as the session applies them: the image's window follows.
    void ApplySettings(const McuSettings& settings)
    {
        mcu = settings;
        image.SelectTargetDevice(settings.fCPUType, settings.fROMSize);
    }

    // Debug display on, so that lines that are not forced are recorded.
    void ShowDebugLines() { SetDisplaySwitch(link, &DisplaySwitches::fDispDebugInfo, 1); }
    // The same without the byte dumps.
    void ShowDebugLinesWithoutDumps() { link.SetDisplay({.fDispDebugInfo = 1, .fDispTxInfo = 0, .fDispRecInfo = 0}); }
    // Everything the device got, as "AA BB CC".
    QString Sent() const { return Hex(link.SentBytes()); }

    ScopedTiming timing{FastTiming()};
    ScriptedLink link;
    RecordingLogPane& pane = link.pane;
    McuSettings mcu;      // the boot-mode set-up's copy of the MCU group
    FirmwareImage image;  // the firmware to write, in the window of the MCU group
    BootProtocol protocol{link, image};
};

// A controller linked to a peer on its own thread (a real device answers while the
// tool sleeps without pumping events).
class ThreadedBootFixture : public ::testing::Test {
protected:
    explicit ThreadedBootFixture(int cpuType = kCpuRX231)
        : controller(nullptr, &pane), mcu(SettingsFor(cpuType)), image(test::BlankImage(mcu.fCPUType, mcu.fROMSize))
    {
    }

    // Other settings for the MCU group, as the session applies them: the image's window follows.
    void ApplySettings(const McuSettings& settings)
    {
        mcu = settings;
        image.SelectTargetDevice(settings.fCPUType, settings.fROMSize);
    }

    void Connect(std::vector<ThreadedPeer::Step> script)
    {
        peer = std::make_unique<ThreadedPeer>(std::move(script));
        ASSERT_TRUE(peer->Start("127.0.0.4"));
        controller.SetLinkTarget(test::LinkTargetAt(peer->Address(), peer->Port()));
        ASSERT_EQ(controller.OpenLink(), 1);
    }
    // What the peer got, once it has got at least `count` bytes.
    QString Sent(int count)
    {
        WaitUntil([&] { return peer->Received().size() >= count; }, std::chrono::seconds(5));
        return Hex(peer->Received());
    }

    static TimingTable ThreadedTiming()
    {
        TimingTable t = FastTiming();
        t.matchInterval = Millis{20};
        t.matchLeadIn = Millis{400};
        return t;
    }

    ScopedTiming timing{ThreadedTiming()};
    RecordingLogPane pane;
    TFlashWrRXCont controller;
    McuSettings mcu;      // the boot-mode set-up's copy of the MCU group
    FirmwareImage image;  // the firmware to write, in the window of the controller's MCU group
    BootProtocol protocol{controller, image};
    std::unique_ptr<ThreadedPeer> peer;
};

}  // namespace kx4::test
