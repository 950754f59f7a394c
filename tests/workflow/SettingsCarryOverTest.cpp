/*
 * Tests SettingsCarryOver, which reads the two 124-byte EEPROM settings blocks and re-initialises
 * the EEPROM. It then reads block FE again for the new defaults, writes the saved words back
 * except those that take the defaults, and reads both blocks back. RestoreOnScriptTest queues
 * canned replies on a ScriptedLink and compares every sent byte with frames rebuilt here by Frame.
 * RestoreOnSimTest runs the same restore against the simulated device and checks its EEPROM
 * contents and counters. Merged predicts what the write-back must leave in each block.
 */
#include "ScriptedLink.h"
#include "SettingsCarryOver.h"
#include "SimLink.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx4::test {
namespace {

// Both settings blocks compared here are 124 bytes, that is 62 two-byte words.
constexpr int kSettingsBytes = 124;

// Byte i is (i*5 + seed) & 0xFF, so seed 0x11 gives 11 16 1B ... Two different seeds give blocks
// that differ at every offset.
QByteArray Pattern(int seed)
{
    QByteArray bytes(kSettingsBytes, '\0');
    for (int i = 0; i < kSettingsBytes; ++i) {
        bytes[i] = static_cast<char>((i * 5 + seed) & 0xFF);
    }
    return bytes;
}

// The byte offset halved gives the word. Offsets 50 and 51 (word 25) and every byte from 80
// through 123 (words 40..61) take the fresh default.
bool IsFreshOffset(int offset)
{
    const int word = offset / 2;
    return word == 25 || word == 31 || word == 39 || (word >= 40 && word <= 61);
}

// `saved` with the fresh-default words taken from `fresh`.
QByteArray Merged(const QByteArray& saved, const QByteArray& fresh)
{
    // Starts from the saved block and overwrites only the fresh-default bytes, which is what the
    // R/W should hold after the write-back.
    QByteArray merged = saved;
    for (int i = 0; i < kSettingsBytes; ++i) {
        if (IsFreshOffset(i)) {
            merged[i] = fresh[i];
        }
    }
    return merged;
}

// The frame is 02, 00, the command, the data length, the data, 03, then the low byte of the sum of
// all earlier bytes, then 0D. A read of block FE, Frame(0x4F, 83 FE 01 3E), sums to 0x218 and so
// ends 03 18 0D.
QByteArray Frame(std::uint8_t command, const QByteArray& data)
{
    QByteArray frame;
    frame.append('\x02').append('\x00').append(static_cast<char>(command)).append(static_cast<char>(data.size()));
    frame.append(data).append('\x03');
    unsigned sum = 0;
    for (const char b : frame) {
        sum += static_cast<std::uint8_t>(b);
    }
    return frame.append(static_cast<char>(sum & 0xFF)).append('\x0D');
}

// Replies have the request's shape with the status in the command's place.
QByteArray ReadReply(const QByteArray& data)
{
    return Frame(0x30, Bytes("83 01 3E") + data);
}

// A one-byte reply; the tests pass 0x31 where the R/W should refuse a step.
QByteArray Ack(std::uint8_t status = 0x30)
{
    return Frame(status, Bytes("83"));
}

// Writes `words` words to `block`, so data must hold 2*words bytes. The factory-block write of 62
// words is 4 header + 4 prefix + 124 data + 3 trailer = 135 bytes.
QByteArray WriteRequest(std::uint8_t block, std::uint8_t words, const QByteArray& data)
{
    return Frame(0x4E, QByteArray(1, '\x83') + static_cast<char>(block) + '\x01' + static_cast<char>(words) + data);
}

// The restore over a scripted link: every request pinned byte for byte.
class RestoreOnScriptTest : public ::testing::Test {
protected:
    // A R/W that answers every request of a write-back: the fresh defaults of block FE,
    // the five writes, then the merged blocks on the read-back.
    void ExpectWriteBack()
    {
        // Replies are consumed in order, so they are queued in the order the restore sends its
        // requests. The two read-backs already hold the merged contents the writes should leave.
        link.Answer(ReadReply(fresh));
        for (int write = 0; write < 5; ++write) {
            link.Answer(Ack());
        }
        link.Answer(ReadReply(Merged(factory, fresh)));
        link.Answer(ReadReply(Merged(all, fresh)));
    }
    // ... and of the whole restore: both reads and the re-initialisation first.
    void ExpectWholeRestore()
    {
        link.Answer(ReadReply(factory));
        link.Answer(ReadReply(all));
        link.Answer(Ack());
        ExpectWriteBack();
    }

