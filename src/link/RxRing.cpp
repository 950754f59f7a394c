/*
 * Counts, reads and stores bytes in a ring whose head and tail wrap by masking. Equal indices mean
 * empty, so Store fills at most kCapacity bytes and counts the rest as dropped.
 */
#include "RxRing.h"

#include <algorithm>
#include <cstring>

namespace kx4 {

int RxRing::Available() const
{
    if (head_ > tail_) {
        return head_ - tail_;
    }
    if (tail_ > head_) {
        // Wrapped case: head 10 and tail 16380 give 16384 - 16380 + 10 = 14 bytes.
        return kSize - tail_ + head_;
    }
    return 0;
}

std::uint8_t RxRing::ReadByte()
{
    const std::uint8_t b = buffer_[static_cast<std::size_t>(tail_)];
    tail_ = Wrap(tail_ + 1);
    return b;
}

void RxRing::Flush()
{
    Reset();
}

int RxRing::Store(const std::uint8_t* data, int count)
{
    const int stored = std::clamp(kCapacity - Available(), 0, std::max(count, 0));
    dropped_ += static_cast<std::uint64_t>(std::max(count, 0) - stored);
    if (stored == 0) {
        return 0;  // an empty range may come with a null pointer, which memcpy must not get
    }
    const int firstPart = std::min(stored, kSize - head_);
    std::memcpy(buffer_.data() + head_, data, static_cast<std::size_t>(firstPart));
    // This copies the part that wraps to the buffer start; it copies zero bytes when there is no
    // wrap.
    std::memcpy(buffer_.data(), data + firstPart, static_cast<std::size_t>(stored - firstPart));
    head_ = Wrap(head_ + stored);
    return stored;
}

}  // namespace kx4
