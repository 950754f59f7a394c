#pragma once

#include "DetectionPrompts.h"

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

private:
    tagTCPIPPara target_;
};

}  // namespace kx4
