/*
 * Drives BootProtocol's commands over the fixture's scripted link, where each send is answered by
 * a queued reply and time is simulated, so tests can check both the bytes sent and the simulated
 * milliseconds spent. The cases cover acknowledgements that differ per MCU type, error-code lines
 * logged after a refusal, sized and long inquiry responses and how their failures leave the buffer
 * and LastResult, and the bit-rate matching. The last tests use a peer on its own thread to see
 * replies that arrive in pieces or late.
 */
#include "BootFixture.h"
#include "BootReplies.h"

namespace kx4 {
namespace {

using test::Bytes;
using test::Hex;
using test::LongReply;
using test::SettingsFor;
using test::SizedReply;
using test::ThreadedPeer;

// Counts the lines that start with "RX: ", one per read event when debug display is on. It is used
// to prove that a reply was not read in one piece.
int ReadEvents(const test::RecordingLogPane& pane)
{
    int events = 0;
    for (const QString& line : pane.lines) {
        events += line.startsWith(QStringLiteral("RX: ")) ? 1 : 0;
    }
    return events;
}

class BootProtocolTest : public test::BootFixture {};

TEST_F(BootProtocolTest, DeviceSelectionAwaitsTheReplyCodeOfTheMcu)
{
    ShowDebugLines();
    const struct {
        int cpuType;
        const char* reply;
        bool ok;
        const char* errorLine;  // nullptr: no error-code line
    } cases[] = {
        {kCpuRX231, "46", true, nullptr},
        {kCpuRX231, "06 11", false, "エラーコード: 11"},  // an RX630 acknowledgement is a refusal here
        {kCpuRX630, "06", true, nullptr},
        {kCpuRX630, "90 21", false, "エラーコード: 21"},
        {kCpuRX63T, "46 2A", false, "エラーコード: 2A"},
    };
    // ApplySettings switches the MCU type, and the pane and the sent bytes are cleared so each
    // case is checked on its own. The accepted acknowledgement differs per MCU: 0x46 for RX231,
    // 0x06 for RX630. The byte after a refusal is logged as the error code.
    for (const auto& c : cases) {
        ApplySettings(SettingsFor(c.cpuType));
        pane.lines.clear();
        link.sent.clear();
        link.Answer(Bytes(c.reply));
        EXPECT_EQ(protocol.DeviceSelect(image.DeviceCode()), c.ok) << c.reply;
        EXPECT_EQ(protocol.LastResult, c.ok ? 1 : 0);
        EXPECT_EQ(Sent(), Hex(DeviceSelectPacket(McuProfileFor(c.cpuType).deviceCode)));
        EXPECT_EQ(pane.Contains(QString::fromUtf8(c.errorLine ? c.errorLine : "")), c.errorLine != nullptr) << c.reply;
    }
}

// A byte that is not an acknowledgement, with no error code after it, makes the call fail on its
// time-out and write no error-code line.
TEST_F(BootProtocolTest, WrongByteWithoutErrorCodeTimesOutSilently)
{
    ShowDebugLines();
    link.Answer(Bytes("15"));
    EXPECT_FALSE(protocol.SelUserArea());
    EXPECT_EQ(protocol.LastResult, 0);
    for (const QString& line : pane.lines) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("エラーコード"))) << line.toStdString();
    }
}

TEST_F(BootProtocolTest, NoReplyTimesOut)
{
    // LastResult is set first so the test can see the failure clear it. The simulated clock then
    // ends at exactly the bootReply budget: the wait used all of it and no more.
    protocol.LastResult = 1;
    EXPECT_FALSE(protocol.SelErase());
    EXPECT_EQ(protocol.LastResult, 0);
    EXPECT_EQ(Sent(), "48");
    EXPECT_EQ(link.NowMs(), static_cast<std::uint32_t>(Timing().bootReply.count()));
}

