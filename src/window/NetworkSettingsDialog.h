#pragma once

#include "AdapterProposal.h"
#include "Settings.h"
#include "SiteSurvey.h"

#include <QColor>
#include <QDialog>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QSpinBox;

namespace Ui {
class NetworkSettingsDialog;
}

namespace kx4 {

class NetworkPanelOpener;
class RadioGroup;

// `TSetIPAddr1Dlg`, "ＰＣ側のＴＣＰ／ＩＰの設定": asked at every start for the device
// server's address and TCP port. It lists the PC's IPv4 adapters, proposes the
// target from the adapter on the target's network and locks the octets that
// network fixes; "再書込み設定..." sets the re-write mode the dialog gives back (Rewrite).
class NetworkSettingsDialog final : public QDialog {
    Q_OBJECT

public:
    // rewrite: the re-write mode the dialog starts from.
    NetworkSettingsDialog(const tagTCPIPPara& current, std::vector<AdapterAddress> adapters, bool rewrite,
                          NetworkPanelOpener& opener, QWidget* parent = nullptr);
    ~NetworkSettingsDialog() override;

    // The start-up check's presets before the dialog is shown: client mode locked,
    // port 10777, and the factory default's last octet and port when the first octet
    // names one of them.
    void ApplyStartupPresets();

    // Setting the mode's item index re-applies RGIPModeClick, as a click on the item would.
    void SetIpModeIndex(int itemIndex);
    void SetIpModeEnabled(bool enabled);  // RGIPMode
    void SetClientPort(int port);         // Ed_CPortNum
    int ClientPort() const;
    // Ed_CIP1 .. Ed_CIP4 by index 0..3, most significant first.
    int AddressOctet(int index) const;
    void SetAddressOctet(int index, int value);
    // Shows the dialog modally; true when the operator confirmed it ("接続").
    bool Execute();
    // The four values the operator confirmed.
    tagTCPIPPara Confirmed() const;
    // Re-write mode as the operator left it (the re-write settings), even when the
    // dialog was cancelled afterwards.
    bool Rewrite() const { return rewriteMode_ != 0; }

    // The port box keeps the port it was built with: presets (SetClientPort) leave it,
    // the operator may still change it.
    void KeepClientPort() { clientPortKept_ = true; }

    // "検索..." searches the selected adapter's network for device servers with this;
    // without one (or without an adapter that has a broadcast address) it is disabled.
    void SetDeviceServerFinder(DeviceServerFinder finder);

    // Grid row (1-based, 0 = none) of the adapter the octet boxes belong to.
    int SelectedRow() const { return selectedRow_; }

    // Event handlers, wired to their controls.
    void StringGrid1Click();
    void RGIPModeClick();
    void OKBtnClick();
    void BtNetworkClick();
    void MnBtErrClick();
    // Lists the device servers that answer on the selected adapter's broadcast
    // address; the one chosen becomes the target address.
    void BtSearchClick();

    static QString Caption();
    static QString RewriteCaption();
    // Fill of the selected adapter's grid row (aqua).
    static QColor SelectedRowColour() { return {0, 255, 255}; }

private:
    void SetUpGrid();
    void FillGrid();
    void ShowAddress(quint32 address);
    void LockOctetsOf(quint32 netmask);
    // StringGrid1DrawCell's colours: aqua fill for SelectedRow, black text.
    void RepaintGrid();
    void SelectGridRowQuietly();
    // The selected adapter's network as a search scope, if it has a broadcast address.
    std::optional<DiscoveryScope> SearchScope() const;
    void UpdateSearchButton();

    std::unique_ptr<Ui::NetworkSettingsDialog> ui_;
    RadioGroup* ipMode_ = nullptr;
    RadioGroup* rsSpeed_ = nullptr;
    std::array<QSpinBox*, 4> octetBoxes_{};

    tagTCPIPPara para_;
    std::vector<AdapterAddress> adapters_;  // AdapterList
    int selectedRow_ = 0;
    bool clientPortKept_ = false;
    int rewriteMode_;
    NetworkPanelOpener& opener_;
    DeviceServerFinder finder_;
};

}  // namespace kx4
