/*
 * Holds one row per supported RX device and looks rows up by type code or by name. An unknown code
 * falls back to the first row, the RX231.
 */
#include "McuProfile.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kx4 {
namespace {

constexpr std::array<McuProfile, 3> kProfiles{{
    {kCpuRX231, "RX231", "8a02", 0x46, 0x06, 0x06, false, true, EraseAddressing::ByAddress, 2048, 0, 0},
    {kCpuRX630, "RX630", "7505", 0x06, 0x26, 0x26, true, false, EraseAddressing::ByNumber, 0, 30, 4},
    {kCpuRX63T, "RX63T", "7n05", 0x06, 0x26, 0x26, true, false, EraseAddressing::ByNumber, 0, 30, 4},
}};

}  // namespace

std::span<const McuProfile> McuProfiles()
{
    return kProfiles;
}

const McuProfile& McuProfileFor(int typeCode)
{
    for (const McuProfile& p : kProfiles) {
        if (p.typeCode == typeCode) {
            return p;
        }
    }
    return kProfiles[0];
}

int McuTypeFromName(std::string_view name)
{
    for (const McuProfile& p : kProfiles) {
        // Only the given name is upper-cased, so table names must be upper case. The lengths must
        // match too, so a prefix such as "RX23" finds nothing.
        if (std::equal(name.begin(), name.end(), p.name.begin(), p.name.end(),
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; })) {
            return p.typeCode;
        }
    }
    return 0;
}

}  // namespace kx4