TEST_F(BootProtocolTest, BareCommandsAndTheirAcknowledgements)
{
    const struct {
        const char* name;
        bool (BootProtocol::*command)();
        const char* sent;
    } cases[] = {
        {"SelUserBootArea", &BootProtocol::SelUserBootArea, "42"},
        {"SelUserArea", &BootProtocol::SelUserArea, "43"},
        {"SelErase", &BootProtocol::SelErase, "48"},
        {"UserBootBlankCheck", &BootProtocol::UserBootBlankCheck, "4C"},
        {"UserAreaBlankCheck", &BootProtocol::UserAreaBlankCheck, "4D"},
        {"EnLockBit", &BootProtocol::EnLockBit, "7A"},
        {"DisaLockBit", &BootProtocol::DisaLockBit, "75"},
    };
    for (const auto& c : cases) {
        link.sent.clear();
        // Each bare command is a single byte, acknowledged with 0x06.
        link.Answer(Bytes("06"));
        EXPECT_TRUE((protocol.*c.command)()) << c.name;
        EXPECT_EQ(Sent(), c.sent) << c.name;
    }
}

TEST_F(BootProtocolTest, CommandsWithDataSendTheirPackets)
{
    const std::array<std::uint8_t, 256> unit{};
    const struct {
        const char* name;
        std::function<bool()> command;
        QByteArray sent;
    } cases[] = {
        {"SelectClockMode", [&] { return protocol.SelectClockMode(0); }, Bytes("11 01 00 EE")},
        {"BlockErase", [&] { return protocol.BlockErase(0xFF); }, Bytes("58 01 FF A8")},
        {"BlockEraseAt", [&] { return protocol.BlockEraseAt(0xFFFFFFFF); }, Bytes("59 04 FF FF FF FF A7")},
        {"Write256Bytes end", [&] { return protocol.Write256Bytes(0xFFFFFFFF, {}); }, Bytes("50 FF FF FF FF B4")},
        {"Write256Bytes", [&] { return protocol.Write256Bytes(0xFFFC0000, unit); }, ProgramPacket(0xFFFC0000, unit)},
        {"ProgLockBit", [&] { return protocol.ProgLockBit(0xFFFEFFFF); }, LockBitPacket(0x77, 0xFFFEFFFF)},
        {"SendNewBitRate", [&] { return protocol.SendNewBitRate(1152, 1356, 4, 2); },
         Bytes("3F 07 04 80 05 4C 02 04 02 DD")},
    };
    // The longer expected packets come from the same builders that BootPacketTest checks, so this
    // test covers only what is sent and the acknowledgement.
    for (const auto& c : cases) {
        link.sent.clear();
        link.Answer(Bytes("06"));
        EXPECT_TRUE(c.command()) << c.name;
        EXPECT_EQ(Sent(), Hex(c.sent)) << c.name;
    }
}

TEST_F(BootProtocolTest, InquiriesReadTheirSizedResponses)
{
    const struct {
        const char* name;
        bool (BootProtocol::*inquiry)(BootBuffer&);
        std::uint8_t command;
    } cases[] = {
        {"SupportDevice", &BootProtocol::SupportDevice, 0x20},
        {"ClockInfo", &BootProtocol::ClockInfo, 0x21},
        {"TeibaiInfo", &BootProtocol::TeibaiInfo, 0x22},
        {"GetClockInfo", &BootProtocol::GetClockInfo, 0x23},
        {"BootAreaInfo", &BootProtocol::BootAreaInfo, 0x24},
        {"UserAreaInfo", &BootProtocol::UserAreaInfo, 0x25},
        {"WriteSizeInfo", &BootProtocol::WriteSizeInfo, 0x27},
        {"DataAreaChk", &BootProtocol::DataAreaChk, 0x2A},
        {"DataAreaInfo", &BootProtocol::DataAreaInfo, 0x2B},
        {"UserBootSumCheck", &BootProtocol::UserBootSumCheck, 0x4A},
        {"UserAreaSumCheck", &BootProtocol::UserAreaSumCheck, 0x4B},
        {"BootProgInfo", &BootProtocol::BootProgInfo, 0x4F},
        {"DataSumCheck", &BootProtocol::DataSumCheck, 0x61},
    };
    for (const auto& c : cases) {
        link.sent.clear();
        // The reply code is the command code plus 0x10, taken from InquiryReply. The buffer keeps
        // the whole reply, header and checksum included, so its length must equal the reply size.
        const QByteArray reply = SizedReply(bootcode::InquiryReply(c.command), Bytes("01 02 03"));
        link.Answer(reply);
        BootBuffer buffer;
        EXPECT_TRUE((protocol.*c.inquiry)(buffer)) << c.name;
        EXPECT_EQ(Sent(), Hex(QByteArray(1, static_cast<char>(c.command)))) << c.name;
        ASSERT_EQ(buffer.length, reply.size()) << c.name;
        EXPECT_EQ(Hex(QByteArray(reinterpret_cast<const char*>(buffer.bytes.data()), buffer.length)), Hex(reply));
    }
}

