#pragma once

#include <cstdint>

namespace kx4 {

// The system's 32-bit millisecond tick counter; wraps after about 49.7 days.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual std::uint32_t NowMs() = 0;
};

// Monotonic milliseconds truncated to 32 bits, plus an offset so tests can place
// the counter just before its wrap.
class SystemTickSource final : public TickSource {
public:
    explicit SystemTickSource(std::uint32_t offset = 0) : offset_(offset) {}
    std::uint32_t NowMs() override;

private:
    std::uint32_t offset_;
};

// Milliseconds elapsed from start to now, modulo 2^32.
inline std::uint32_t TicksSince(std::uint32_t start, std::uint32_t now)
{
    return now - start;
}

}  // namespace kx4
