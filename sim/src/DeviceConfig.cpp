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
    return false;
}

}  // namespace kx4sim
