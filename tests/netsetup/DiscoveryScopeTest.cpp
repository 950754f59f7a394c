// Where discovery asks and whom it believes: address ranges, adapter broadcast
// addresses, and the fields of the device-information datagram.
#include "DiscoveryScope.h"
#include "TestSupport.h"
#include "XPortProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx4::test {
namespace {

quint32 Ip(const char* text)
{
    // A parse failure fails the test but still returns 0, so the case runs on and its comparisons
    // fail visibly.
    const std::optional<quint32> address = ParseIPv4(QString::fromLatin1(text));
    EXPECT_TRUE(address.has_value()) << text;
    return address.value_or(0);
}

TEST(DiscoveryScope, RangesListEveryAddressTheyName)
{
    struct Case {
        const char* text;
        const char* first;  // first destination and first accepted sender
        const char* last;
        std::size_t count;
    };
    // /n ranges drop the network and broadcast addresses: /22 gives 1024 - 2 = 1022 and /30 gives
    // 2, while /31 and /32 keep all of theirs (2 and 1); dash ranges count both ends, so 2-9 gives
    // 8 and 0-255 gives 256.
    const Case cases[] = {
        {"127.0.0.0/24", "127.0.0.1", "127.0.0.254", 254},   // without the network and broadcast addresses
        {"127.0.0.77/24", "127.0.0.1", "127.0.0.254", 254},  // host bits are the network's
        {"127.0.4.0/22", "127.0.4.1", "127.0.7.254", 1022}, {"127.0.0.8/30", "127.0.0.9", "127.0.0.10", 2},
        {"127.0.0.8/31", "127.0.0.8", "127.0.0.9", 2},      {"127.0.0.9/32", "127.0.0.9", "127.0.0.9", 1},
        {"127.0.0.2-9", "127.0.0.2", "127.0.0.9", 8},       {"127.0.0.5-5", "127.0.0.5", "127.0.0.5", 1},
        {"127.0.0.0-255", "127.0.0.0", "127.0.0.255", 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RangeParse parsed = ParseAddressRange(QString::fromLatin1(c.text));
        ASSERT_EQ(parsed.error, RangeError::None);
        const DiscoveryScope& scope = parsed.scope;
        ASSERT_EQ(scope.destinations.size(), c.count);
        EXPECT_EQ(scope.destinations.front(), Ip(c.first));
        EXPECT_EQ(scope.destinations.back(), Ip(c.last));
        EXPECT_EQ(scope.firstSender, Ip(c.first));
        EXPECT_EQ(scope.lastSender, Ip(c.last));
        // Destinations must be consecutive, with no gaps or repeats.
        for (std::size_t i = 1; i < scope.destinations.size(); ++i) {
            ASSERT_EQ(scope.destinations[i], scope.destinations[i - 1] + 1) << "every address once, in order";
        }
        // The accepted senders are exactly first..last: one below and one above are refused.
        EXPECT_FALSE(scope.Accepts(Ip(c.first) - 1));
        EXPECT_FALSE(scope.Accepts(Ip(c.last) + 1));
    }
}

TEST(DiscoveryScope, MalformedAndTooLargeRangesAreRefused)
{
    struct Case {
        const char* text;
        RangeError error;
    };
    const Case cases[] = {
        {"127.0.0.0/21", RangeError::TooLarge},    {"10.0.0.0/8", RangeError::TooLarge},
        {"0.0.0.0/0", RangeError::TooLarge},       {"", RangeError::Malformed},
        {"127.0.0.1", RangeError::Malformed},      {"127.0.0.0/33", RangeError::Malformed},
        {"127.0.0.0/", RangeError::Malformed},     {"127.0.0.0/024", RangeError::Malformed},
        {"127.0.0.0/-1", RangeError::Malformed},   {"127.0.0/24", RangeError::Malformed},
        {"127.0.0.0.0/24", RangeError::Malformed}, {"127.0.0.256/24", RangeError::Malformed},
        {"127.0.0.010/24", RangeError::Malformed}, {"127.0.0.+1/24", RangeError::Malformed},
        {" 127.0.0.0/24", RangeError::Malformed},  {"127.0.0.0/24 ", RangeError::Malformed},
        {"127.0.0.9-2", RangeError::Malformed},    {"127.0.0.2-", RangeError::Malformed},
        {"127.0.0.2-256", RangeError::Malformed},  {"127.0.0.2-127.0.0.9", RangeError::Malformed},
        {"127.0.0.2--9", RangeError::Malformed},   {"127.0.0.x-9", RangeError::Malformed},
        {"localhost/24", RangeError::Malformed},   {"127.0.0.1/24/24", RangeError::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RangeParse parsed = ParseAddressRange(QString::fromLatin1(c.text));
        EXPECT_EQ(parsed.error, c.error);
        // A refused range leaves no destinations, so nothing can be sent from it.
        EXPECT_TRUE(parsed.scope.destinations.empty());
    }
}

TEST(DiscoveryScope, AnAdaptersBroadcastIsAnsweredByTheHostsOfItsNetwork)
{
    struct Case {
        const char* name;
        const char* address;
        const char* netmask;
        const char* broadcast;  // nullptr: none
    };
    const Case cases[] = {
        {"loopback", "127.0.0.1", "255.0.0.0", "127.255.255.255"},
        {"a /24", "192.0.2.17", "255.255.255.0", "192.0.2.255"},
        {"a /22", "198.51.100.9", "255.255.252.0", "198.51.103.255"},
        {"a /30", "192.0.2.5", "255.255.255.252", "192.0.2.7"},
        {"a /31 has none", "192.0.2.4", "255.255.255.254", nullptr},
        {"a /32 has none", "192.0.2.4", "255.255.255.255", nullptr},
        {"no netmask", "192.0.2.4", "0.0.0.0", nullptr},
        {"a netmask that is no prefix", "192.0.2.4", "255.0.255.0", nullptr},
        {"no address", "0.0.0.0", "255.255.255.0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint32 address = Ip(c.address);
        const quint32 netmask = Ip(c.netmask);
        const std::optional<quint32> broadcast = DirectedBroadcast(address, netmask);
        const std::optional<DiscoveryScope> scope = AdapterScope(address, netmask);
        if (c.broadcast == nullptr) {
            EXPECT_FALSE(broadcast.has_value());
            EXPECT_FALSE(scope.has_value());
            continue;
        }
        ASSERT_TRUE(broadcast.has_value());
        EXPECT_EQ(IPv4Text(*broadcast), QLatin1String(c.broadcast));
        ASSERT_TRUE(scope.has_value());
        EXPECT_EQ(scope->destinations, std::vector<quint32>{*broadcast});
        EXPECT_EQ(scope->firstSender, (address & netmask) + 1);
        EXPECT_EQ(scope->lastSender, *broadcast - 1);
        EXPECT_TRUE(scope->Accepts(address));
        EXPECT_FALSE(scope->Accepts(*broadcast));
    }
}

TEST(DiscoveryScope, AnInjectedAdapterListGivesOneScopePerNetwork)
{
    struct Adapter {
        quint32 address;
        quint32 netmask;
    };
    const std::vector<Adapter> adapters{
        {Ip("127.0.0.1"), Ip("255.0.0.0")},
        {Ip("127.0.0.5"), Ip("255.0.0.0")},        // the same network: asked once
        {Ip("127.1.2.3"), Ip("255.255.255.255")},  // no broadcast address
        {Ip("127.0.0.1"), 0},                      // no netmask
    };
    const std::vector<DiscoveryScope> scopes = AdapterScopes(adapters);
    ASSERT_EQ(scopes.size(), 1U);
    EXPECT_EQ(scopes[0].destinations, std::vector<quint32>{Ip("127.255.255.255")});
    EXPECT_TRUE(AdapterScopes(std::vector<Adapter>{}).empty());

    // A broadcast address given directly has no known netmask, so its scope accepts any sender.
    const DiscoveryScope given = BroadcastScope(Ip("127.255.255.255"));
    EXPECT_EQ(given.destinations, std::vector<quint32>{Ip("127.255.255.255")});
    EXPECT_TRUE(given.Accepts(0) && given.Accepts(0xFFFFFFFFU)) << "the network behind a given address is unknown";
}

TEST(XPortDeviceInfo, FieldsOfTheF7Datagram)
{
    QByteArray datagram =
        Bytes("00 00 00 F7 00 00 7A 02 41 42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 11 22 AA BB CC");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(datagram.constData());
    // A 30-byte datagram parses: the ID, the firmware from bytes 7 and 6, and the MAC from the
    // last six bytes.
    const std::optional<xport::DeviceInfo> info = xport::ParseDeviceInfo(30, bytes);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(xport::DeviceIdText(*info), QStringLiteral("AB"));
    EXPECT_EQ(info->firmwareMajor, 2);
    EXPECT_EQ(info->firmwareMinor, 7) << "the high nibble of byte 6 only";
    EXPECT_EQ(xport::FirmwareText(*info), QStringLiteral("2.7"));
    EXPECT_EQ(xport::MacText(*info), QStringLiteral("02-11-22-AA-BB-CC"));

    // Anything shorter than 30 bytes is refused.
    EXPECT_FALSE(xport::ParseDeviceInfo(29, bytes).has_value()) << "29 bytes";
    EXPECT_FALSE(xport::ParseDeviceInfo(3, bytes).has_value());
    // Byte 3 is the command byte; any value other than the information reply's is refused.
    datagram[3] = static_cast<char>(0xF9);
    EXPECT_FALSE(xport::ParseDeviceInfo(30, bytes).has_value()) << "another command byte";
}

TEST(XPortSpeedCode, EveryCodeReadsBackAsItsSpeed)
{
    // Every SpeedIndex survives the trip to its code and back; the codes listed below map to no
    // speed.
    for (int index = 0; index < kSpeedIndexCount; ++index) {
        const SpeedIndex speed = SpeedIndexFromInt(index);
        EXPECT_EQ(xport::SpeedOfCode(xport::SpeedCodeOf(speed)), speed) << index;
    }
    for (std::uint8_t code : {3, 4, 5, 6, 7, 10, 15}) {
        EXPECT_FALSE(xport::SpeedOfCode(code).has_value()) << int{code};
    }
    // The information query's expected answer is kDeviceInfo at 30 bytes, the same length
    // ParseDeviceInfo requires.
    EXPECT_EQ(xport::AnswerTo(xport::kDeviceInfoQuery).command, xport::kDeviceInfo);
    EXPECT_EQ(xport::AnswerTo(xport::kDeviceInfoQuery).length, 30);
}

}  // namespace
}  // namespace kx4::test
