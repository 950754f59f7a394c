/*
 * Tests the start-up search for the KX4 reader/writer in layers. The model-name rule and the
 * speed-index mapping are checked as plain functions. ProbeReaderWriter and CheckModelName are
 * then checked byte for byte over a scripted link that hands back canned replies in order. Last,
 * whole checks run through DetectionRig against a simulated device server and reader/writer,
 * reading its counters, the log pane, the prompts and the busy-notice events. These tests show the
 * search trying 19200, 38400, 9600 and 115200 in that order and never 57600. Every test runs under
 * the fast timing table unless it changes one entry.
 */
#include "DetectionRig.h"
#include "FakePeer.h"
#include "RwCommands.h"
#include "ScriptedLink.h"
#include "TestSupport.h"
#include "Timing.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace kx4::test {
namespace {

// --- the model rule, the speed mapping -----------------------------------------------

TEST(DetectionModel, ModelMustBeALeadingPartOfN468)
{
    // Nine bytes: the model followed by five spaces. Changing any single byte to X is refused, so
    // the trailing spaces are part of what is compared.
    const QByteArray accepted("N468     ");
    EXPECT_TRUE(ReaderDetection::IsAcceptedModel(accepted));
    for (int i = 0; i < accepted.size(); ++i) {
        QByteArray changed = accepted;
        changed[i] = 'X';
        EXPECT_FALSE(ReaderDetection::IsAcceptedModel(changed)) << i;
    }
    // Only the bytes before the first NUL are compared, and they must be a leading part of the
    // accepted bytes. An empty prefix passes, and so does "N46". "N469" fails, and so does
    // lowercase.
    EXPECT_TRUE(ReaderDetection::IsAcceptedModel(QByteArray("\0N469XXXX", 9))) << "empty text passes";
    EXPECT_TRUE(ReaderDetection::IsAcceptedModel(QByteArray("N46\0XXXXX", 9)));
    EXPECT_FALSE(ReaderDetection::IsAcceptedModel(QByteArray("N469\0    ", 9)));
    EXPECT_FALSE(ReaderDetection::IsAcceptedModel(QByteArray("n468     ")));
}

TEST(DetectionSpeeds, BitRateMapsBackToItsSpeedIndex)
{
    // Indices 0 to 4 follow the rates in ascending order. Each mapping must also survive the round
    // trip through BitRateOf.
    const std::pair<int, int> cases[] = {{9600, 0}, {19200, 1}, {38400, 2}, {57600, 3}, {115200, 4}};
    for (const auto& [rate, index] : cases) {
        SpeedIndex speed = SpeedIndex::Bps19200;
        EXPECT_TRUE(SpeedIndexOfBitRate(rate, speed)) << rate;
        EXPECT_EQ(ToInt(speed), index) << rate;
        EXPECT_EQ(BitRateOf(speed), rate);
    }
    // Rates off the list are refused, and the out-parameter keeps its earlier value.
    for (const int rate : {4800, 0, -1}) {
        SpeedIndex speed = SpeedIndex::Bps19200;
        EXPECT_FALSE(SpeedIndexOfBitRate(rate, speed)) << rate;
        EXPECT_EQ(speed, SpeedIndex::Bps19200) << "left as it was";
    }
    // An index past the last rate maps to a rate of 0.
    EXPECT_EQ(BitRateOf(SpeedIndexFromInt(5)), 0);
}

// --- the probe and the model check, byte for byte ------------------------------------

QByteArray Reply(std::uint8_t status, const QByteArray& data)
{
    // A reply frame is 02 00, the status byte, the data length, the data, 03, one check byte and
    // 0D. For Reply(0x30, {}) the sum is 0x02+0x30+0x00+0x03 = 0x35, so the frame is 02 00 30 00
    // 03 35 0D.
    QByteArray reply = Bytes("02 00");
    reply.append(static_cast<char>(status)).append(static_cast<char>(data.size())).append(data).append('\x03');
    unsigned sum = 0;
    for (const char b : reply) {
        sum += static_cast<std::uint8_t>(b);
    }
    // Only the low byte of the sum is kept, so a long payload wraps around instead of overflowing
    // the byte.
    return reply.append(static_cast<char>(sum & 0xFF)).append('\x0D');
}

// ProbeTest drives ReaderDetection over a ScriptedLink. Each Answer queues one reply, and an empty
// one means silence. The detection member is declared last, so every member it takes by reference
// is built before it.
class ProbeTest : public ::testing::Test {
protected:
    // Transmit display is off, so the pane only holds the lines the detection itself writes.
    void SetUp() override { test::SetDisplaySwitch(link, &DisplaySwitches::fDispTxInfo, 0); }

