#pragma once

#include "LinkParameters.h"

#include <QString>

#include <optional>

namespace kx4 {

// The device server's TCP port when `--device` names none (the field default).
inline constexpr int kDeviceOptionDefaultPort = 10777;
// The network dialog's port box goes up to this.
inline constexpr int kDeviceOptionMaxPort = 64000;

struct DeviceOption {
    tagTCPIPPara target;
    bool loopback = false;  // 127.0.0.0/8: the simulated device on this PC
};

// `--device ADDR[:PORT]`: four dotted decimal octets, then an optional port
// 1..64000. Nothing, with the reason in `error`, when the text is not that.
std::optional<DeviceOption> ParseDeviceOption(const QString& text, QString& error);

}  // namespace kx4
