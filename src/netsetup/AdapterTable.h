#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace kx4 {

// One IPv4 address of a PC network adapter with its netmask. Both are in host
// byte order: the most significant byte is the first octet of the dotted text.
struct AdapterAddress {
    quint32 address = 0;
    quint32 netmask = 0;

    friend bool operator==(const AdapterAddress&, const AdapterAddress&) = default;
};

// The loopback adapter as the network dialog lists it when a simulated device
// server listens on a loopback address.
inline constexpr AdapterAddress kLoopbackAdapter{0x7F000001U, 0xFF000000U};  // 127.0.0.1/255.0.0.0

// The PC's IPv4 adapter address table: read once when the network dialog opens, and
// by discovery for the broadcast address of every adapter.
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

// A table given up front instead of the system's (tests, and the command line's
// injected table below).
class FixedAdapterTable final : public AdapterTable {
public:
    explicit FixedAdapterTable(std::vector<AdapterAddress> adapters) : adapters_(std::move(adapters)) {}
    std::vector<AdapterAddress> IPv4Adapters() const override { return adapters_; }

private:
    std::vector<AdapterAddress> adapters_;
};

// The environment variable that replaces the system's adapter table of the command
// line and the window, so that tests exercise "every adapter's broadcast" on loopback only:
// "ADDR/NETMASK[,ADDR/NETMASK...]", every address inside 127.0.0.0/8.
inline constexpr char kInjectedAdaptersVariable[] = "KX4_TEST_ADAPTERS";

// The entries of such a list; none when the text is malformed or names an address
// outside 127.0.0.0/8 (a test must never reach another network by mistake).
std::optional<std::vector<AdapterAddress>> ParseInjectedAdapters(const QString& text);

// The adapter table a front end lists: the injected one when KX4_TEST_ADAPTERS is set
// (taken as it is), otherwise the system's with the loopback adapter placed as asked.
// Null when the variable is set but malformed: the front end says so and stops.
std::unique_ptr<AdapterTable> FrontEndAdapterTable(LoopbackEntry loopback = LoopbackEntry::None);

}  // namespace kx4
