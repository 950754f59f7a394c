#pragma once

#include "LinkParameters.h"

#include <QString>

#include <memory>

namespace kx4 {

// The PC network settings dialog (`TSetIPAddr1Dlg`) as the start-up check drives it:
// its controls can be preset and read before it is shown. The window implements it
// with the real dialog, the command line with its host and port options.
class NetworkSettingsForm {
public:
    virtual ~NetworkSettingsForm() = default;

    virtual void SetIpModeIndex(int itemIndex) = 0;   // RGIPMode item index
    virtual void SetIpModeEnabled(bool enabled) = 0;  // RGIPMode
    virtual void SetClientPort(int port) = 0;         // Ed_CPortNum
    virtual int ClientPort() const = 0;
    // Ed_CIP1 .. Ed_CIP4 by index 0..3, most significant first.
    virtual int AddressOctet(int index) const = 0;
    virtual void SetAddressOctet(int index, int value) = 0;

    // Shows the dialog modally; true when the operator confirmed it ("接続").
    virtual bool Execute() = 0;
    // The four values the operator confirmed.
    virtual tagTCPIPPara Confirmed() const = 0;
    // Re-write mode as the operator left it (the dialog's re-write settings).
    virtual bool Rewrite() const = 0;
};

// A non-modal busy notice (`TGuage1Dlg` with only its caption and label visible).
// Destroying it hides, closes and frees it.
class BusyNotice {
public:
    virtual ~BusyNotice() = default;
    // Shows it and brings it to the foreground.
    virtual void Show(const QString& caption, const QString& label) = 0;
};

// What the start-up check needs of the operator's surface beyond the error box and
// the status bar (OperatorPrompts).
class DetectionPrompts {
public:
    virtual ~DetectionPrompts() = default;

    // Builds the settings dialog around the current link parameters and re-write
    // mode; not shown yet.
    virtual std::unique_ptr<NetworkSettingsForm> CreateNetworkSettingsForm(const tagTCPIPPara& current,
                                                                           bool rewrite) = 0;
    // Creates a hidden busy notice; the search's own stays on top.
    virtual std::unique_ptr<BusyNotice> CreateBusyNotice(bool stayOnTop) = 0;
    // The operator cancelled the settings: the main window closes and the program ends.
    virtual void RequestMainWindowClose() = 0;
    // The speed search tries its `number`th speed (1-based) of `count`, `bitRate` bit/s;
    // then it has ended. Front ends that show the search's progress take them.
    virtual void SpeedSearchTry(int number, int count, int bitRate)
    {
        static_cast<void>(number);
        static_cast<void>(count);
        static_cast<void>(bitRate);
    }
    virtual void SpeedSearchEnded() {}
};

}  // namespace kx4
