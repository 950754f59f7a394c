#include "WindowDetectionPrompts.h"

#include "BusyDialog.h"
#include "NetworkSettingsDialog.h"
#include "ToolSession.h"

#include <QWidget>

namespace kx4 {

std::unique_ptr<NetworkSettingsForm> WindowDetectionPrompts::CreateNetworkSettingsForm(const tagTCPIPPara& current)
{
    auto dialog = std::make_unique<NetworkSettingsDialog>(current, adapters_.IPv4Adapters(),
                                                          session_->Reader().RewriteMode, panelOpener_, &window_);
    if (keepLinkPort_) {
        dialog->KeepClientPort();
    }
    return dialog;
}

std::unique_ptr<BusyNotice> WindowDetectionPrompts::CreateBusyNotice(bool stayOnTop)
{
    return std::make_unique<BusyDialog>(stayOnTop, &window_);
}

void WindowDetectionPrompts::RequestMainWindowClose()
{
    window_.close();
}

}  // namespace kx4