    ScopedTiming timing{FastTiming()};
    RecordingPrompts prompts;
    FakeDetectionView view;
    ScriptedLink link;
    // A reference into the link's own pane. The detection's log lines land there.
    RecordingLogPane& pane = link.pane;
    const ProtocolKeys keys;
    ReaderState reader;
    ReaderDetection detection{link, keys, reader, prompts, view};
    // The expected requests. Each is framed the way Reply frames replies, with the low byte of the
    // sum of the preceding bytes placed just before 0D.
    const QByteArray probe = Bytes("02 00 4E 07 00 00 00 08 01 00 00 03 63 0D");
    const QByteArray romQuery = Bytes("02 00 4F 02 90 00 03 E6 0D");
};

// The probe always goes out twice, and only the reply to the second decides. An accepted second
// reply leads to the ROM query and a "ROM Version" line. A silent or refused second reply ends the
// probe with 0, and no query is sent.
TEST_F(ProbeTest, OnlyTheSecondModeSettingCounts)
{
    struct Case {
        const char* name;
        QByteArray first;
        QByteArray second;
        int result;
        bool romQuerySent;
    };
    // In these tests, status 0x30 is the accepted answer and 0x31 the refused one.
    const QByteArray ok = Reply(0x30, {});
    const Case cases[] = {
        {"first silent, second accepted", {}, ok, 1, true},
        {"first refused, second accepted", Reply(0x31, {}), ok, 1, true},
        {"first accepted, second silent", ok, {}, 0, false},
        {"first accepted, second refused", ok, Reply(0x31, {}), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.sent.clear();
        pane.lines.clear();
        link.Answer(c.first);
        link.Answer(c.second);
        if (c.romQuerySent) {
            // The first data byte echoes the query's 0x90. The log line shows only the text after
            // it.
            link.Answer(Reply(0x30, QByteArray("\x90N468-1.23", 10)));
        }
        EXPECT_EQ(detection.ProbeReaderWriter(), c.result);
        // Compared as hex so that a failure prints readable bytes.
        EXPECT_EQ(Hex(link.SentBytes()), Hex(probe + probe + (c.romQuerySent ? romQuery : QByteArray())));
        EXPECT_EQ(pane.Contains(QStringLiteral("ROM Version : N468-1.23")), c.result == 1);
    }
}

// The controller sends nothing on a link the device server closed: over loopback.
TEST_F(ProbeTest, AClosedLinkIsNoAnswerAndSendsNothing)
{
    // This uses a real controller over loopback, not the scripted link. FakePeer stands in for the
    // device server.
    RecordingLogPane loopbackPane;
    TFlashWrRXCont controller{nullptr, &loopbackPane, ControllerServices{.prompts = &prompts}};
    ReaderDetection overLoopback{controller, controller.Keys(), reader, prompts, view};
    FakePeer peer;
    ASSERT_TRUE(peer.Listen());
    controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), peer.Port()));
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(WaitUntil([&] { return peer.HasClient(); }));
    peer.CloseClient();
    // The controller must have seen the close before probing. Otherwise the probe could still
    // write on a socket it believes is open.
    ASSERT_TRUE(WaitUntil([&] { return !controller.IsLinkOpen(); }));
    peer.received.clear();
    // The peer's buffer was emptied first, so any byte sent by the probe would show up here.
    EXPECT_EQ(overLoopback.ProbeReaderWriter(), 0);
    EXPECT_TRUE(peer.received.isEmpty());
}

