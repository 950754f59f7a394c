#pragma once

#include "DeviceAddress.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <vector>

namespace kx4 {

// Where device-information queries go and which senders' answers count. IPv4
// addresses are in host byte order: the first octet is the most significant byte.
struct DiscoveryScope {
    std::vector<quint32> destinations;
    quint32 firstSender = 0;
    quint32 lastSender = 0xFFFFFFFFU;

    bool Accepts(quint32 sender) const { return sender >= firstSender && sender <= lastSender; }
    friend bool operator==(const DiscoveryScope&, const DiscoveryScope&) = default;
};

// A range asks every address in it, one datagram each: at most a /22.
inline constexpr int kWidestRangePrefix = 22;

enum class RangeError {
    None,
    Malformed,
    TooLarge,
    NotQueryable,  // holds 0.0.0.0, a multicast address or the limited broadcast 255.255.255.255
};

// An address a device-information query may go to: not 0.0.0.0, not a multicast
// address (224.0.0.0/4) and not the limited broadcast 255.255.255.255.
bool IsQueryableAddress(quint32 address);

struct RangeParse {
    RangeError error = RangeError::None;
    DiscoveryScope scope;  // valid when error is None
};

// "A.B.C.D-E" (the last octet from D to E) or "A.B.C.D/NN" (the network's hosts:
// without the network and broadcast addresses where the prefix leaves more than two).
// Octets are decimal without leading zeros.
RangeParse ParseAddressRange(const QString& text);

// One directed broadcast address given as it is: answers may come from anyone.
DiscoveryScope BroadcastScope(quint32 broadcast);

// The directed broadcast address of an adapter's network; none when the adapter has
// no usable one (no netmask, a netmask that is not a prefix, a /31 or /32, no address).
std::optional<quint32> DirectedBroadcast(quint32 address, quint32 netmask);
// The adapter's broadcast address, answered by the hosts of its network.
std::optional<DiscoveryScope> AdapterScope(quint32 address, quint32 netmask);

// One scope per distinct adapter network of an adapter list (any list of entries with
// `address` and `netmask` in host byte order, such as the PC's adapter table).
template <typename AdapterList>
std::vector<DiscoveryScope> AdapterScopes(const AdapterList& adapters)
{
    std::vector<DiscoveryScope> scopes;
    for (const auto& adapter : adapters) {
        std::optional<DiscoveryScope> scope = AdapterScope(adapter.address, adapter.netmask);
        if (scope && std::find(scopes.begin(), scopes.end(), *scope) == scopes.end()) {
            scopes.push_back(std::move(*scope));
        }
    }
    return scopes;
}

}  // namespace kx4
