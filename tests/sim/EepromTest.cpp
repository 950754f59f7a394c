// R/W firmware EEPROM commands, from the exact frames the update tool sends, through the block
// semantics a settings restore relies on, to the EEPROM fault knobs.
#include "SimTestSupport.h"

#include "Eeprom.h"

#include <QElapsedTimer>

using namespace kx4simtest;
using namespace std::chrono_literals;

namespace {

// Builds a read request (R/W command 0x4F) for `words` 16-bit words. Blocks 0, 1 and 2 are
// addressed by one sub-command byte from the table below, and any other block by 0x83 followed by
// the block number. Both forms end with selector 1 and the word count.
QByteArray readFrame(quint8 block, int words)
{
    QByteArray data;
    if (block == 0 || block == 1 || block == 2) {
        // The index is the block number itself, and the condition above keeps it within 0..2.
        const char sub[] = {0x70, 0x72, 0x73};
        data.append(sub[block]);
    } else {
        data.append(static_cast<char>(0x83)).append(static_cast<char>(block));
    }
    // The reply echoes the selector at offset 5 and the count at offset 6, and read() checks both.
    data.append('\x01').append(static_cast<char>(words));
    return rwFrame(0x4F, data);
}

// Builds a write request (0x4E) that always uses the 0x83 block form, even for blocks 0..2. The
// word count is bytes.size()/2, followed by the raw bytes. For 124 bytes, the count is 0x3E and
// the data length is 4 + 124 = 0x80. Adding STX, 00, command, length, ETX, sum and CR gives the
// 135-byte frame asserted later.
QByteArray writeFrame(quint8 block, const QByteArray &bytes)
{
    QByteArray data;
    data.append(static_cast<char>(0x83)).append(static_cast<char>(block)).append('\x01');
    data.append(static_cast<char>(bytes.size() / 2)).append(bytes);
    return rwFrame(0x4E, data);
}

// Byte i is seed + 7*i truncated to 8 bits, so neighbouring bytes always differ and a read from a
// wrong offset shows up as a mismatch. For example, seed 0x11 gives 11 18 1F 26.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + 7 * i);
    return bytes;
}

class EepromTest : public ::testing::Test {
protected:
    // SetUp runs before every test, so each test starts on a new device with default EEPROM
    // contents and no faults left over from another test.
    void SetUp() override
    {
        device = std::make_unique<SimulatedDevice>(testConfig());
        ASSERT_TRUE(device->start());
        ASSERT_TRUE(client.connectTo(*device));
    }
    // Data bytes of a read, after checking the reply's head: "0", length, sub, selector, count.
    QByteArray read(quint8 block, int words)
    {
        // A reply carries 2*words data bytes plus 10 framing bytes: a 7-byte head, then ETX, sum
        // and CR. For 62 words that is 134 bytes.
        const QByteArray reply = client.exchange(readFrame(block, words), 2 * words + 10);
        EXPECT_EQ(reply.size(), 2 * words + 10);
        EXPECT_EQ(reply[2], '0');
        // The length byte covers sub, selector, count and data. For 62 words it is 3 + 124 = 127 =
        // 0x7F, which is the value in the first test's head.
        EXPECT_EQ(static_cast<quint8>(reply[3]), 3 + 2 * words);
        EXPECT_EQ(static_cast<quint8>(reply[5]), 1);
        EXPECT_EQ(static_cast<quint8>(reply[6]), words);
        return reply.mid(7, 2 * words);
    }
    // Only an 8-byte reply with '0' at offset 2 counts as accepted. The refusals in
    // StrictAboutSelectorCountAndLength carry '3' there instead.
    bool accepted(const QByteArray &frame)
    {
        const QByteArray reply = client.exchange(frame, 8);
        return reply.size() == 8 && reply[2] == '0';
    }
    std::unique_ptr<SimulatedDevice> device;
    RawClient client;
};