TEST_F(ProbeTest, ModelCheckNeedsAnAnswer)
{
    const QByteArray query = Bytes("02 00 4F 01 93 03 E8 0D");
    // Silence fails even though an empty model name would pass the model rule.
    link.Answer({});
    EXPECT_EQ(detection.CheckModelName(true), 0) << "an empty model name passes only when read";

    // As with the ROM query, the first data byte echoes the query, and "Module :" logs the nine
    // bytes that follow.
    link.Answer(Reply(0x30, QByteArray("\x93N468     ", 10)));
    EXPECT_EQ(detection.CheckModelName(true), 1);
    EXPECT_TRUE(pane.Contains(QStringLiteral("Module : N468     ")));

    // A space inside the name breaks the leading-part rule.
    link.Answer(Reply(0x30, QByteArray("\x93N468 X   ", 10)));
    EXPECT_EQ(detection.CheckModelName(false), 0);
}

// Raised by a test; deliberately not derived from std::exception.
struct ForeignError {};

// A throw from the log pane is caught inside ProbeReaderWriter, whether or not it derives from
// std::exception, and the probe returns 0. The hook throws on the line written before the first
// request, so nothing reaches the link.
TEST_F(ProbeTest, AnyErrorRaisedInsideTheProbeIsNoAnswer)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("log pane failed"); }},
        {"any other error", [] { throw ForeignError{}; }},
    };
    // Both displays are on so that the pane receives the "DousaModeSet: " line the hook waits for.
    test::SetDisplaySwitch(link, &DisplaySwitches::fDispDebugInfo, 1);
    test::SetDisplaySwitch(link, &DisplaySwitches::fDispTxInfo, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.sent.clear();
        pane.onLine = [&c](const QString& line) {
            if (line == QStringLiteral("DousaModeSet: ")) {
                c.raise();
            }
        };
        // Starts at -1, so the test can see whether the probe ever returned a value.
        int result = -1;
        EXPECT_NO_THROW(result = detection.ProbeReaderWriter());
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(link.SentBytes().isEmpty()) << "raised before the first request went out";
    }
}

TEST_F(ProbeTest, AnErrorElsewhereInTheSearchStillClearsTheStatusBarAndFreesTheNotice)
{
    // Unlike a throw inside the probe, this one escapes FindReaderWriter. The search notice is
    // still freed and the status bar is emptied on the way out, and "Find KX4 R/W " is never
    // logged.
    link.onSpeedSwitch = [](SpeedIndex) { throw ForeignError{}; };
    EXPECT_THROW(detection.FindReaderWriter(true, false), ForeignError);
    EXPECT_EQ(view.events, QStringList({QStringLiteral("search notice (on top) created"),
                                        QStringLiteral("search notice (on top) shown: ") + kBusyCaption +
                                            QStringLiteral(" / ") + kCheckLabel,
                                        QStringLiteral("search notice (on top) freed")}));
    EXPECT_EQ(prompts.statusTexts, QStringList({kCheckLabel, QString()}));
    EXPECT_FALSE(pane.Contains(QStringLiteral("Find KX4 R/W ")));
}

// --- the whole check against simulated reader/writers ------------------------------

