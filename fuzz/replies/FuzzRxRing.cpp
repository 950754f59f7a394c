// Drives the receive ring with a random sequence of stores, reads, peeks and
// flushes and compares it with a plain queue: the same bytes come out in the same
// order, a full ring drops (and counts) what does not fit instead of overwriting
// unread bytes, and the indices stay inside the buffer. Bytes are read only as far
// as Available() shows, as the controller does.
#include "FuzzReplyChecks.h"
#include "RxRing.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace kx4::fuzz {
namespace {

enum class Step : std::uint8_t { Store, StoreBurst, Read, ReadMany, Peek, PeekAll, Flush, kMaxValue = Flush };

class RingAgainstModel {
public:
    void Run(FuzzedDataProvider& input)
    {
        while (input.remaining_bytes() > 0) {
            switch (input.ConsumeEnum<Step>()) {
                case Step::Store:
                    Store(input.ConsumeIntegralInRange<int>(-2, 300), input.ConsumeIntegral<std::uint8_t>());
                    break;
                case Step::StoreBurst:
                    // Large enough to fill the ring in one or two calls and to cross its end.
                    Store(input.ConsumeIntegralInRange<int>(0, 2 * RxRing::kSize),
                          input.ConsumeIntegral<std::uint8_t>());
                    break;
                case Step::Read:
                    Read(1);
                    break;
                case Step::ReadMany:
                    Read(input.ConsumeIntegralInRange<int>(0, RxRing::kSize));
                    break;
                case Step::Peek:
                    Peek(input.ConsumeIntegral<std::uint16_t>());
                    break;
                case Step::PeekAll:
                    PeekAll();
                    break;
                case Step::Flush:
                    ring_.Flush();
                    model_.clear();
                    Check(ring_.Head() == 0 && ring_.Tail() == 0);
                    break;
            }
            CheckState();
        }
        PeekAll();
    }

private:
    // Bytes of a store follow a counter from `seed`, so a byte that lands in the
    // wrong place or is overwritten shows up when it is read.
    void Store(int count, std::uint8_t seed)
    {
        source_.resize(static_cast<std::size_t>(std::max(count, 0)));
        for (std::size_t i = 0; i < source_.size(); ++i) {
            source_[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
        }
        const int room = RxRing::kCapacity - static_cast<int>(model_.size());
        const int expected = std::min(std::max(count, 0), room);
        const int stored = ring_.Store(source_.data(), count);
        Check(stored == expected);
        model_.insert(model_.end(), source_.begin(), source_.begin() + stored);
        dropped_ += static_cast<std::uint64_t>(std::max(count, 0) - stored);
    }

    void Read(int count)
    {
        for (int i = 0; i < count && ring_.Available() > 0; ++i) {
            Check(!model_.empty());
            Check(ring_.ReadByte() == model_.front());
            model_.pop_front();
        }
    }

    void Peek(int offset)
    {
        if (ring_.Available() == 0) {
            return;
        }
        const int at = offset % ring_.Available();
        Check(ring_.Peek(at) == model_[static_cast<std::size_t>(at)]);
    }

    void PeekAll()
    {
        for (std::size_t i = 0; i < model_.size(); ++i) {
            Check(ring_.Peek(static_cast<int>(i)) == model_[i]);
        }
    }

    void CheckState() const
    {
        Check(ring_.Available() == static_cast<int>(model_.size()));
        Check(ring_.Available() <= RxRing::kCapacity);
        Check(ring_.Head() >= 0 && ring_.Head() < RxRing::kSize);
        Check(ring_.Tail() >= 0 && ring_.Tail() < RxRing::kSize);
        Check(ring_.Dropped() == dropped_);
    }

    RxRing ring_;
    std::deque<std::uint8_t> model_;
    std::vector<std::uint8_t> source_;
    std::uint64_t dropped_ = 0;
};

}  // namespace
}  // namespace kx4::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    kx4::fuzz::RingAgainstModel check;
    check.Run(input);
    return 0;
}
