#pragma once

#include "DeviceServerSpeedControl.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"

#include <kx4sim/SimulatedDevice.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kx4::test {

// A simulated reader/writer on 127.0.0.2 with ports of its own, and the tool's
// controller wired to it the way the composition root wires them.
class SimLink {
public:
    static kx4sim::DeviceConfig Config(int rwBaud, int serverBaud)
    {
        kx4sim::DeviceConfig config;
        config.address = QHostAddress(QStringLiteral("127.0.0.2"));
        config.tcpPort = 0;
        config.udpPort = 0;
        config.rwBaud = rwBaud;
        config.serverBaud = serverBaud;
        return config;
    }

    // Starts the device; false when it cannot bind.
    bool Start(const kx4sim::DeviceConfig& config, OperatorPrompts* prompts)
    {
        device = std::make_unique<kx4sim::SimulatedDevice>(config);
        if (!device->start()) {
            return false;
        }
        controller = std::make_unique<TFlashWrRXCont>(nullptr, &pane, ControllerServices{.prompts = prompts});
        speedControl = std::make_unique<DeviceServerSpeedControl>(&pane, device->udpPort(), controller->Ticks());
        controller->SetSpeedControl(speedControl.get());
        return true;
    }

    tagTCPIPPara Target() const
    {
        tagTCPIPPara target;
        target.ClientPort = device->tcpPort();
        target.IPAddress = device->config().address.toString();
        return target;
    }

    // Connects straight away, for tests that start at the reader/writer's own speed.
    bool Connect()
    {
        controller->SetLinkTarget(Target());
        return controller->OpenLink() == 1;
    }

    RecordingLogPane pane;  // its onLine lets a test change the device at a chosen moment
    std::unique_ptr<kx4sim::SimulatedDevice> device;
    std::unique_ptr<DeviceServerSpeedControl> speedControl;
    std::unique_ptr<TFlashWrRXCont> controller;  // destroyed first
};

}  // namespace kx4::test
