#pragma once

#include "LinkParameters.h"

#include <QString>

#include <memory>
#include <optional>

namespace kx4 {

class AdapterTable;
struct MainWindowOptions;

struct DeviceOption {
    tagTCPIPPara target;
    bool loopback = false;   // 127.0.0.0/8: the simulated device on this PC
    bool portGiven = false;  // ADDR:PORT, not ADDR alone
};

// `--device ADDR[:PORT]`: four dotted decimal octets, then an optional port
// 1..kWindowMaxPort (10777 when none is given). Nothing, with the reason in `error`, when the text is not that.
std::optional<DeviceOption> ParseDeviceOption(const QString& text, QString& error);

// Starts the window from the device server: the link target, a given port that
// stands against the start-up presets and, for a loopback address, the PC's
// adapters with the loopback adapter first (kept alive in `adapters`; the list of
// KX4_TEST_ADAPTERS instead when that is set, null when it is malformed).
void ApplyDeviceOption(const DeviceOption& device, MainWindowOptions& options, std::unique_ptr<AdapterTable>& adapters);

}  // namespace kx4
