/*
 * Maps the Mcu enum to names and back, matching case-insensitively, and yields the device MAC: the
 * configured six bytes, or else a fixed prefix plus the IPv4 address's low three bytes.
 */
#include <kx4sim/DeviceConfig.h>

namespace kx4sim {

QString mcuName(Mcu mcu)
{
    switch (mcu) {
    case Mcu::RX231: return QStringLiteral("RX231");
    case Mcu::RX630: return QStringLiteral("RX630");
    case Mcu::RX63T: return QStringLiteral("RX63T");
    }
    return {};
}

bool parseMcuName(const QString &text, Mcu *out)
{
    for (Mcu mcu : {Mcu::RX231, Mcu::RX630, Mcu::RX63T}) {
        if (text.compare(mcuName(mcu), Qt::CaseInsensitive) == 0) {
            *out = mcu;
            return true;
        }
    }
    // When nothing matches, *out is left unchanged.
    return false;
}

QByteArray deviceMac(const DeviceConfig &config)
{
    if (config.mac.size() == 6)
        return config.mac;
    // Lantronix's OUI; the host part keeps simulators on 127.0.0.2, 127.0.0.3 ... apart.
    const quint32 ip = config.address.toIPv4Address();
    QByteArray mac("\x00\x20\x4A", 3);
    for (int shift : {16, 8, 0})
        mac.append(static_cast<char>((ip >> shift) & 0xFF));
    return mac;
}

}  // namespace kx4sim
