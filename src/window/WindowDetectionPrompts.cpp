/*
 * Builds the start-up check's dialogs with the main window as parent: the network settings dialog
 * gets the table's IPv4 adapters and the panel opener. It also gets whatever device-server finder
 * is held when it is created, and keeps the client port when asked. A close request closes the
 * window itself.
 */
#include "WindowDetectionPrompts.h"

#include "BusyDialog.h"
#include "NetworkSettingsDialog.h"

#include <QWidget>

namespace kx4 {

std::unique_ptr<NetworkSettingsForm> WindowDetectionPrompts::CreateNetworkSettingsForm(const tagTCPIPPara& current,
                                                                                       bool rewrite)
{
    auto dialog =
        std::make_unique<NetworkSettingsDialog>(current, adapters_.IPv4Adapters(), rewrite, panelOpener_, &window_);
    if (keepLinkPort_) {
        dialog->KeepClientPort();
    }
    dialog->SetDeviceServerFinder(finder_);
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
