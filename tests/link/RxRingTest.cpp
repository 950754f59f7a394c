/*
 * Checks RxRing's index arithmetic directly through SetIndices, Store, ReadByte and Flush, with no
 * link involved. The ring has 16384 slots and keeps one free, so at most 16383 bytes are unread.
 * Store writes at head, ReadByte takes from tail, and bytes that do not fit are counted as dropped
 * rather than overwriting unread ones.
 */
#include "RxRing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace kx4 {
namespace {

TEST(RxRing, AvailableFollowsHeadAndTail)
{
    RxRing ring;
    struct Case {
        int head, tail, available;
    };
    // Available is (head − tail) modulo 16384; for head 5 and tail 16380 that is 5 − 16380 + 16384
    // = 9, and equal indices mean empty.
    for (const Case c : {Case{0, 0, 0}, Case{5, 16380, 9}, Case{100, 40, 60}, Case{16383, 0, 16383}, Case{7, 7, 0}}) {
        ring.SetIndices(c.head, c.tail);
        EXPECT_EQ(ring.Available(), c.available) << c.head << "/" << c.tail;
    }
}

TEST(RxRing, ReadAtLastIndexWrapsToZero)
{
    RxRing ring;
    ring.SetIndices(16383, 16383);
    const std::uint8_t bytes[] = {0xAB, 0xCD};
    // With head at the last slot, the first byte lands at 16383 and the second wraps to 0.
    ASSERT_EQ(ring.Store(bytes, 2), 2);
    EXPECT_EQ(ring.RawAt(16383), 0xAB);
    EXPECT_EQ(ring.ReadByte(), 0xAB);
    EXPECT_EQ(ring.Tail(), 0);
    EXPECT_EQ(ring.ReadByte(), 0xCD);
}

TEST(RxRing, StoreWrapsAroundTheEnd)
{
    RxRing ring;
    ring.SetIndices(16000, 16000);
    std::vector<std::uint8_t> data(1000);
    std::iota(data.begin(), data.end(), 0);
    EXPECT_EQ(ring.Store(data.data(), 1000), 1000);
    EXPECT_EQ(ring.Head(), 616);
    EXPECT_EQ(ring.RawAt(16383), data[383]);
    EXPECT_EQ(ring.RawAt(0), data[384]);
    EXPECT_EQ(ring.Available(), 1000);
}

TEST(RxRing, OverflowDropsNewBytesAndNeverOverwritesUnreadOnes)
{
    RxRing ring;
    std::vector<std::uint8_t> first(16000, 0x11);
    std::vector<std::uint8_t> second(1000, 0x22);
    EXPECT_EQ(ring.Store(first.data(), 16000), 16000);
    // The room left is 16383 − 16000 = 383 bytes, and the other 617 are dropped.
    EXPECT_EQ(ring.Store(second.data(), 1000), 383);
    EXPECT_EQ(ring.Available(), 16383);
    EXPECT_EQ(ring.Dropped(), 617U);
    EXPECT_EQ(ring.Store(second.data(), 10), 0);
    EXPECT_EQ(ring.Dropped(), 627U);
    EXPECT_EQ(ring.ReadByte(), 0x11);  // the oldest unread byte is still there
    for (int i = 1; i < 16000; ++i) {
        ASSERT_EQ(ring.ReadByte(), 0x11);
    }
    EXPECT_EQ(ring.ReadByte(), 0x22);
}

TEST(RxRing, StoringAnEmptyRangeChangesNothing)
{
    // An empty vector's data() is null; the store must not hand it to memcpy
    // (UBSan stops the sanitizer build there).
    const std::vector<std::uint8_t> none;
    const std::uint8_t bytes[] = {0x5A};
    RxRing ring;
    ring.SetIndices(10, 4);
    EXPECT_EQ(ring.Store(none.data(), 0), 0);
    EXPECT_EQ(ring.Head(), 10);
    EXPECT_EQ(ring.Available(), 6);
    EXPECT_EQ(ring.Dropped(), 0U);

    // With head one behind tail, (3 − 4) modulo 16384 = 16383 bytes are unread, so the ring is
    // full.
    ring.SetIndices(3, 4);  // full: 16383 unread bytes
    EXPECT_EQ(ring.Store(bytes, 1), 0);
    EXPECT_EQ(ring.Store(none.data(), 0), 0);
    EXPECT_EQ(ring.Head(), 3);
    // The empty store adds nothing to the drop count.
    EXPECT_EQ(ring.Dropped(), 1U);
}

TEST(RxRing, FlushEmptiesAndResetsIndices)
{
    RxRing ring;
    ring.SetIndices(300, 100);
    ring.Flush();
    EXPECT_EQ(ring.Available(), 0);
    EXPECT_EQ(ring.Head(), 0);
    EXPECT_EQ(ring.Tail(), 0);
}

}  // namespace
}  // namespace kx4
