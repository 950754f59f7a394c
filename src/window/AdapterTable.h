#pragma once

#include "AdapterProposal.h"

#include <QtGlobal>

#include <vector>

namespace kx4 {

// The loopback adapter as the network dialog lists it when a simulated device
// server listens on a loopback address.
inline constexpr AdapterAddress kLoopbackAdapter{0x7F000001U, 0xFF000000U};  // 127.0.0.1/255.0.0.0

// The PC's IPv4 adapter address table, read once when the network dialog opens.
class AdapterTable {
public:
    virtual ~AdapterTable() = default;
    virtual std::vector<AdapterAddress> IPv4Adapters() const = 0;
};

// Where the loopback adapter goes in the list; 127.0.0.1 itself is never listed
// from the system's table.
enum class LoopbackEntry { None, First, Last };

// Drops every 127.0.0.1 entry from the system's addresses (order kept) and adds
// the loopback adapter at the place asked for.
std::vector<AdapterAddress> ArrangeAdapters(std::vector<AdapterAddress> systemAddresses, LoopbackEntry loopback);

// The real table: QNetworkInterface::allInterfaces(), every IPv4 address entry
// with its netmask, in the order Qt returns them. An unreadable table gives an
// empty list.
class QtAdapterTable final : public AdapterTable {
public:
    explicit QtAdapterTable(LoopbackEntry loopback = LoopbackEntry::None) : loopback_(loopback) {}
    std::vector<AdapterAddress> IPv4Adapters() const override;

private:
    LoopbackEntry loopback_;
};

}  // namespace kx4
