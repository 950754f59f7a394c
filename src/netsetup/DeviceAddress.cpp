/*
 * Strict parsing of dotted IPv4 text and bounded decimal numbers. Digits, length and range are
 * checked before Qt's conversion runs, so the signs and blanks that conversion accepts are
 * refused. IPv4Text formats an address back through QHostAddress.
 */
#include "DeviceAddress.h"

#include <QHostAddress>
#include <QStringList>

#include <algorithm>

namespace kx4 {
namespace {

constexpr int kOctetCount = 4;
constexpr int kMaxOctetDigits = 3;
constexpr int kMaxOctet = 255;

bool IsDecimalDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

std::optional<quint32> ParseIPv4(const QString& text, LeadingZeros zeros)
{
    const QStringList octets = text.split(QLatin1Char('.'));
    if (octets.size() != kOctetCount) {
        return std::nullopt;
    }
    quint32 address = 0;
    for (const QString& octet : octets) {
        // The length check runs first, so toInt only ever sees one to three digits. For example,
        // "0255" fails on its length.
        if (octet.size() > kMaxOctetDigits || !IsDecimalDigits(octet)) {
            return std::nullopt;
        }
        // With Refused, "010" fails but a lone "0" still passes.
        if (zeros == LeadingZeros::Refused && octet.size() > 1 && octet.front() == u'0') {
            return std::nullopt;
        }
        const int value = octet.toInt();
        if (value > kMaxOctet) {
            return std::nullopt;
        }
        address = (address << 8U) | static_cast<quint32>(value);
    }
    return address;
}

QString IPv4Text(quint32 address)
{
    return QHostAddress(address).toString();
}

std::optional<int> DecimalInRange(const QString& text, int low, int high)
{
    bool ok = false;
    // Text with a non-digit skips toInt and leaves ok false. A digit string too long for int also
    // makes toInt fail. Both cases give none.
    const int value = IsDecimalDigits(text) ? text.toInt(&ok) : 0;
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace kx4
