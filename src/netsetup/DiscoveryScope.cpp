/*
 * Turns typed ranges and adapter addresses into discovery scopes. A range lists every destination
 * address and accepts senders only from that same span. An adapter scope sends one directed
 * broadcast and accepts answers from the hosts of its network. ParseAddressRange parses first,
 * then rejects the whole range if any one address in it is not queryable.
 */
#include "DiscoveryScope.h"

#include <bit>

namespace kx4 {
namespace {

constexpr int kAddressBits = 32;

// A decimal number 0..maximum of one to three digits without leading zeros.
std::optional<int> ParseDecimal(const QString& text, int maximum)
{
    const std::optional<int> value = DecimalInRange(text, 0, maximum);
    // DecimalInRange already refuses signs and blanks. This adds the three-digit limit and refuses
    // leading zeros, so "08" fails but "0" passes.
    if (!value || text.size() > 3 || (text.size() > 1 && text.front() == u'0')) {
        return std::nullopt;
    }
    return value;
}

quint32 MaskOfPrefix(int prefix)
{
    // Prefix 0 is handled apart, because shifting a 32-bit value by 32 is undefined. For example,
    // prefix 24 gives 0xFFFFFF00.
    return prefix == 0 ? 0U : ~0U << (kAddressBits - prefix);
}

DiscoveryScope EveryAddress(quint32 first, quint32 last)
{
    DiscoveryScope scope;
    scope.firstSender = first;
    scope.lastSender = last;
    scope.destinations.reserve(last - first + 1);
    // The 64-bit counter lets the loop end when last is 0xFFFFFFFF, instead of wrapping to 0 and
    // never stopping.
    for (quint64 address = first; address <= last; ++address) {
        scope.destinations.push_back(static_cast<quint32>(address));
    }
    return scope;
}

RangeParse Failed(RangeError error)
{
    return {error, {}};
}

// The range as written, whatever addresses it holds.
RangeParse ParseAddressRangeAsWritten(const QString& text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const std::optional<quint32> address = ParseIPv4(text.left(slash));
        const std::optional<int> prefix = ParseDecimal(text.mid(slash + 1), kAddressBits);
        if (!address || !prefix) {
            return Failed(RangeError::Malformed);
        }
        // A prefix below 22 would list more than 1024 addresses, so it is refused before any
        // address is built.
        if (*prefix < kWidestRangePrefix) {
            return Failed(RangeError::TooLarge);
        }
        const quint32 mask = MaskOfPrefix(*prefix);
        const quint32 network = *address & mask;
        const quint32 broadcast = network | ~mask;
        // A /31 or /32 has no network or broadcast address of its own.
        const bool hostsOnly = broadcast - network > 1;
        return {RangeError::None,
                hostsOnly ? EveryAddress(network + 1, broadcast - 1) : EveryAddress(network, broadcast)};
    }
    // The last dash is taken, and the text after it must be a single end octet.
    const qsizetype dash = text.lastIndexOf(QLatin1Char('-'));
    if (dash < 0) {
        return Failed(RangeError::Malformed);
    }
    const std::optional<quint32> first = ParseIPv4(text.left(dash));
    const std::optional<int> lastOctet = ParseDecimal(text.mid(dash + 1), 255);
    if (!first || !lastOctet || static_cast<quint32>(*lastOctet) < (*first & 0xFFU)) {
        return Failed(RangeError::Malformed);
    }
    // The end address keeps the start's first three octets, so a dash range never leaves its /24.
    return {RangeError::None, EveryAddress(*first, (*first & ~0xFFU) | static_cast<quint32>(*lastOctet))};
}

}  // namespace

bool IsQueryableAddress(quint32 address)
{
    constexpr quint32 kMulticastMask = 0xF0000000U;
    constexpr quint32 kMulticast = 0xE0000000U;
    // 0xFFFFFFFF is the limited broadcast 255.255.255.255.
    return address != 0 && address != 0xFFFFFFFFU && (address & kMulticastMask) != kMulticast;
}

RangeParse ParseAddressRange(const QString& text)
{
    RangeParse parsed = ParseAddressRangeAsWritten(text);
    if (parsed.error == RangeError::None &&
        !std::all_of(parsed.scope.destinations.begin(), parsed.scope.destinations.end(), IsQueryableAddress)) {
        return {RangeError::NotQueryable, {}};
    }
    return parsed;
}

DiscoveryScope BroadcastScope(quint32 broadcast)
{
    DiscoveryScope scope;
    scope.destinations.push_back(broadcast);
    return scope;
}

std::optional<quint32> DirectedBroadcast(quint32 address, quint32 netmask)
{
    // A netmask is a prefix: its inverse plus one is a power of two.
    const quint32 hostBits = ~netmask;
    const bool isPrefix = std::has_single_bit(static_cast<quint64>(hostBits) + 1);
    // hostBits below 3 means a /31 or /32. A /30, with hostBits 3, is still accepted.
    if (address == 0 || netmask == 0 || !isPrefix || hostBits < 3) {
        return std::nullopt;
    }
    return address | hostBits;
}

std::optional<DiscoveryScope> AdapterScope(quint32 address, quint32 netmask)
{
    const std::optional<quint32> broadcast = DirectedBroadcast(address, netmask);
    if (!broadcast) {
        return std::nullopt;
    }
    DiscoveryScope scope = BroadcastScope(*broadcast);
    scope.firstSender = (address & netmask) + 1;
    scope.lastSender = *broadcast - 1;
    return scope;
}

}  // namespace kx4
