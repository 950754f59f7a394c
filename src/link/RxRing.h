#pragma once

#include <array>
#include <cstdint>

namespace kx4 {

// The controller's receive ring. At most 16383 unread bytes can be told apart
// from an empty ring; bytes beyond that are dropped (and counted) rather than
// overwriting unread data.
class RxRing {
public:
    static constexpr int kSize = 16384;
    static constexpr int kCapacity = kSize - 1;

    int Available() const;
    // Takes the next byte and advances the tail, wrapping at the end. Callers read
    // only as many bytes as Available() has shown.
    std::uint8_t ReadByte();
    // The byte `offset` places after the tail, without consuming it.
    std::uint8_t Peek(int offset) const { return buffer_[static_cast<std::size_t>(Wrap(tail_ + offset))]; }
    // Discards every unread byte and sets both indices to 0.
    void Flush();
    void Reset() { head_ = tail_ = 0; }
    // Stores bytes from the head onward, wrapping; returns the number stored.
    int Store(const std::uint8_t* data, int count);

    int Head() const { return head_; }
    int Tail() const { return tail_; }
    std::uint64_t Dropped() const { return dropped_; }
    void SetIndices(int head, int tail)
    {
        head_ = Wrap(head);
        tail_ = Wrap(tail);
    }
    std::uint8_t RawAt(int index) const { return buffer_[static_cast<std::size_t>(Wrap(index))]; }

private:
    static int Wrap(int index) { return index & (kSize - 1); }

    std::array<std::uint8_t, kSize> buffer_{};
    int head_ = 0;
    int tail_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace kx4
