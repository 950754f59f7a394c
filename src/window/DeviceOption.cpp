/*
 * Turns the --device text into a link target and applies it to the main window's options.
 * ParseDeviceOption checks the address and optional port and notes a loopback address, which
 * ApplyDeviceOption uses to swap in an adapter table with the loopback adapter first.
 */
#include "DeviceOption.h"

#include "AdapterTable.h"
#include "DeviceAddress.h"
#include "MainWindow.h"

#include <QStringList>

namespace kx4 {

std::optional<DeviceOption> ParseDeviceOption(const QString& text, QString& error)
{
    const QStringList addressAndPort = text.split(QLatin1Char(':'));
    if (addressAndPort.size() > 2) {
        error = QStringLiteral("--device takes ADDR or ADDR:PORT");
        return std::nullopt;
    }
    const std::optional<quint32> address = ParseIPv4(addressAndPort.first(), LeadingZeros::Allowed);
    if (!address) {
        error = QStringLiteral("--device: the address must be four dotted decimal octets");
        return std::nullopt;
    }
    std::optional<int> port = kDefaultClientPort;
    if (addressAndPort.size() == 2) {
        port = DecimalInRange(addressAndPort.at(1), 1, kWindowMaxPort);
        if (!port) {
            error = QStringLiteral("--device: the port must be a number from 1 to %1").arg(kWindowMaxPort);
            return std::nullopt;
        }
    }
    DeviceOption option;
    option.target.IPAddress = IPv4Text(*address);
    option.target.ClientPort = *port;
    option.portGiven = addressAndPort.size() == 2;
    option.loopback = (*address >> 24U) == 127U;
    return option;
}

void ApplyDeviceOption(const DeviceOption& device, MainWindowOptions& options, std::unique_ptr<AdapterTable>& adapters)
{
    options.linkTarget = device.target;
    options.keepLinkPort = device.portGiven;
    if (device.loopback) {
        // Null when KX4_TEST_ADAPTERS is malformed: the caller says so.
        adapters = FrontEndAdapterTable(LoopbackEntry::First);
        // options keeps only a raw pointer, so the table held in adapters must outlive the
        // window's use of it; other addresses leave both untouched.
        options.adapters = adapters.get();
    }
}

}  // namespace kx4