    ScopedTiming timing{FastTiming()};
    ScriptedLink link;
    const QByteArray factory = Pattern(0x11);
    const QByteArray all = Pattern(0x80);
    const QByteArray fresh = Pattern(0x47);
};

TEST_F(RestoreOnScriptTest, EveryRequestIsByteExactAndTheBlockTwoTailIsZeros)
{
    const QByteArray mergedFactory = Merged(factory, fresh);
    const QByteArray mergedAll = Merged(all, fresh);
    ExpectWholeRestore();

    SettingsCarryOver restore(link, false);
    EXPECT_TRUE(restore.Run());
    EXPECT_EQ(restore.FailedStep(), 0);

    // Block 2 takes 39 words, 78 bytes: bytes 60..123 of the merged block followed by 14 zeros.
    const QByteArray blockTwo = mergedAll.mid(60, 64) + QByteArray(14, '\0');
    // Order on the wire: read FE and FF, re-initialise, read FE again for the fresh defaults,
    // write the factory block and blocks 0 to 3, then read FE and FF back.
    const QByteArray expected = Bytes("02 00 4F 04 83 FE 01 3E 03 18 0D") + Bytes("02 00 4F 04 83 FF 01 3E 03 19 0D") +
                                Bytes("02 00 4E 01 71 03 C5 0D") + Bytes("02 00 4F 04 83 FE 01 3E 03 18 0D") +
                                WriteRequest(0xFF, 62, mergedFactory) + WriteRequest(0, 20, mergedAll.mid(0, 40)) +
                                WriteRequest(1, 10, mergedAll.mid(40, 20)) + WriteRequest(2, 39, blockTwo) +
                                WriteRequest(3, 24, mergedAll.mid(76, 48)) + Bytes("02 00 4F 04 83 FE 01 3E 03 18 0D") +
                                Bytes("02 00 4F 04 83 FF 01 3E 03 19 0D");
    EXPECT_EQ(Hex(link.SentBytes()), Hex(expected));
}

TEST_F(RestoreOnScriptTest, ScanModeSelectsTheReinitialisationFrame)
{
    struct Case {
        bool scanMode;
        const char* frame;
    };
    // The scan-mode frame carries one more data byte, 01. Its length byte is therefore 02, and its
    // checksum rises by two, from C5 to C7.
    const Case cases[] = {{false, "02 00 4E 01 71 03 C5 0D"}, {true, "02 00 4E 02 71 01 03 C7 0D"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        // The same link serves both cases, so the previous case's sent bytes are cleared. Each
        // case queues exactly the three replies its three requests consume.
        link.sent.clear();
        link.Answer(ReadReply(factory));
        link.Answer(ReadReply(all));
        link.Answer(Ack(0x31));
        SettingsCarryOver restore(link, c.scanMode);
        EXPECT_FALSE(restore.Run());
        EXPECT_EQ(restore.FailedStep(), 3);
        // mid(22) skips the two 11-byte reads. Since the re-initialisation was refused, its frame
        // must be all that remains.
        EXPECT_EQ(Hex(link.SentBytes().mid(22)), QString::fromLatin1(c.frame)) << "and nothing after the refusal";
    }
}

TEST_F(RestoreOnScriptTest, ARefusedWriteStopsTheRestore)
{
    link.Answer(ReadReply(factory));
    link.Answer(ReadReply(all));
    link.Answer(Ack());
    link.Answer(ReadReply(fresh));
    link.Answer(Ack());
    link.Answer(Ack());
    // The third write, for block 1, is refused; this is step 7 of the restore.
    link.Answer(Ack(0x31));
    SettingsCarryOver restore(link, false);
    EXPECT_FALSE(restore.Run());
    EXPECT_EQ(restore.FailedStep(), 7);
    // Sent: two reads, the re-initialisation, the fresh read, then the factory, block-0 and
    // block-1 writes.
    EXPECT_EQ(link.SentBytes().size(), 11 + 11 + 8 + 11 + 135 + 51 + 31) << "blocks 2 and 3 are not written";
}

TEST_F(RestoreOnScriptTest, TheReadBlocksAreKeptBeforeTheReinitialisation)
{
    link.Answer(ReadReply(factory));
    link.Answer(ReadReply(all));
    link.Answer(Ack(0x31));  // the re-initialisation refused: enough to see the order
    QByteArray keptFactory;
    QByteArray keptAll;
    qsizetype receivedWhenKept = -1;
    RestoreHooks hooks;
    // The spans are copied inside the hook because the test reads them after the restore returns.
    // The sent-byte count at that moment shows where in the sequence the hook ran.
    hooks.keepBackup = [&](std::span<const std::uint8_t> factoryBlock, std::span<const std::uint8_t> allBlock) {
        keptFactory = QByteArray(reinterpret_cast<const char*>(factoryBlock.data()), factoryBlock.size());
        keptAll = QByteArray(reinterpret_cast<const char*>(allBlock.data()), allBlock.size());
        receivedWhenKept = link.SentBytes().size();
        return true;
    };
    SettingsCarryOver restore(link, false, hooks);
    EXPECT_FALSE(restore.Run());
    EXPECT_EQ(keptFactory, factory);
    EXPECT_EQ(keptAll, all);
    EXPECT_EQ(receivedWhenKept, 22) << "after both reads, before the re-initialisation was sent";
    EXPECT_EQ(restore.FailedStep(), 3);
}

TEST_F(RestoreOnScriptTest, WithoutAKeptCopyTheEepromIsNotReinitialised)
{
    link.Answer(ReadReply(factory));
    link.Answer(ReadReply(all));
    RestoreHooks hooks;
    // Refusing to keep the copy must stop the restore before the re-initialisation. Only the two
    // 11-byte reads go out.
    hooks.keepBackup = [](std::span<const std::uint8_t>, std::span<const std::uint8_t>) { return false; };
    SettingsCarryOver restore(link, false, hooks);
    EXPECT_FALSE(restore.Run());
    EXPECT_TRUE(restore.BackupRefused());
    EXPECT_EQ(link.SentBytes().size(), 22) << "only the two reads";
}

TEST_F(RestoreOnScriptTest, ACancelDuringTheWriteBackWaitsForItsEnd)
{
    ExpectWholeRestore();
    CancelGate gate([this] { link.cancel.Cancel(); });
    // The operator stops the program as the re-initialisation goes out.
    bool deferred = false;
    link.onSend = [&](const QByteArray&) {
        // 30 bytes are the two 11-byte reads plus the 8-byte re-initialisation, the moment from
        // which the EEPROM holds no saved settings until the write-back ends.
        if (link.SentBytes().size() == 30) {
            deferred = gate.Request();
        }
    };
    RestoreHooks hooks;
    hooks.gate = &gate;
    SettingsCarryOver restore(link, false, hooks);
    EXPECT_TRUE(restore.Run()) << restore.FailedStep();
    EXPECT_TRUE(deferred);
    EXPECT_TRUE(link.Cancelled()) << "the stop took effect once the settings were back";
    EXPECT_FALSE(gate.Held());
}

TEST_F(RestoreOnScriptTest, ABackupIsWrittenBackWithTheFreshDefaultsOfBlockFE)
{
    const QByteArray mergedFactory = Merged(factory, fresh);
    const QByteArray mergedAll = Merged(all, fresh);
    ExpectWriteBack();

    SettingsCarryOver restore(link, false);
    // Wraps a block's bytes as a span without copying, since WriteBack takes spans.
    const auto bytes = [](const QByteArray& block) {
        return std::span(reinterpret_cast<const std::uint8_t*>(block.constData()),
                         static_cast<std::size_t>(block.size()));
    };
    // WriteBack alone: the caller supplies the saved blocks, so there are no first reads and no
    // re-initialisation.
    EXPECT_TRUE(restore.WriteBack(bytes(factory), bytes(all))) << restore.FailedStep();

    const QByteArray blockTwo = mergedAll.mid(60, 64) + QByteArray(14, '\0');
    const QByteArray expected = Bytes("02 00 4F 04 83 FE 01 3E 03 18 0D") + WriteRequest(0xFF, 62, mergedFactory) +
                                WriteRequest(0, 20, mergedAll.mid(0, 40)) + WriteRequest(1, 10, mergedAll.mid(40, 20)) +
                                WriteRequest(2, 39, blockTwo) + WriteRequest(3, 24, mergedAll.mid(76, 48)) +
                                Bytes("02 00 4F 04 83 FE 01 3E 03 18 0D") + Bytes("02 00 4F 04 83 FF 01 3E 03 19 0D");
    EXPECT_EQ(Hex(link.SentBytes()), Hex(expected)) << "no re-initialisation";
}

TEST(SettingsCarryOverOffsets, FreshDefaultsAreWords25_31_39And40To61)
{
    for (int offset = 0; offset < kSettingsBytes; ++offset) {
        // Checks every offset of the block against the rule above, plus 124, the first offset past
        // the end.
        EXPECT_EQ(SettingsCarryOver::TakesFreshDefault(offset), IsFreshOffset(offset)) << offset;
    }
    EXPECT_FALSE(SettingsCarryOver::TakesFreshDefault(124));
}

// The restore against the simulated reader/writer.
class RestoreOnSimTest : public ::testing::Test {
protected:
    void Start(const kx4sim::DeviceConfig& config)
    {
        ASSERT_TRUE(sim.Start(config, &prompts));
        ASSERT_TRUE(sim.Connect());
    }
    void Start() { Start(SimLink::Config(115200, 115200)); }

    ScopedTiming timing{FastTiming()};
    RecordingPrompts prompts;
    SimLink sim;
};

TEST_F(RestoreOnSimTest, SavedWordsComeBackAndFreshDefaultsStay)
{
    kx4sim::DeviceConfig config = SimLink::Config(115200, 115200);
    // Each simulated EEPROM image is 256 bytes: the 124-byte settings pattern followed by 132
    // filler bytes.
    config.eepromWork = Pattern(0x21) + QByteArray(132, '\x77');
    config.eepromFactory = Pattern(0x93) + QByteArray(132, '\x66');
    Start(config);

    SettingsCarryOver restore(*sim.controller, false);
    ASSERT_TRUE(restore.Run()) << restore.FailedStep();

    const kx4sim::Snapshot after = sim.device->snapshot();
    EXPECT_TRUE(after.eepromSettingsKept);
    int freshBytesChanged = 0;
    for (int i = 0; i < kSettingsBytes; ++i) {
        if (IsFreshOffset(i)) {
            // A fresh-default byte must match in both blocks after the restore, because both were
            // written from the same fresh read.
            EXPECT_EQ(after.eepromWork[i], after.eepromFactory[i]) << "both blocks hold the new default at " << i;
            freshBytesChanged += after.eepromWork[i] != config.eepromWork[i] ? 1 : 0;
        } else {
            EXPECT_EQ(after.eepromWork[i], config.eepromWork[i]) << i;
            EXPECT_EQ(after.eepromFactory[i], config.eepromFactory[i]) << i;
        }
    }
    // At least one default must differ from the saved value; otherwise a carried-over byte could
    // not be told from a default.
    EXPECT_GT(freshBytesChanged, 0) << "the defaults differ from the saved values";
    // Five reads: the two first reads, the fresh read and the two read-backs. Five writes: the
    // factory block and blocks 0 to 3.
    EXPECT_EQ(after.counters.eepromReads, 5);
    EXPECT_EQ(after.counters.eepromWrites, 5);
    EXPECT_EQ(after.counters.eepromInits, 1);
    EXPECT_FALSE(after.scanModeInit);
}

TEST_F(RestoreOnSimTest, ScanModeReachesTheReaderWriter)
{
    Start();
    EXPECT_TRUE(RestoreReaderSettings(*sim.controller, true));
    EXPECT_TRUE(sim.device->snapshot().scanModeInit);
}

TEST_F(RestoreOnSimTest, EachFaultFailsAtItsStep)
{
    struct Case {
        const char* name;
        std::function<void(kx4sim::FaultSettings&)> fault;
        // The fault starts when this request label is logged for the given time (1-based);
        // without a label it holds from the start.
        const char* triggerLabel;
        int triggerOccurrence;
        int failedStep;
        int writes;
    };
    // The reply comes 400 ms after the configured reply wait has run out.
    const auto late = Timing().rwReply + std::chrono::milliseconds(400);
    const Case cases[] = {
        {"repeated count 0x3D", [](kx4sim::FaultSettings& f) { f.eepromWrongCount = true; }, nullptr, 0, 1, 0},
        {"a late reply", [late](kx4sim::FaultSettings& f) { f.eepromReplyDelay = late; }, nullptr, 0, 1, 0},
        // The status byte arrives garbled: the write is done, but not accepted as far as the tool can tell.
        {"refused status of the block-2 write", [](kx4sim::FaultSettings& f) { f.garbleReplyBytes = 3; },
         "EEPROM_RDWR_CMD3 TX: ", 1, 7, 4},
        {"refused status of the re-initialisation", [](kx4sim::FaultSettings& f) { f.garbleReplyBytes = 3; },
         "EEPROM_INIT_CMD: ", 1, 3, 0},
        {"one byte differs in the factory read-back", [](kx4sim::FaultSettings& f) { f.eepromReadBackFlipOffset = 17; },
         nullptr, 0, 8, 5},
        {"one fresh-default byte differs in the whole-EEPROM read-back",
         [](kx4sim::FaultSettings& f) { f.eepromReadBackFlipOffset = 100; }, "Read All EEPROM RX: ", 2, 9, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimLink link;
        ASSERT_TRUE(link.Start(SimLink::Config(115200, 115200), &prompts));
        ASSERT_TRUE(link.Connect());
        // The debug and transmit display switches make the controller log the request labels that
        // the triggers below watch for.
        test::SetDisplaySwitch(*link.controller, &DisplaySwitches::fDispDebugInfo, 1);
        test::SetDisplaySwitch(*link.controller, &DisplaySwitches::fDispTxInfo, 1);
        int seen = 0;
        if (c.triggerLabel == nullptr) {
            link.device->faults().update(c.fault);
        } else {
            // The fault is switched on from the log pane when the labelled request is logged for
            // the c.triggerOccurrence-th time. Every request before that runs without it.
            link.pane.onLine = [&](const QString& line) {
                if (line == QString::fromLatin1(c.triggerLabel) && ++seen == c.triggerOccurrence) {
                    link.device->faults().update(c.fault);
                }
            };
        }

        SettingsCarryOver restore(*link.controller, false);
        EXPECT_FALSE(restore.Run());
        EXPECT_EQ(restore.FailedStep(), c.failedStep);
        // Faults at steps 1 and 3 come before any write. The read-back faults at steps 8 and 9
        // come after all five writes.
        EXPECT_EQ(link.device->snapshot().counters.eepromWrites, c.writes);
    }
}

}  // namespace
}  // namespace kx4::test