TEST_F(EepromTest, ReadRepliesHaveTheShapeTheToolReads)
{
    // The snapshot gives the true contents of both areas, to compare against what comes over the
    // wire.
    const kx4sim::Snapshot s = device->snapshot();
    // This is the tool's frame for 62 words of block 0xFE. Its sum byte 0x18 is the low byte of
    // 02+00+4F+04+83+FE+01+3E+03 = 0x218. The 0xFF variant below sums to 0x219, hence 0x19.
    QByteArray reply = client.exchange(hex("02 00 4F 04 83 FE 01 3E 03 18 0D"), 134);
    ASSERT_EQ(reply.size(), 134);
    EXPECT_EQ(dump(reply.left(7)), QStringLiteral("02 00 30 7F 83 01 3E"));
    EXPECT_EQ(reply.mid(7, 124), s.eepromFactory.left(124));
    EXPECT_EQ(reply[131], '\x03');
    quint8 sum = 0;
    // The sum covers indices 0..131, from STX through ETX. It is kept modulo 256 and sits right
    // after ETX.
    for (int i = 0; i < 132; ++i)  // STX .. ETX
        sum = static_cast<quint8>(sum + static_cast<quint8>(reply[i]));
    EXPECT_EQ(static_cast<quint8>(reply[132]), sum);
    EXPECT_EQ(reply[133], '\x0D');

    reply = client.exchange(hex("02 00 4F 04 83 FF 01 3E 03 19 0D"), 134);
    EXPECT_EQ(reply.mid(7, 124), s.eepromWork.left(124));
    // If both areas held the same bytes, the two comparisons above could not tell the blocks
    // apart.
    EXPECT_NE(s.eepromWork.left(124), s.eepromFactory.left(124)) << "the two views are different areas";
}

TEST_F(EepromTest, WholeBlockWriteReadsBackThroughFactoryBlock)
{
    // The working area is captured first, to show that the write below leaves it unchanged.
    const QByteArray before = read(0xFF, 62);
    const QByteArray data = pattern(124, 0x11);
    const QByteArray frame = writeFrame(0xFF, data);
    ASSERT_EQ(frame.size(), 135);
    EXPECT_EQ(dump(frame.left(8)), QStringLiteral("02 00 4E 80 83 FF 01 3E"));
    // Every successful write gets this same fixed 8-byte acknowledgement, with '0' at offset 2.
    EXPECT_EQ(dump(client.exchange(frame, 8)), QStringLiteral("02 00 30 01 83 03 B9 0D"));
    // A write to block 0xFF lands in the area that block 0xFE reads.
    EXPECT_EQ(read(0xFE, 62), data);
    EXPECT_EQ(read(0xFF, 62), before) << "block 0xFF reads the working area";
}

TEST_F(EepromTest, BlocksZeroToThreeReadBackThroughTheWholeView)
{
    // The offsets used below are block 0 = 0..39, block 1 = 40..59, block 2 = 60..137 and block 3
    // = 76..123. Blocks 2 and 3 overlap, but both take their bytes from the same `all`, so the
    // write order does not change the result.
    const QByteArray all = pattern(138, 0x40);  // block 2 runs 14 bytes past the 124
    struct Part {
        quint8 block;
        int offset;
        int words;
        const char *head;
    };
    const Part parts[] = {{0, 0, 20, "02 00 4E 2C 83 00 01 14"},
                          {1, 40, 10, "02 00 4E 18 83 01 01 0A"},
                          {2, 60, 39, "02 00 4E 52 83 02 01 27"},
                          {3, 76, 24, "02 00 4E 34 83 03 01 18"}};
    for (const Part &p : parts) {
        const QByteArray frame = writeFrame(p.block, all.mid(p.offset, 2 * p.words));
        EXPECT_EQ(dump(frame.left(8)), QString::fromLatin1(p.head));
        EXPECT_TRUE(accepted(frame)) << int(p.block);
    }
    // Unlike a write to block 0xFF, writes to blocks 0..3 land in the area that block 0xFF reads.
    EXPECT_EQ(read(0xFF, 62), all.left(124));
    EXPECT_EQ(read(0, 20), all.mid(0, 40));
    EXPECT_EQ(read(1, 10), all.mid(40, 20));
    // Block 2 returns all 78 bytes, including the 14 past the 124-byte view, so those bytes are
    // kept as well.
    EXPECT_EQ(read(2, 39), all.mid(60, 78));
    EXPECT_EQ(read(3, 24), all.mid(76, 48));
}

