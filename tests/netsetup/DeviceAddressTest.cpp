// The one reader of dotted quads and port numbers that the command line, the fleet's
// target list, the window's `--device`, its network dialog and discovery share.
#include "DeviceAddress.h"

#include <gtest/gtest.h>

#include <optional>

namespace kx4::test {
namespace {

// ParseIPv4 without a mode must behave as LeadingZeros::Refused. Allowed accepts leading zeros,
// read as decimal, with at most three digits per part. Neither mode accepts blanks, signs,
// exponents, missing or extra parts, parts above 255, or IPv6.
TEST(DeviceAddress, DottedQuads)
{
    struct Case {
        const char* text;
        std::optional<quint32> strict;   // LeadingZeros::Refused (address ranges)
        std::optional<quint32> lenient;  // LeadingZeros::Allowed (--host, --device, targets)
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001U, 0x7F000001U},
        {"255.255.255.255", 0xFFFFFFFFU, 0xFFFFFFFFU},
        {"0.0.0.0", 0U, 0U},
        {"127.0.0.01", std::nullopt, 0x7F000001U},
        {"127.000.0.010", std::nullopt, 0x7F00000AU},  // decimal, not octal
        {"127.0.0.0001", std::nullopt, std::nullopt},  // at most three digits
        {"127.1", std::nullopt, std::nullopt},
        {"127.0.0.1.", std::nullopt, std::nullopt},
        {"127..0.1", std::nullopt, std::nullopt},
        {"1e2.0.0.1", std::nullopt, std::nullopt},
        {"127.0.0.1 ", std::nullopt, std::nullopt},
        {" 127.0.0.1", std::nullopt, std::nullopt},
        {"127.0.0.+1", std::nullopt, std::nullopt},
        {"127.0.0.-1", std::nullopt, std::nullopt},
        {"256.0.0.1", std::nullopt, std::nullopt},
        {"127.0.0.256", std::nullopt, std::nullopt},
        {"::1", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    // Each text is checked in all three modes, and the first two share one expectation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIPv4(QString::fromLatin1(c.text)), c.strict);
        EXPECT_EQ(ParseIPv4(QString::fromLatin1(c.text), LeadingZeros::Refused), c.strict);
        EXPECT_EQ(ParseIPv4(QString::fromLatin1(c.text), LeadingZeros::Allowed), c.lenient);
    }
    // IPv4Text prints no leading zeros, so a lenient parse followed by IPv4Text normalises the
    // text.
    EXPECT_EQ(IPv4Text(0x7F000009U), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(IPv4Text(*ParseIPv4(QStringLiteral("010.0.00.7"), LeadingZeros::Allowed)), QStringLiteral("10.0.0.7"));
}

// DecimalInRange accepts only plain decimal digits, leading zeros included, with a value between
// low and high inclusive. Signs, blanks, hex and values beyond int are refused rather than
// wrapped.
TEST(DeviceAddress, PortsAndTheirBounds)
{
    struct Case {
        const char* text;
        int high;
        std::optional<int> port;
    };
    // kWindowMaxPort is the lower of the two upper bounds, 64000 here.
    const Case cases[] = {
        {"1", kMaxPort, 1},
        {"65535", kMaxPort, 65535},
        {"65536", kMaxPort, std::nullopt},
        {"64000", kWindowMaxPort, 64000},
        {"64001", kWindowMaxPort, std::nullopt},
        {"0", kMaxPort, std::nullopt},
        {"010777", kMaxPort, 10777},
        {"99999999999", kMaxPort, std::nullopt},  // beyond int: no wrap-around
        {"+80", kMaxPort, std::nullopt},
        {" 80", kMaxPort, std::nullopt},
        {"80 ", kMaxPort, std::nullopt},
        {"0x50", kMaxPort, std::nullopt},
        {"", kMaxPort, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecimalInRange(QString::fromLatin1(c.text), 1, c.high), c.port);
    }
    EXPECT_EQ(DecimalInRange(QStringLiteral("0"), 0, kMaxPort), 0) << "a low bound of 0 takes 0";
}

}  // namespace
}  // namespace kx4::test
