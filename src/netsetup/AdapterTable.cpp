#include "AdapterTable.h"

#include "DeviceAddress.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace kx4 {
namespace {

constexpr quint32 kLoopbackNetwork = 0x7F000000U;
constexpr quint32 kLoopbackNetmask = 0xFF000000U;

}  // namespace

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
            // IPv6 entries are skipped, so an adapter with only IPv6 addresses adds nothing.
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) {
                continue;
            }
            // A missing netmask reads as 0, which never matches a target.
            addresses.push_back({entry.ip().toIPv4Address(), entry.netmask().toIPv4Address()});
        }
    }
    return ArrangeAdapters(std::move(addresses), loopback_);
}

std::optional<std::vector<AdapterAddress>> ParseInjectedAdapters(const QString& text)
{
    std::vector<AdapterAddress> adapters;
    // Splitting empty text gives one empty entry, which fails the two-part check. An empty
    // variable is therefore refused, not read as an empty table.
    for (const QString& entry : text.split(QLatin1Char(','))) {
        const QStringList parts = entry.split(QLatin1Char('/'));
        if (parts.size() != 2) {
            return std::nullopt;
        }
        const std::optional<quint32> address = ParseIPv4(parts.at(0));
        const std::optional<quint32> netmask = ParseIPv4(parts.at(1));
        if (!address || !netmask || (*address & kLoopbackNetmask) != kLoopbackNetwork ||
            (*netmask & kLoopbackNetmask) != kLoopbackNetmask) {
            return std::nullopt;
        }
        adapters.push_back({*address, *netmask});
    }
    return adapters;
}

std::unique_ptr<AdapterTable> FrontEndAdapterTable(LoopbackEntry loopback)
{
    // Only the system table applies the loopback placement; an injected table is used exactly as
    // parsed.
    if (!qEnvironmentVariableIsSet(kInjectedAdaptersVariable)) {
        return std::make_unique<QtAdapterTable>(loopback);
    }
    auto injected = ParseInjectedAdapters(qEnvironmentVariable(kInjectedAdaptersVariable));
    if (!injected) {
        // Malformed injected text gives null, never a fallback to the system's table.
        return nullptr;
    }
    return std::make_unique<FixedAdapterTable>(std::move(*injected));
}

}  // namespace kx4
