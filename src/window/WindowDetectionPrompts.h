#pragma once

#include "AdapterTable.h"
#include "DetectionPrompts.h"
#include "SiteSurvey.h"

#include <memory>

class QWidget;

namespace kx4 {

class NetworkPanelOpener;

// The start-up check's dialogs in the window: the network settings dialog
// `TSetIPAddr1Dlg` over the PC's adapters and the busy notices `TGuage1Dlg`.
class WindowDetectionPrompts final : public DetectionPrompts {
public:
    // keepLinkPort: the port of the link target the operator gave stands against the
    // start-up presets.
    WindowDetectionPrompts(QWidget& window, const AdapterTable& adapters, NetworkPanelOpener& panelOpener,
                           bool keepLinkPort = false)
        : window_(window), adapters_(adapters), panelOpener_(panelOpener), keepLinkPort_(keepLinkPort)
    {
    }

    // The network dialog's search for device servers (the session's, once it exists).
    void SetDeviceServerFinder(DeviceServerFinder finder) { finder_ = std::move(finder); }

    std::unique_ptr<NetworkSettingsForm> CreateNetworkSettingsForm(const tagTCPIPPara& current, bool rewrite) override;
    std::unique_ptr<BusyNotice> CreateBusyNotice(bool stayOnTop) override;
    // Cancelling the network settings ends the program.
    void RequestMainWindowClose() override;

private:
    QWidget& window_;
    const AdapterTable& adapters_;
    NetworkPanelOpener& panelOpener_;
    bool keepLinkPort_;
    DeviceServerFinder finder_;
};

}  // namespace kx4