TEST(DetectionOnSim, EachSpeedIsFoundInTurnAnd57600Never)
{
    // Each case gives the reader/writer's speed and the expected found flag, speed index and
    // number of UDP speed writes. Because the search order is 19200, 38400, 9600, 115200, a reader
    // at 115200 takes four writes, and one at 57600 is missed after the same four.
    ScopedTiming timing(FastTiming());
    struct Case {
        int rwBaud;
        int found;
        int speedIndex;
        int tries;
    };
    const Case cases[] = {
        {19200, 1, 1, 1}, {38400, 1, 2, 2}, {9600, 1, 0, 3}, {115200, 1, 4, 4}, {57600, 0, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rwBaud);
        DetectionRig rig;
        ASSERT_TRUE(rig.Start(SimLink::Config(c.rwBaud, 9600)));
        // Index 3 is 57600, a speed the search never tries. Reading back 3 after a failed search
        // therefore shows the field was left untouched.
        rig.reader.Speed = SpeedIndex::Bps57600;  // unchanged when nothing is found

        EXPECT_EQ(rig.Check(), c.found);
        EXPECT_EQ(rig.reader.ReaderFound, c.found);
        EXPECT_EQ(ToInt(rig.reader.Speed), c.speedIndex);
        EXPECT_EQ(rig.Counters().udpWrites, c.tries);
        if (c.found == 1) {
            EXPECT_EQ(rig.Log(),
                      QStringList({QStringLiteral("ROM Version : N468-1.00"), QStringLiteral("Find KX4 R/W "),
                                   QStringLiteral("Module : N468     "), QString()}));
            EXPECT_TRUE(rig.reader.LastMessage.isEmpty());
            EXPECT_TRUE(rig.prompts.errors.isEmpty());
            EXPECT_TRUE(rig.Controller().IsLinkOpen());
            EXPECT_EQ(rig.link.device->snapshot().serverBaud, c.rwBaud);
        } else {
            EXPECT_EQ(rig.Log(), QStringList({kNotFound, kCheckConnection, QString()}));
            EXPECT_EQ(rig.reader.LastMessage, kNotFound);
            EXPECT_EQ(rig.prompts.errors, QStringList({kNotFound}));
            // After a failed search the device server keeps the speed of the fourth try.
            EXPECT_EQ(rig.link.device->snapshot().configuredServerBaud, 115200) << "left at the last speed tried";
        }
        // The link points at the device server the check was given: a new connection reaches it.
        const int connects = rig.Counters().tcpConnects;
        EXPECT_EQ(rig.Controller().OpenLink(), 1);
        EXPECT_TRUE(test::WaitUntil([&] { return rig.Counters().tcpConnects == connects + 1; }));
        rig.Controller().DropLink();
    }
}

TEST(DetectionOnSim, BusyNoticesAndStatusBarFrameTheSearch)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(38400, 9600)));
    // The PC connects as a client, yet ServerPort is still copied into the reader's link target
    // unchanged, as the check at 463 shows.
    rig.target.ServerPort = 6000;  // kept as given, though the PC is the client
    ASSERT_EQ(rig.Check(), 1);

    const QString shown = QStringLiteral(" shown: ") + kBusyCaption + QStringLiteral(" / ") + kCheckLabel;
    // The check's notice frames the search's notice, and the two are freed in reverse order of
    // creation.
    EXPECT_EQ(
        rig.view.events,
        QStringList({QStringLiteral("check notice created"), QStringLiteral("check notice") + shown,
                     QStringLiteral("search notice (on top) created"), QStringLiteral("search notice (on top)") + shown,
                     QStringLiteral("search notice (on top) freed"), QStringLiteral("check notice freed")}));
    EXPECT_EQ(rig.reader.LinkTarget.ClientPort, rig.target.ClientPort);
    EXPECT_EQ(rig.reader.LinkTarget.IPAddress, rig.target.IPAddress);
    EXPECT_EQ(rig.reader.LinkTarget.ServerPort, 6000);
    EXPECT_EQ(rig.reader.RewriteMode, 0);
    // The check label is set twice, once by the check and once by the search, and the search ends
    // by emptying the bar.
    ASSERT_GE(rig.prompts.statusTexts.size(), 3);
    EXPECT_EQ(rig.prompts.statusTexts.at(0), kCheckLabel);
    EXPECT_EQ(rig.prompts.statusTexts.at(1), kCheckLabel);
    EXPECT_EQ(rig.prompts.statusTexts.last(), QString()) << "the search empties the status bar";
}

