/*
 * Supplies detection prompts that answer with one fixed device-server target instead of a dialog.
 * The form reports that target's port and address octets, confirms at once and ignores every
 * preset applied to it. Busy notices show nothing.
 */
#include "FixedTargetPrompts.h"

#include <QStringList>

#include <array>

namespace kx4 {
namespace {

class TargetForm final : public NetworkSettingsForm {
public:
    // The dotted address is split into at most four octets. Missing parts stay 0, and a
    // non-numeric part also gives 0 through toInt.
    TargetForm(tagTCPIPPara target, bool rewrite) : target_(std::move(target)), rewrite_(rewrite)
    {
        const QStringList octets = target_.IPAddress.split('.');
        for (int i = 0; i < 4 && i < octets.size(); ++i) {
            octets_[static_cast<std::size_t>(i)] = octets[i].toInt();
        }
    }
    void SetIpModeIndex(int) override {}
    void SetIpModeEnabled(bool) override {}
    void SetClientPort(int) override {}
    int ClientPort() const override { return target_.ClientPort; }
    // at() throws std::out_of_range for an index outside 0 to 3.
    int AddressOctet(int index) const override { return octets_.at(static_cast<std::size_t>(index)); }
    void SetAddressOctet(int, int) override {}
    bool Execute() override { return true; }
    tagTCPIPPara Confirmed() const override { return target_; }
    bool Rewrite() const override { return rewrite_; }

private:
    tagTCPIPPara target_;
    bool rewrite_;
    std::array<int, 4> octets_{};
};

class NoBusyNotice final : public BusyNotice {
public:
    void Show(const QString&, const QString&) override {}
};

}  // namespace

FixedTargetPrompts::FixedTargetPrompts(QString address, int port)
{
    // Every form confirms IPMode 0 with this port and address. The current values passed to
    // CreateNetworkSettingsForm are ignored.
    target_.IPMode = 0;
    target_.ClientPort = port;
    target_.IPAddress = std::move(address);
}

std::unique_ptr<NetworkSettingsForm> FixedTargetPrompts::CreateNetworkSettingsForm(const tagTCPIPPara&, bool rewrite)
{
    // Re-write mode stays as the command's options left it.
    return std::make_unique<TargetForm>(target_, rewrite);
}

std::unique_ptr<BusyNotice> FixedTargetPrompts::CreateBusyNotice(bool)
{
    return std::make_unique<NoBusyNotice>();
}

}  // namespace kx4