TEST_F(BootProtocolTest, SizedResponseWithWrongFirstByteFailsAtOnceAndLeavesTheBytes)
{
    // A complete reply of the wrong inquiry: nothing of it is consumed.
    const QByteArray reply = SizedReply(0x35, Bytes("00 00 00 00 00 00 00 00"));
    link.Answer(reply);
    // A 20 s reply budget makes any wait show up on the simulated clock.
    ScopedTiming slow([] {
        TimingTable t = FastTiming();
        t.bootReply = Millis{20000};
        return t;
    }());
    BootBuffer buffer;
    protocol.LastResult = 1;
    EXPECT_FALSE(protocol.SupportDevice(buffer));
    EXPECT_EQ(link.NowMs(), 0U);  // at once, not at the 20 s time-out
    EXPECT_EQ(protocol.LastResult, 0);
    EXPECT_EQ(buffer.length, 0);
    // The wrong reply stays unread in the link; at least two of its bytes are still there.
    EXPECT_GE(link.RxAvailable(), 2);
}

TEST_F(BootProtocolTest, SizedResponseWithWrongChecksumKeepsTheBytes)
{
    QByteArray reply = SizedReply(0x5F, Bytes("3F 00"));
    // Worked example: 5F + 02 + 3F + 00 = 0xA0, so SizedReply appends 0x60. The next line spoils
    // it to 0x61.
    EXPECT_EQ(Hex(reply), "5F 02 3F 00 60");
    reply[4] = '\x61';
    link.Answer(reply);
    BootBuffer buffer;
    EXPECT_FALSE(protocol.BootProgInfo(buffer));
    // After a checksum failure the buffer still holds all five received bytes, the bad checksum
    // included.
    ASSERT_EQ(buffer.length, 5);
    EXPECT_EQ(Hex(QByteArray(reinterpret_cast<const char*>(buffer.bytes.data()), 5)), "5F 02 3F 00 61");
}

TEST_F(BootProtocolTest, SizeByteIsUnsigned)
{
    QByteArray data(200, '\0');
    for (int i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i);
    }
    link.Answer(SizedReply(0x30, data));
    BootBuffer buffer;
    ASSERT_TRUE(protocol.SupportDevice(buffer));
    // A size byte of 200 would be negative if read as a signed char. Length 203 is the reply code,
    // the size byte, 200 data bytes and the checksum. Index 201 holds the last data byte, 199.
    EXPECT_EQ(buffer.length, 203);
    EXPECT_EQ(buffer.SizedData().size(), 200U);
    EXPECT_EQ(buffer[202 - 1], 199);
}

TEST_F(BootProtocolTest, MemoryReadTakesTheLongResponse)
{
    QByteArray data(256, '\0');
    for (int i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(255 - i);
    }
    link.Answer(LongReply(0x52, data));
    ASSERT_TRUE(protocol.MemRead(1, 0xFFFA0000, 256, false));
    EXPECT_EQ(Sent(), "52 09 01 FF FA 00 00 00 00 01 00 AA");
    // 262 = a five-byte header (the reply code and a four-byte size, as the 52 00 00 07 D0 reply
    // below shows) + 256 data bytes + the checksum. So index 5 is the first data byte, 255, and
    // index 260 is the last, 0.
    EXPECT_EQ(protocol.BootResponseBuffer.length, 262);
    EXPECT_EQ(protocol.BootResponseBuffer[5], 255);
    EXPECT_EQ(protocol.BootResponseBuffer[260], 0);
}

TEST_F(BootProtocolTest, AlternativeMemoryReadStillAwaits52)
{
    // The FF command form is still answered by a reply that starts with 0x52, like the plain form.
    link.Answer(LongReply(0x52, QByteArray(256, '\x11')));
    ASSERT_TRUE(protocol.MemRead(1, 0xFFFA0000, 256, true));
    EXPECT_EQ(Sent(), "FF 09 01 FF FA 00 00 00 00 01 00 FD");
}