TEST_F(EepromTest, InitialisationLoadsTheRunningFirmwaresDefaults)
{
    // The expected bytes come from the simulator's own defaults table for N468-1.00, with false as
    // the second argument.
    const QByteArray defaults = kx4sim::Eeprom::defaultsFor("N468-1.00", false);
    struct Case {
        const char *request;
        const char *reply;
        bool scanMode;
    };
    // The second request adds flag byte 01, so its length is 02. The first sums to
    // 02+00+4E+01+71+03 = 0xC5, and both requests get the same acknowledgement.
    const Case cases[] = {
        {"02 00 4E 01 71 03 C5 0D", "02 00 30 01 71 03 A7 0D", false},
        {"02 00 4E 02 71 01 03 C7 0D", "02 00 30 01 71 03 A7 0D", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dump(client.exchange(hex(c.request), 8)), QString::fromLatin1(c.reply));
        // After initialisation, blocks 0xFE and 0xFF return identical bytes, so both areas hold
        // the fresh defaults.
        const QByteArray fresh = read(0xFE, 62);
        EXPECT_EQ(read(0xFF, 62), fresh);
        for (int i = 0; i < 124; ++i) {
            // Word 40 spans bytes 80 and 81. Only byte 81 depends on the flag, and it is checked
            // separately below.
            if (i != 81) {
                EXPECT_EQ(fresh[i], defaults[i]) << i;
            }
        }
        EXPECT_EQ(fresh[81], c.scanMode ? '\x01' : '\0') << "ScanMode marks word 40";
        EXPECT_EQ(device->snapshot().scanModeInit, c.scanMode);
    }
    // Defaults differ from one firmware to the next where a restore keeps the fresh ones.
    const QByteArray other = kx4sim::Eeprom::defaultsFor("N468-2.00", false);
    // Each listed word must differ between the two versions, so passing the wrong version's
    // defaults would fail this check.
    for (int word : {25, 31, 39, 40, 50, 61})
        EXPECT_NE(defaults.mid(2 * word, 2), other.mid(2 * word, 2)) << word;
}

TEST_F(EepromTest, FactoryVariantCopiesTheFactoryData)
{
    // 0x6F copies the factory area into the working area. The factory bytes are read first, to
    // compare against the result.
    const QByteArray factory = read(0xFE, 62);
    EXPECT_EQ(dump(client.exchange(hex("02 00 4E 01 6F 03 C3 0D"), 8)), QStringLiteral("02 00 30 01 6F 03 A5 0D"));
    EXPECT_EQ(read(0xFF, 62), factory);
}

TEST_F(EepromTest, StrictAboutSelectorCountAndLength)
{
    // Each frame breaks exactly one rule. Every one must get '3' at offset 2.
    const QByteArray refused[] = {
        rwFrame(0x4F, hex("83 FE 02 3E")),        // selector 2
        rwFrame(0x4F, hex("83 FE 01 00")),        // no words
        rwFrame(0x4F, hex("83 05 01 02")),        // block 5 needs sub-command 7C
        rwFrame(0x4E, hex("83 00 01 02 AA BB")),  // 2 words announced, 1 sent
        rwFrame(0x4E, hex("71 02")),              // init with an unknown flag
    };
    for (const QByteArray &frame : refused) {
        const QByteArray reply = client.exchange(frame, 8);
        ASSERT_EQ(reply.size(), 8) << dump(frame);
        EXPECT_EQ(reply[2], '3') << dump(frame);
    }
    // Refused frames, including the write and the init, must not add to the EEPROM write counter.
    EXPECT_EQ(device->snapshot().counters.eepromWrites, 0);
}

TEST_F(EepromTest, ReadFaultsWrongCountFlippedReadBackAndLateReply)
{
    device->faults().update([](kx4sim::FaultSettings &f) { f.eepromWrongCount = true; });
    QByteArray reply = client.exchange(hex("02 00 4F 04 83 FE 01 3E 03 18 0D"), 134);
    // With eepromWrongCount set, the count byte announces 0x3D, one fewer than the 62 words asked
    // for.
    EXPECT_EQ(static_cast<quint8>(reply[6]), 0x3D);

    device->faults().update([](kx4sim::FaultSettings &f) {
        f.eepromWrongCount = false;
        f.eepromReadBackFlipOffset = 10;
    });
    const QByteArray data = read(0xFE, 62);
    // The flip only affects reads that follow a write, so before any write two reads still agree.
    EXPECT_EQ(read(0xFE, 62), data) << "no write yet: nothing to read back";
    // This writes the same bytes back into the area that 0xFE reads. Without the fault the data
    // would be unchanged, so the only difference must be byte 10, inverted.
    ASSERT_TRUE(accepted(writeFrame(0xFF, data)));
    QByteArray flipped = data;
    flipped[10] = static_cast<char>(~flipped[10]);
    EXPECT_EQ(read(0xFE, 62), flipped);

    device->faults().update([](kx4sim::FaultSettings &f) {
        f.eepromReadBackFlipOffset = -1;
        f.eepromReplyDelay = 1200ms;
    });
    client.send(hex("02 00 4F 04 83 FE 01 3E 03 18 0D"));
    // The 1200 ms delay means nothing arrives within 700 ms. The full 134-byte reply must still
    // arrive within the 3000 ms allowed next.
    EXPECT_TRUE(client.readFor(700).isEmpty()) << "late: after the tool's 1000 ms";
    EXPECT_EQ(client.read(134, 3000).size(), 134);
}

}  // namespace
