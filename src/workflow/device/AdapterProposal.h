#pragma once

#include "AdapterTable.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace kx4 {

// Octet k (0 = most significant) of an address or netmask in host byte order.
int OctetOf(quint32 value, int k);

// Which of the PC's adapters the network dialog proposes for a device server and
// which address it shows in the octet boxes.
struct AdapterProposal {
    int row = 0;                     // 1-based index into the adapter list; 0 = none
    std::optional<quint32> address;  // nothing: the octet boxes keep what they hold

    friend bool operator==(const AdapterProposal&, const AdapterProposal&) = default;
};

// An adapter is on the target's network when every one of the first three octets
// its netmask fixes (255) equals the target's. The last octet is never compared;
// an adapter without a netmask never matches.
bool IsOnTargetNetwork(const AdapterAddress& adapter, quint32 target);

// The last adapter on the target's network, showing the target's address. When
// none is on it, the first adapter with its own address; without any adapter,
// the target (if there is one) and no adapter.
AdapterProposal ProposeAdapter(const std::vector<AdapterAddress>& adapters, const std::optional<quint32>& target);

}  // namespace kx4
