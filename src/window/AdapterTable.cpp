#include "AdapterTable.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

#include <algorithm>
#include <utility>

namespace kx4 {

std::vector<AdapterAddress> ArrangeAdapters(std::vector<AdapterAddress> systemAddresses, LoopbackEntry loopback)
{
    std::erase_if(systemAddresses,
                  [](const AdapterAddress& entry) { return entry.address == kLoopbackAdapter.address; });
    switch (loopback) {
        case LoopbackEntry::First:
            systemAddresses.insert(systemAddresses.begin(), kLoopbackAdapter);
            break;
        case LoopbackEntry::Last:
            systemAddresses.push_back(kLoopbackAdapter);
            break;
        case LoopbackEntry::None:
            break;
    }
    return systemAddresses;
}

std::vector<AdapterAddress> QtAdapterTable::IPv4Adapters() const
{
    std::vector<AdapterAddress> addresses;
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : adapter.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) {
                continue;
            }
            // A missing netmask reads as 0, which never matches a target.
            addresses.push_back({entry.ip().toIPv4Address(), entry.netmask().toIPv4Address()});
        }
    }
    return ArrangeAdapters(std::move(addresses), loopback_);
}

}  // namespace kx4
