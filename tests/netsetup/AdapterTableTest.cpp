#include "AdapterTable.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace kx4 {
namespace {

// Address and netmask as host-order 32-bit values parsed by QHostAddress.
AdapterAddress Adapter(const char* address, const char* netmask)
{
    return {QHostAddress(QString::fromLatin1(address)).toIPv4Address(),
            QHostAddress(QString::fromLatin1(netmask)).toIPv4Address()};
}

const AdapterAddress kFirstLan = Adapter("192.0.2.10", "255.255.255.0");
const AdapterAddress kSecondLan = Adapter("198.51.100.5", "255.255.0.0");
const AdapterAddress kLoopback = Adapter("127.0.0.1", "255.0.0.0");
const AdapterAddress kOtherLoopback = Adapter("127.0.0.2", "255.0.0.0");

TEST(AdapterTableTest, LoopbackAdapterIs127001WithClassANetmask)
{
    EXPECT_EQ(kLoopbackAdapter, kLoopback);
}

struct ArrangeCase {
    const char* name;
    std::vector<AdapterAddress> system;
    LoopbackEntry loopback;
    std::vector<AdapterAddress> listed;
};

void PrintTo(const ArrangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ArrangeAdaptersTest : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(ArrangeAdaptersTest, Drops127001KeepsOrderAndPlacesLoopback)
{
    const ArrangeCase& c = GetParam();
    EXPECT_EQ(ArrangeAdapters(c.system, c.loopback), c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrangeAdaptersTest,
    ::testing::Values(ArrangeCase{"SystemOrderWithout127001",
                                  {kSecondLan, kLoopback, kFirstLan, kOtherLoopback},
                                  LoopbackEntry::None,
                                  {kSecondLan, kFirstLan, kOtherLoopback}},
                      ArrangeCase{"LoopbackFirst",
                                  {kSecondLan, kLoopback, kFirstLan},
                                  LoopbackEntry::First,
                                  {kLoopback, kSecondLan, kFirstLan}},
                      ArrangeCase{"LoopbackLast",
                                  {kLoopback, kSecondLan, kFirstLan},
                                  LoopbackEntry::Last,
                                  {kSecondLan, kFirstLan, kLoopback}},
                      ArrangeCase{"EmptyTable", {}, LoopbackEntry::None, {}},
                      ArrangeCase{"OnlyLoopbackAsked", {kLoopback}, LoopbackEntry::First, {kLoopback}}),
    [](const ::testing::TestParamInfo<ArrangeCase>& info) { return std::string(info.param.name); });

// True when any IPv4 address that Qt reports for this PC equals the entry's address.
bool IsAddressOfThisPc(const AdapterAddress& entry)
{
    const QList<QHostAddress> all = QNetworkInterface::allAddresses();
    return std::any_of(all.begin(), all.end(), [&](const QHostAddress& address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol && address.toIPv4Address() == entry.address;
    });
}

// Runs against the real adapters, so plain may be empty. The First and Last tables must equal
// plain with only the loopback entry added at one end.
TEST(QtAdapterTableTest, ListsThisPcsIPv4AddressesWithoutLoopbackUnlessAsked)
{
    const std::vector<AdapterAddress> plain = QtAdapterTable().IPv4Adapters();
    for (const AdapterAddress& entry : plain) {
        EXPECT_NE(entry.address, kLoopbackAdapter.address);
        EXPECT_TRUE(IsAddressOfThisPc(entry)) << QHostAddress(entry.address).toString().toStdString();
    }

    std::vector<AdapterAddress> first = QtAdapterTable(LoopbackEntry::First).IPv4Adapters();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), kLoopbackAdapter);
    first.erase(first.begin());
    EXPECT_EQ(first, plain);

    std::vector<AdapterAddress> last = QtAdapterTable(LoopbackEntry::Last).IPv4Adapters();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), kLoopbackAdapter);
    last.pop_back();
    EXPECT_EQ(last, plain);
}

// The command line's injected table: loopback entries only, or nothing at all.
TEST(InjectedAdaptersTest, TakesLoopbackEntriesAndRefusesAnythingElse)
{
    EXPECT_EQ(ParseInjectedAdapters("127.0.0.1/255.0.0.0"), std::vector<AdapterAddress>{kLoopback});
    EXPECT_EQ(ParseInjectedAdapters("127.0.0.1/255.0.0.0,127.0.2.1/255.255.255.0"),
              (std::vector<AdapterAddress>{kLoopback, Adapter("127.0.2.1", "255.255.255.0")}));
    for (const char* refused : {"", "127.0.0.1", "127.0.0.1/255.0.0.0,", "192.0.2.10/255.255.255.0",
                                "127.0.0.1/255.0.0.0,198.51.100.5/255.255.0.0", "127.0.0.1/0.0.0.0",
                                "127.0.0.1/128.0.0.0", "127.0.0.1/255.0.0.0/8", " 127.0.0.1/255.0.0.0"}) {
        EXPECT_FALSE(ParseInjectedAdapters(QString::fromLatin1(refused))) << refused;
    }
}

// What the command line and the window list: the injected table when the variable is
// set (as given, loopback not rearranged), none when it is malformed, else the system's.
TEST(InjectedAdaptersTest, TheFrontEndsTableFollowsTheVariable)
{
    // Unset first, so a variable inherited from the environment cannot turn the system case into
    // an injected one.
    qunsetenv(kInjectedAdaptersVariable);
    const auto system = FrontEndAdapterTable(LoopbackEntry::First);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->IPv4Adapters(), QtAdapterTable(LoopbackEntry::First).IPv4Adapters());

    qputenv(kInjectedAdaptersVariable, "127.0.2.1/255.255.255.0,127.0.0.1/255.0.0.0");
    const auto injected = FrontEndAdapterTable(LoopbackEntry::First);
    ASSERT_NE(injected, nullptr);
    // Kept in the given order: the loopback entry stays last although LoopbackEntry::First was
    // asked.
    EXPECT_EQ(injected->IPv4Adapters(),
              (std::vector<AdapterAddress>{Adapter("127.0.2.1", "255.255.255.0"), kLoopback}));

    for (const char* malformed : {"", "192.0.2.10/255.255.255.0", "127.0.0.1"}) {
        qputenv(kInjectedAdaptersVariable, malformed);
        EXPECT_EQ(FrontEndAdapterTable(), nullptr) << malformed;
    }
    // Unset again so later tests see the system table.
    qunsetenv(kInjectedAdaptersVariable);
}

}  // namespace
}  // namespace kx4