TEST(DetectionOnSim, SpeedLineNeedsTheDebugDisplay)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(38400, 9600)));
    // With the debug display on, the found speed is logged on the line right after "Find KX4 R/W
    // ".
    test::SetDisplaySwitch(rig.Controller(), &DisplaySwitches::fDispDebugInfo, 1);
    ASSERT_EQ(rig.Check(), 1);
    const qsizetype find = rig.Log().indexOf(QStringLiteral("Find KX4 R/W "));
    ASSERT_GE(find, 0);
    ASSERT_LT(find + 1, rig.Log().size());
    EXPECT_EQ(rig.Log().at(find + 1), QStringLiteral("Speed  : 38400"));
}

TEST(DetectionOnSim, AQuietSearchWithoutBusyNoticeSkipsTheSpeedLine)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(19200, 9600)));
    // FindReaderWriter is called directly here, without going through the check, so the link
    // target is set first.
    rig.Controller().SetLinkTarget(rig.link.Target());
    test::SetDisplaySwitch(rig.Controller(), &DisplaySwitches::fDispDebugInfo, 1);

    // With false as the first argument no busy notice is shown, and the speed line is not logged
    // even with debug display on.
    EXPECT_EQ(rig.Detection().FindReaderWriter(false, true), 1);
    EXPECT_EQ(ToInt(rig.reader.Speed), 1);
    EXPECT_TRUE(rig.Log().contains(QStringLiteral("Find KX4 R/W ")));
    EXPECT_FALSE(rig.Log().join(QLatin1Char('|')).contains(QStringLiteral("Speed  : ")));
    EXPECT_TRUE(rig.view.events.isEmpty()) << "no busy notice";
    EXPECT_EQ(rig.prompts.statusTexts.last(), QString());
}

TEST(DetectionOnSim, DeviceInformationFromTheDeviceServerIsLogged)
{
    TimingTable table = FastTiming();
    // The device information comes in a datagram after the acknowledgement. Waiting 300 ms gives
    // it time to arrive before the UDP exchange ends.
    table.udpSettle = Millis{300};  // the datagram follows the acknowledgement: let it arrive
    ScopedTiming timing(table);
    DetectionRig rig;
    kx4sim::DeviceConfig config = SimLink::Config(19200, 9600);
    config.udpDeviceInfo = true;
    ASSERT_TRUE(rig.Start(config));

    EXPECT_EQ(rig.Check(), 1);
    const QString log = rig.Log().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("ID : "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Firmware : ")));
    EXPECT_TRUE(log.contains(QStringLiteral("MAC Address : ")));
    EXPECT_EQ(rig.reader.ReaderFound, 1);
}

TEST(DetectionOnSim, ARefusedModelLeavesTheReaderUnusable)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    kx4sim::DeviceConfig config = SimLink::Config(19200, 19200);
    // A model that fails the leading-part rule. The search still finds the reader, but it is
    // marked not supported.
    config.modelName = "N469     ";
    ASSERT_TRUE(rig.Start(config));

    EXPECT_EQ(rig.Check(), 1) << "found, though not accepted";
    EXPECT_EQ(rig.reader.ReaderFound, 0);
    EXPECT_TRUE(rig.reader.NotSupported);
    EXPECT_EQ(rig.reader.LastMessage, kUnsupported);
    EXPECT_EQ(rig.prompts.errors, QStringList({kUnsupported}));
    // Index 1, 19200, is kept even though the reader is refused, and the link stays open.
    EXPECT_EQ(ToInt(rig.reader.Speed), 1);
    EXPECT_TRUE(rig.Controller().IsLinkOpen());
    EXPECT_EQ(rig.Log(), QStringList({QStringLiteral("ROM Version : N468-1.00"), QStringLiteral("Find KX4 R/W "),
                                      QStringLiteral("Module : N469     "), QString()}));
}

