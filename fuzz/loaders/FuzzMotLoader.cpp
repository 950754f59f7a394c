/*
 * Feeds each fuzz input, as a whole file, through the shared S-record loader checks.
 */
#include "FuzzLoaderCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kx4::fuzz::RunLoader(kx4::fuzz::Parser::SRecord, data, size);
}
