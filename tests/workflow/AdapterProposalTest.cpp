// Which PC adapter the network dialog proposes for the device server's address.
#include "AdapterProposal.h"
#include "DeviceAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kx4::test {
namespace {

// Calls value() on the parse result, so every text passed in must be a well-formed dotted address,
// as all the table's texts are.
quint32 Ip(const char* text)
{
    return ParseIPv4(QString::fromLatin1(text)).value();
}

AdapterAddress Adapter(const char* address, const char* netmask)
{
    return {Ip(address), Ip(netmask)};
}

TEST(AdapterProposal, TableOfCases)
{
    const AdapterAddress office = Adapter("192.168.1.20", "255.255.255.0");
    const AdapterAddress lab = Adapter("10.1.2.3", "255.255.0.0");
    const AdapterAddress lab2 = Adapter("10.1.9.9", "255.255.0.0");
    const AdapterAddress loopback = Adapter("127.0.0.1", "255.0.0.0");
    const AdapterAddress noNetmask = Adapter("10.1.2.4", "0.0.0.0");
    const AdapterAddress oddMask = Adapter("10.7.2.4", "255.0.255.0");  // only octets fixed by 255 count
    struct Case {
        const char* name;
        std::vector<AdapterAddress> adapters;
        const char* target;  // nullptr: no readable target address
        int row;
        const char* shown;  // nullptr: the octet boxes keep what they hold
    };
    const Case cases[] = {
        {"the adapter on the target's network", {office, lab}, "10.1.77.5", 2, "10.1.77.5"},
        {"the last of two on the network", {lab, office, lab2}, "10.1.0.1", 3, "10.1.0.1"},
        {"the last octet is never compared",
         {Adapter("192.168.1.20", "255.255.255.255")},
         "192.168.1.99",
         1,
         "192.168.1.99"},
        {"loopback for a simulated device", {office, loopback}, "127.0.0.12", 2, "127.0.0.12"},
        {"none on the network: the first adapter's own address", {office, lab}, "172.16.0.1", 1, "192.168.1.20"},
        {"an adapter without a netmask never matches", {office, noNetmask}, "10.1.2.99", 1, "192.168.1.20"},
        {"unfixed octets are not compared", {office, oddMask}, "10.99.2.1", 2, "10.99.2.1"},
        {"no target: the first adapter", {lab, office}, nullptr, 1, "10.1.2.3"},
        {"no adapter: the target stays", {}, "10.1.2.3", 0, "10.1.2.3"},
        {"no adapter and no target", {}, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null target text becomes std::nullopt, the case with no readable address.
        const std::optional<quint32> target = c.target ? std::optional<quint32>(Ip(c.target)) : std::nullopt;
        const AdapterProposal proposal = ProposeAdapter(c.adapters, target);
        EXPECT_EQ(proposal.row, c.row);
        EXPECT_EQ(proposal.address, c.shown ? std::optional<quint32>(Ip(c.shown)) : std::nullopt);
    }
}

}  // namespace
}  // namespace kx4::test