TEST(DetectionOnSim, AFailingIdentificationQueryIsNotFoundWithoutAnErrorBox)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(38400, 9600)));
    // The reader/writer stops answering the ROM version query once the search has found it.
    rig.link.pane.onLine = [&](const QString& line) {
        if (line == QStringLiteral("Find KX4 R/W ")) {
            rig.link.device->faults().update([](kx4sim::FaultSettings& f) { f.silentRwSubCommands = {0x90}; });
        }
    };

    EXPECT_EQ(rig.Check(), 1);
    EXPECT_EQ(rig.reader.ReaderFound, 0);
    // The failure is reported as not found, not as unsupported, and no error box is shown,
    // although the speed index 2 (38400) is kept.
    EXPECT_FALSE(rig.reader.NotSupported) << "not found, though a speed answered";
    EXPECT_EQ(rig.reader.LastMessage, kNotFound);
    EXPECT_EQ(ToInt(rig.reader.Speed), 2);
    EXPECT_TRUE(rig.prompts.errors.isEmpty());
    EXPECT_EQ(rig.Log(), QStringList({QStringLiteral("ROM Version : N468-1.00"), QStringLiteral("Find KX4 R/W "),
                                      kNotFound, kCheckConnection, QString()}));
}

// The error text for a silent UDP configuration port, filled in with that port's number.
QString SilentPortText(quint16 port)
{
    return QStringLiteral(
               "デバイスサーバーの設定ポート（UDP %1）が応答しません。R/Wには何も送っていません。"
               "設定ポートの番号を確認してください。")
        .arg(port);
}

TEST(DetectionOnSim, ASilentConfigurationPortEndsTheSearchBeforeTheReaderIsTouched)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    // The device server already runs at the R/W's speed: a probe would have been answered.
    ASSERT_TRUE(rig.Start(SimLink::Config(38400, 38400)));
    // The UDP port goes silent even though the device server already runs at the reader/writer's
    // speed. The search ends on the first query's timeout and never reaches TCP.
    rig.link.device->faults().update([](kx4sim::FaultSettings& f) { f.udpSilent = true; });
    rig.reader.Speed = SpeedIndex::Bps57600;

    EXPECT_EQ(rig.Check(), 0);
    EXPECT_EQ(rig.reader.ReaderFound, 0);
    // 3 is the preset 57600, unchanged because no speed was measured.
    EXPECT_EQ(ToInt(rig.reader.Speed), 3) << "no speed was measured";
    EXPECT_EQ(rig.Counters().udpWrites, 0);
    EXPECT_EQ(rig.Counters().udpQueries, 1) << "the search ends at its first try";
    EXPECT_EQ(rig.Counters().rwCommands, 0) << "nothing reached the R/W";
    const QString silent = SilentPortText(rig.link.device->udpPort());
    // The log holds the timeout line, then the reason, then an empty line.
    EXPECT_EQ(rig.Log(), QStringList({QStringLiteral("レスポンス待ち　タイムオーバー"), silent, QString()}));
    EXPECT_EQ(rig.prompts.errors, QStringList({silent}));
    EXPECT_EQ(rig.reader.LastMessage, silent);
    const DetectionOutcome outcome = rig.Detection().Outcome();
    EXPECT_EQ(outcome.result, DetectionResult::NotFound);
    EXPECT_EQ(outcome.cause, NotFoundCause::ConfigurationPortSilent);
    EXPECT_FALSE(rig.Controller().IsLinkOpen());
}

