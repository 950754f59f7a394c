#pragma once

#include "DetectionPrompts.h"

#include <functional>

namespace kx4 {

// The start-up check without a dialog: the device server's address and port are
// known up front (command line, benchmarks). Whatever the presets, the confirmed
// values are that target with the PC as TCP client; busy notices show nothing.
class FixedTargetPrompts final : public DetectionPrompts {
public:
    FixedTargetPrompts(QString address, int port);
    std::unique_ptr<NetworkSettingsForm> CreateNetworkSettingsForm(const tagTCPIPPara& current, bool rewrite) override;
    std::unique_ptr<BusyNotice> CreateBusyNotice(bool stayOnTop) override;
    void RequestMainWindowClose() override {}

    // The speed search's progress goes to these (a terminal's status line); unset: nowhere.
    std::function<void(int number, int count, int bitRate)> onSpeedTry;
    std::function<void()> onSearchEnded;
    void SpeedSearchTry(int number, int count, int bitRate) override
    {
        if (onSpeedTry) {
            onSpeedTry(number, count, bitRate);
        }
    }
    void SpeedSearchEnded() override
    {
        if (onSearchEnded) {
            onSearchEnded();
        }
    }

private:
    tagTCPIPPara target_;
};

}  // namespace kx4