TEST_F(BootProtocolTest, LongResponseLargerThanTheBufferFailsCleanly)
{
    // Declares 2000 data bytes: more than the 1280-byte buffer can hold.
    QByteArray reply = Bytes("52 00 00 07 D0");
    reply.append(QByteArray(300, '\x00'));
    link.Answer(reply);
    protocol.LastResult = 1;
    // The over-long size is refused without copying into the buffer: its length stays 0 and
    // LastResult is cleared.
    EXPECT_FALSE(protocol.MemRead(1, 0xFFFA0000, 2000, false));
    EXPECT_EQ(protocol.LastResult, 0);
    EXPECT_EQ(protocol.BootResponseBuffer.length, 0);
}

TEST_F(BootProtocolTest, LongResponseWithWrongFirstByteLeavesLastResult)
{
    link.Answer(Bytes("80 2A 00 00 00"));
    protocol.LastResult = 1;
    EXPECT_FALSE(protocol.MemRead(1, 0xFFFA0000, 256, false));
    // Unlike the sized response, a long response with the wrong first byte leaves LastResult as it
    // was.
    EXPECT_EQ(protocol.LastResult, 1);
}

TEST_F(BootProtocolTest, StateTransitionStatusPerMcu)
{
    const struct {
        int cpuType;
        const char* reply;
        bool ok;
        std::uint8_t status;
    } cases[] = {
        {kCpuRX231, "06", true, 0x06}, {kCpuRX231, "16", true, 0x16}, {kCpuRX231, "26", false, 0x26},
        {kCpuRX630, "26", true, 0x26}, {kCpuRX630, "16", true, 0x16}, {kCpuRX630, "06", false, 0x06},
        {kCpuRX63T, "26", true, 0x26}, {kCpuRX231, "", false, 0x00},
    };
    // EraseStatusSet sends 0x40, and each MCU accepts different status bytes. The status byte is
    // written even when it is refused. With no reply it becomes 0x00 instead of keeping the 0xAA
    // set before the call.
    for (const auto& c : cases) {
        ApplySettings(SettingsFor(c.cpuType));
        link.sent.clear();
        link.Answer(Bytes(c.reply));
        std::uint8_t status = 0xAA;
        EXPECT_EQ(protocol.EraseStatusSet(status), c.ok) << c.cpuType << " " << c.reply;
        EXPECT_EQ(status, c.status) << c.cpuType << " " << c.reply;
        EXPECT_EQ(Sent(), "40");
    }
}

TEST_F(BootProtocolTest, IdCodeAcknowledgementPerMcuAndMaskedDump)
{
    ShowDebugLines();
    const QByteArray code = QByteArrayLiteral("QW7ZP2MX9KL4TB8N");
    const auto span = std::span(reinterpret_cast<const std::uint8_t*>(code.constData()), 16);
    const struct {
        int cpuType;
        const char* reply;
        bool ok;
    } cases[] = {{kCpuRX231, "06", true}, {kCpuRX231, "26", false}, {kCpuRX630, "26", true}, {kCpuRX630, "06", false}};
    for (const auto& c : cases) {
        ApplySettings(SettingsFor(c.cpuType));
        link.sent.clear();
        pane.lines.clear();
        link.Answer(Bytes(c.reply));
        EXPECT_EQ(protocol.IdCodeCheck(span), c.ok) << c.cpuType << " " << c.reply;
        // The sixteen code bytes go out unchanged after the two header bytes.
        EXPECT_EQ(link.SentBytes().mid(2, 16), code);
        ASSERT_FALSE(pane.lines.isEmpty());
        const QString dump = pane.lines.first();
        // The debug dump masks each code byte as "** " but shows the header and the checksum, so
        // the code itself is not written to the pane.
        EXPECT_EQ(dump, QStringLiteral("TX: 60 10 ") + QStringLiteral("** ").repeated(16) +
                            Hex(link.SentBytes().right(1)) + QLatin1Char(' '));
    }
}

TEST_F(BootProtocolTest, LockBitStatus)
{
    ShowDebugLines();
    const struct {
        const char* reply;
        bool ok;
        std::uint8_t status;
        bool errorLine;
    } cases[] = {{"40", true, 0x40, false}, {"00", true, 0x00, false}, {"F1 2A", false, 0x2A, true}};
    for (const auto& c : cases) {
        link.sent.clear();
        pane.lines.clear();
        link.Answer(Bytes(c.reply));
        std::uint8_t status = 0xAA;
        EXPECT_EQ(protocol.ReadLockBitStatus(0xFFFEFFFF, status), c.ok) << c.reply;
        EXPECT_EQ(status, c.status) << c.reply;
        EXPECT_EQ(protocol.LastResult, c.ok ? 1 : 0);
        EXPECT_EQ(Sent(), "71 04 01 FE FF FF 8E");
        EXPECT_EQ(pane.Contains(QStringLiteral("エラーコード: 2A")), c.errorLine) << c.reply;
    }
}