TEST(DetectionOnSim, AClosedTcpPortEndsTheSearchAtOnceWithItsReason)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(19200, 19200)));
    QTcpServer closed;
    // An ephemeral port is bound and then released, so a connect to it is refused and the search
    // ends at once with the socket's reason.
    ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    const quint16 port = closed.serverPort();
    rig.target.ClientPort = port;
    closed.close();
    test::SetDisplaySwitch(rig.Controller(), &DisplaySwitches::fDispDebugInfo, 1);

    EXPECT_EQ(rig.Check(), 0);
    const QString target = QStringLiteral("127.0.0.2:%1").arg(port);
    const QString message = kNotFound + QStringLiteral("（%1 に接続できません: connection refused）").arg(target);
    EXPECT_EQ(rig.reader.ReaderFound, 0);
    EXPECT_EQ(rig.reader.LastMessage, message);
    EXPECT_EQ(rig.prompts.errors, QStringList({message}));
    EXPECT_EQ(rig.Counters().tcpConnects, 0);
    EXPECT_EQ(rig.Counters().udpQueries, 1);
    EXPECT_EQ(rig.Counters().udpWrites, 0) << "refused before anything was written: nothing is switched";
    // With debug display on, the try line and the socket failure come before the usual not-found
    // advice.
    EXPECT_EQ(rig.Log(), QStringList({QStringLiteral("Try Speed : 19200 (1/4)"),
                                      QStringLiteral("Socket : connection refused (%1)").arg(target), kNotFound,
                                      kCheckConnection, QString()}));
    const DetectionOutcome outcome = rig.Detection().Outcome();
    // The outcome carries the socket's error text along with the cause.
    EXPECT_EQ(outcome.cause, NotFoundCause::ConnectFailed);
    EXPECT_EQ(outcome.linkFailure, QStringLiteral("connection refused"));
    EXPECT_FALSE(rig.Controller().IsLinkOpen());
}

TEST(DetectionOnSim, ADeviceServerHeldByAnotherClientIsLeftAlone)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(19200, 9600)));
    // An open TCP client makes the device server refuse the next connection. The check must tell
    // this apart from a missing reader and must leave the other client connected.
    QTcpSocket other;  // another PC's tool, in the middle of its write
    other.connectToHost(QStringLiteral("127.0.0.2"), rig.link.device->tcpPort());
    ASSERT_TRUE(other.waitForConnected(5000));
    ASSERT_TRUE(test::WaitUntil([&] { return rig.link.device->snapshot().clientConnected; }));

    EXPECT_EQ(rig.Check(), 0);
    const QString text =
        QStringLiteral(
            "デバイスサーバー（127.0.0.2:%1）は、他のPCまたはツールが使用中です。R/Wには何も送っていませ"
            "ん。その作業が終わってから、もう一度実行してください。")
            .arg(rig.link.device->tcpPort());
    EXPECT_EQ(rig.prompts.errors, QStringList({text}));
    // The only advice logged is the in-use text, with no not-found or check-connection lines.
    EXPECT_EQ(rig.Log(), QStringList({text, QString()})) << "no advice to check or restart the R/W";
    EXPECT_EQ(rig.Counters().udpWrites, 0);
    EXPECT_EQ(rig.Counters().tcpRefused, 1);
    EXPECT_EQ(rig.Detection().Outcome().result, DetectionResult::InUse);
    EXPECT_EQ(other.state(), QAbstractSocket::ConnectedState) << "the other client keeps its link";

    // Once the other client is gone the same device server is found.
    other.disconnectFromHost();
    ASSERT_TRUE(test::WaitUntil([&] { return !rig.link.device->snapshot().clientConnected; }));
    // Cleared so the second check is judged only on its own output.
    rig.link.pane.lines.clear();
    rig.prompts.errors.clear();
    EXPECT_EQ(rig.Check(), 1);
    EXPECT_EQ(rig.reader.ReaderFound, 1);
    EXPECT_TRUE(rig.prompts.errors.isEmpty());
}

TEST(DetectionOnSim, ARefusalRightAfterASetupWriteIsTriedAgain)
{
    TimingTable table = FastTiming();
    // Five retries 400 ms apart cover about 2000 ms, which outlasts the 1000 ms refusal after the
    // setup write. The first speed is then reached on a later retry instead of moving on to the
    // next speed.
    table.connectRetryPause = Millis{400};
    table.connectRetries = 5;
    ScopedTiming timing(table);
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(19200, 9600)));
    rig.link.device->faults().update([](kx4sim::FaultSettings& f) {
        f.refuseConnectAfterWrite = 1;
        f.refuseConnectFor = std::chrono::milliseconds(1000);
    });
    test::SetDisplaySwitch(rig.Controller(), &DisplaySwitches::fDispDebugInfo, 1);

    EXPECT_EQ(rig.Check(), 1);
    EXPECT_EQ(ToInt(rig.reader.Speed), 1) << "found at the first speed, the one whose connect was refused";
    EXPECT_EQ(rig.Counters().udpWrites, 1);
    EXPECT_GE(
        rig.Log().count(QStringLiteral("Socket : connection refused (127.0.0.2:%1)").arg(rig.link.device->tcpPort())),
        1);
}

