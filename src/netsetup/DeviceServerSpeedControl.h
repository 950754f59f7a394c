#pragma once

#include "TFlashWrRXCont.h"

#include <QString>

namespace kx4 {

// Switches the device server's serial speed for the controller: the composition
// root hands it to the controller with SetSpeedControl.
class DeviceServerSpeedControl final : public SerialSpeedControl {
public:
    explicit DeviceServerSpeedControl(TFlashWrRXCont& controller) : c_(controller) {}

    // Drops the TCP link, then reconfigures the device server at LinkTarget's
    // address; the link stays closed until the caller's next OpenLink.
    void SetLinkSpeed(int speedIndex) override;

    // One UDP exchange: query the setup record, write it back with the speed code of
    // `speedIndex`. 1 when the device server answered the query.
    int ConfigureSerialSpeed(int speedIndex, const QString& address);

private:
    TFlashWrRXCont& c_;
};

}  // namespace kx4
