#pragma once

#include "BootProtocol.h"
#include "FakePeer.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"

#include <QHostAddress>
#include <QList>

#include <gtest/gtest.h>

namespace kx4::test {

// Records the speed switches and drops the link, as the device-server control does.
class FakeSpeedControl : public SerialSpeedControl {
public:
    explicit FakeSpeedControl(TFlashWrRXCont& controller) : controller_(controller) {}
    void SetLinkSpeed(int speedIndex) override
    {
        indices.append(speedIndex);
        controller_.DropLink();
        controller_.WaitLinkState(0);
    }
    QList<int> indices;

private:
    TFlashWrRXCont& controller_;
};

// A controller linked to a scripted in-thread peer, with shrunk time-outs.
class BootFixture : public ::testing::Test {
protected:
    explicit BootFixture(int cpuType = kCpuRX231) : controller(nullptr, &pane, SettingsFor(cpuType))
    {
        controller.SetSpeedControl(&speedControl);
    }

    void SetUp() override
    {
        ASSERT_TRUE(peer.Listen(QHostAddress(QStringLiteral("127.0.0.3"))));
        controller.LinkTarget.IPAddress = peer.Address();
        controller.LinkTarget.ClientPort = peer.Port();
        ASSERT_EQ(controller.OpenLink(), 1);
        ASSERT_TRUE(WaitUntil([&] { return peer.HasClient(); }));
    }

    static McuSettings SettingsFor(int cpuType)
    {
        McuSettings settings;
        settings.fCPUType = cpuType;
        return settings;
    }

    // Debug display on, so that lines that are not forced are recorded.
    void ShowDebugLines() { controller.fDispDebugInfo = 1; }

    ScopedTiming timing{FastTiming()};
    RecordingLogPane pane;
    TFlashWrRXCont controller;
    FakeSpeedControl speedControl{controller};
    FakePeer peer;
    BootProtocol protocol{controller};
};

}  // namespace kx4::test
