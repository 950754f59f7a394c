#include "DeviceOption.h"

#include "AdapterTable.h"
#include "MainWindow.h"

#include <QStringList>

namespace kx4 {
namespace {

// A decimal number of 1..digits digits, or -1.
int Decimal(const QString& text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits) {
        return -1;
    }
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return -1;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

}  // namespace

std::optional<DeviceOption> ParseDeviceOption(const QString& text, QString& error)
{
    const QStringList addressAndPort = text.split(QLatin1Char(':'));
    if (addressAndPort.size() > 2) {
        error = QStringLiteral("--device takes ADDR or ADDR:PORT");
        return std::nullopt;
    }
    const QStringList octets = addressAndPort.first().split(QLatin1Char('.'));
    if (octets.size() != 4) {
        error = QStringLiteral("--device: the address must be four dotted decimal octets");
        return std::nullopt;
    }
    QStringList normalised;
    for (const QString& octet : octets) {
        const int value = Decimal(octet, 3);
        if (value < 0 || value > 255) {
            error = QStringLiteral("--device: the address must be four dotted decimal octets");
            return std::nullopt;
        }
        normalised.append(QString::number(value));
    }
    int port = kDeviceOptionDefaultPort;
    if (addressAndPort.size() == 2) {
        port = Decimal(addressAndPort.at(1), 5);
        if (port < 1 || port > kDeviceOptionMaxPort) {
            error = QStringLiteral("--device: the port must be a number from 1 to %1").arg(kDeviceOptionMaxPort);
            return std::nullopt;
        }
    }
    DeviceOption option;
    option.target.IPAddress = normalised.join(QLatin1Char('.'));
    option.target.ClientPort = port;
    option.portGiven = addressAndPort.size() == 2;
    option.loopback = normalised.first() == QStringLiteral("127");
    return option;
}

void ApplyDeviceOption(const DeviceOption& device, MainWindowOptions& options, std::unique_ptr<AdapterTable>& adapters)
{
    options.linkTarget = device.target;
    options.keepLinkPort = device.portGiven;
    if (device.loopback) {
        adapters = std::make_unique<QtAdapterTable>(LoopbackEntry::First);
        options.adapters = adapters.get();
    }
}

}  // namespace kx4