// The reply bytes come apart: the error code after the negative acknowledgement,
// within the same budget.
TEST_F(BootProtocolTest, AcknowledgementAndErrorCodeInSeparateReadEvents)
{
    ShowDebugLines();
    link.Answer(Bytes("15"));
    link.ArriveAt(60, Bytes("11"));
    EXPECT_FALSE(protocol.DeviceSelect("8a02"));
    EXPECT_TRUE(pane.Contains(QStringLiteral("エラーコード: 11")));
    // The clock stops at 60 ms, when the error code arrives, not at the end of the reply budget.
    EXPECT_EQ(link.NowMs(), 60U);
}

TEST_F(BootProtocolTest, BitRateMatching)
{
    // The first zero is echoed: then the confirmation request and its answer.
    link.Answer(Bytes("00"));
    link.Answer(Bytes("E6"));
    ASSERT_TRUE(protocol.MatchBitRate());
    // Only one zero went out because the first was echoed. 0x55 asks for confirmation, and 0xE6 is
    // the answer that passes.
    EXPECT_EQ(Sent(), "00 55");
}

TEST_F(BootProtocolTest, MatchingFailsWithoutAnyEcho)
{
    EXPECT_FALSE(protocol.MatchBitRate());
    // With no echo, the matching sends thirty zeros before it gives up.
    EXPECT_EQ(Sent(), Hex(QByteArray(30, '\0')));
}

TEST_F(BootProtocolTest, MatchingFailsWhenTheFirstByteIsNotZero)
{
    link.Answer(Bytes("80"));
    EXPECT_FALSE(protocol.MatchBitRate());
    // No 0x55 follows: only the matching zero went out.
    EXPECT_EQ(Sent(), "00");
}

TEST_F(BootProtocolTest, MatchingFailsWithoutTheConfirmation)
{
    link.Answer(Bytes("00"));
    link.Answer(Bytes("FF"));
    // A confirmation other than 0xE6 fails the matching after 0x55 has been sent.
    EXPECT_FALSE(protocol.MatchBitRate());
    EXPECT_EQ(Sent(), "00 55");
}

// --- against a peer on its own thread, which answers while the tool sleeps ----

class ThreadedBootTest : public test::ThreadedBootFixture {};

TEST_F(ThreadedBootTest, SizedResponseSpreadOverSeveralReadEvents)
{
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    const QByteArray reply = SizedReply(0x35, Bytes("01 FF FC 00 00 FF FF FF FF"));
    // The peer sends the reply in pieces with 40 ms pauses, so the protocol must gather it across
    // read events. ReadEvents then shows that more than one read happened.
    Connect({ThreadedPeer::Spread(1, reply, 4, Millis{40})});
    BootBuffer buffer;
    ASSERT_TRUE(protocol.UserAreaInfo(buffer));
    EXPECT_EQ(buffer.length, reply.size());
    EXPECT_GE(ReadEvents(pane), 2);
}

TEST_F(ThreadedBootTest, LateEchoAfterTheLastTryIsAccepted)
{
    // Twenty-nine zeros get no answer and the thirtieth is echoed 80 ms late. The matching must
    // still accept that echo and go on to send 0x55.
    std::vector<ThreadedPeer::Step> script(29, ThreadedPeer::Silent(1));
    // The echo of the 30th zero comes after that try has looked, within the lead-out.
    script.push_back(ThreadedPeer::Answer(1, Bytes("00"), Millis{80}));
    script.push_back(ThreadedPeer::AnswerAfter(0x00, 1, Bytes("E6")));
    Connect(std::move(script));
    ASSERT_TRUE(protocol.MatchBitRate());
    // 31 bytes: the thirty zeros and the confirmation request.
    EXPECT_EQ(Sent(31), Hex(QByteArray(30, '\0')) + " 55");
}

}  // namespace
}  // namespace kx4
