/*
 * Proposes an adapter by testing each one against the target's network, comparing only the octets
 * its netmask sets to 255. The last adapter that matches wins and keeps the target's address; when
 * none matches, the first adapter is proposed with its own address.
 */
#include "AdapterProposal.h"

namespace kx4 {
namespace {

constexpr int kFixedOctet = 255;
constexpr int kComparedOctets = 3;  // the last octet names the host, never the network

}  // namespace

int OctetOf(quint32 value, int k)
{
    return static_cast<int>((value >> (24 - 8 * k)) & 0xFFU);
}

bool IsOnTargetNetwork(const AdapterAddress& adapter, quint32 target)
{
    if (adapter.netmask == 0) {
        return false;
    }
    for (int k = 0; k < kComparedOctets; ++k) {
        if (OctetOf(adapter.netmask, k) == kFixedOctet && OctetOf(adapter.address, k) != OctetOf(target, k)) {
            return false;
        }
    }
    return true;
}

AdapterProposal ProposeAdapter(const std::vector<AdapterAddress>& adapters, const std::optional<quint32>& target)
{
    AdapterProposal proposal{0, target};
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (target && IsOnTargetNetwork(adapters[i], *target)) {
            // There is no break, so a later match replaces an earlier one.
            proposal.row = static_cast<int>(i) + 1;
        }
    }
    if (proposal.row == 0 && !adapters.empty()) {
        proposal = {1, adapters.front().address};
    }
    return proposal;
}

}  // namespace kx4
