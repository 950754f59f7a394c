/*
 * Steady-clock milliseconds are truncated to 32 bits, then the offset is added, and the sum wraps
 * modulo 2^32.
 */
#include "TickSource.h"

#include <chrono>

namespace kx4 {

std::uint32_t SystemTickSource::NowMs()
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count())) + offset_;
}

}  // namespace kx4