TEST(DetectionOnSim, EachTryIsNamedInTheDebugLogAndToTheOperatorsSurface)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(9600, 9600)));
    test::SetDisplaySwitch(rig.Controller(), &DisplaySwitches::fDispDebugInfo, 1);
    EXPECT_EQ(rig.Check(), 1);
    // The 9600 reader answers on the third try, so only three try lines appear, each with its
    // position out of four.
    EXPECT_EQ(rig.Log().filter(QStringLiteral("Try Speed : ")),
              QStringList({QStringLiteral("Try Speed : 19200 (1/4)"), QStringLiteral("Try Speed : 38400 (2/4)"),
                           QStringLiteral("Try Speed : 9600 (3/4)")}));
    // The view receives each try as position and speed, followed by "ended" when the search stops.
    EXPECT_EQ(rig.view.speedTries, QStringList({"1/4 19200", "2/4 38400", "3/4 9600", "ended"}));
}

TEST(DetectionOnSim, RewriteModeNeitherSearchesNorIdentifies)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(19200, 19200)));

    // Check(true) runs in rewrite mode. It reports found without any UDP or TCP traffic and only
    // logs the rewrite line.
    EXPECT_EQ(rig.Check(true), 1);
    EXPECT_EQ(rig.reader.ReaderFound, 1);
    EXPECT_EQ(rig.reader.RewriteMode, 1);
    EXPECT_TRUE(rig.reader.LastMessage.isEmpty());
    EXPECT_EQ(rig.Log(),
              QStringList({QStringLiteral("再書き込みモードで、ファームのアップデートを実行します。"), QString()}));
    EXPECT_EQ(rig.Counters().udpQueries, 0);
    EXPECT_EQ(rig.Counters().tcpConnects, 0);
    EXPECT_FALSE(rig.Controller().IsLinkOpen());
    // No search runs, so nothing empties the status bar and the check's label stays.
    EXPECT_EQ(rig.prompts.statusTexts, QStringList({kCheckLabel})) << "the check's text stays";
    EXPECT_EQ(rig.view.BusyShown(), 1) << "the check's notice only";
    EXPECT_FALSE(rig.view.events.join(QLatin1Char('|')).contains(QStringLiteral("search notice")));
    EXPECT_TRUE(rig.Detection().Outcome().rewrite);
}

// A stop before the check (the window closing): nothing is switched or connected,
// nothing is reported, and the outcome says why.
TEST(DetectionOnSim, AStoppedCheckSendsNothingAndReportsNothing)
{
    ScopedTiming timing(FastTiming());
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(19200, 19200)));
    // Cancel is called before the check, so the check stops before any query or connect. It still
    // empties the status bar and frees its notice last.
    rig.Controller().Cancel();

    EXPECT_EQ(rig.Check(), 0);
    EXPECT_EQ(rig.Detection().Outcome().result, DetectionResult::Cancelled);
    EXPECT_TRUE(rig.Log().isEmpty());
    EXPECT_TRUE(rig.prompts.errors.isEmpty());
    EXPECT_EQ(rig.Counters().udpQueries, 0);
    EXPECT_EQ(rig.Counters().tcpConnects, 0);
    EXPECT_EQ(rig.prompts.statusTexts.last(), QString()) << "the search empties the status bar";
    EXPECT_TRUE(rig.view.events.endsWith(QStringLiteral("check notice freed")));
}

}  // namespace
}  // namespace kx4::test
