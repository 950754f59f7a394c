#pragma once

#include "LinkParameters.h"

#include <QString>

#include <memory>
#include <optional>

namespace kx4 {

class AdapterTable;
struct MainWindowOptions;

// The device server's TCP port when `--device` names none (the field default).
inline constexpr int kDeviceOptionDefaultPort = 10777;
// The network dialog's port box goes up to this.
inline constexpr int kDeviceOptionMaxPort = 64000;

struct DeviceOption {
    tagTCPIPPara target;
    bool loopback = false;   // 127.0.0.0/8: the simulated device on this PC
    bool portGiven = false;  // ADDR:PORT, not ADDR alone
};

// `--device ADDR[:PORT]`: four dotted decimal octets, then an optional port
// 1..64000. Nothing, with the reason in `error`, when the text is not that.
std::optional<DeviceOption> ParseDeviceOption(const QString& text, QString& error);

// Starts the window from the device server: the link target, a given port that
// stands against the start-up presets and, for a loopback address, the PC's
// adapters with the loopback adapter first (kept alive in `adapters`).
void ApplyDeviceOption(const DeviceOption& device, MainWindowOptions& options, std::unique_ptr<AdapterTable>& adapters);

}  // namespace kx4
