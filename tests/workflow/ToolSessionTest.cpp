/*
 * Exercises ToolSession, which builds a flash controller, a firmware image and a reader state from
 * an AppSettings value and reports through the four surfaces it is given: log pane, prompts,
 * detection view and main view. The recording surfaces in the fixture capture every line, prompt
 * and busy notice, so each test compares them exactly. The tests follow settings from construction
 * and from ApplySettings into the controller's display switches and the image's device window.
 * They also run the start-up detection without a detection view, show that operator commands are
 * refused while a maintenance exchange holds the session busy, and check that closing while idle
 * is immediate.
 */
#include "DetectionFakes.h"
#include "EmbeddedResources.h"
#include "RecordingSurfaces.h"
#include "TestSupport.h"
#include "ToolSession.h"

#include <QTimer>

#include <vector>

#include <gtest/gtest.h>

namespace kx4 {
namespace {

// Each built-in value is pinned one by one, so changing a default means changing this test; the
// key strings are only compared as written.
TEST(AppSettingsDefaults, EveryStartBeginsWithTheBuiltInValues)
{
    const AppSettings s;
    EXPECT_EQ(s.mcu.BpsMode, 4);
    EXPECT_EQ(s.mcu.teibai1, 4);
    EXPECT_EQ(s.mcu.teibai2, 2);
    EXPECT_FLOAT_EQ(s.mcu.freq, 13.56F);
    EXPECT_EQ(s.mcu.BPSspeed, 115200);
    EXPECT_EQ(s.mcu.fCPUType, 5);
    EXPECT_EQ(s.mcu.fROMSize, 11);
    EXPECT_EQ(s.run.ResWaitTime, 1000);
    EXPECT_EQ(s.run.fCpuProg, 1);
    EXPECT_EQ(s.run.fDispDebugInfo, 0);
    EXPECT_EQ(s.run.fDispTxInfo, 0);
    EXPECT_EQ(s.run.fDispRecInfo, 0);
    EXPECT_EQ(s.run.fInit, 1);
    EXPECT_EQ(s.run.fInitScanMode, 0);
    EXPECT_EQ(s.run.fKeepOldFirmware, 0);
    EXPECT_EQ(s.keys.primaryIdCode, "QW7ZP2MX9KL4TB8N");
    EXPECT_EQ(s.keys.fallbackIdCode, "HC3VD6RJ5YG1FE0S");
    EXPECT_EQ(s.keys.entryCode, "408351976");
    EXPECT_EQ(s.network.udpPort, 30718);
}

// The surfaces are fixture members, built before and destroyed after the session each test creates
// locally, so they outlive the session that receives their addresses.
class ToolSessionStart : public ::testing::Test {
protected:
    test::RecordingLogPane pane;
    test::RecordingPrompts prompts;
    test::FakeDetectionView detection;
    test::RecordingView view;
};

TEST_F(ToolSessionStart, ControllerGetsTheWindowSwitchesAndTheEmbeddedFirmware)
{
    AppSettings settings;
    settings.mcu.fCPUType = 7;
    ToolSession session(settings, {&pane, &prompts, &detection, &view});
    TFlashWrRXCont& c = session.Controller();
    // The window's switches replace the controller's own defaults (1 for the dumps).
    EXPECT_EQ(c.Display().fDispDebugInfo, 0);
    EXPECT_EQ(c.Display().fDispTxInfo, 0);
    EXPECT_EQ(c.Display().fDispRecInfo, 0);
    // The session's image: the MCU group's device and window, erased, not loaded.
    EXPECT_EQ(session.Image().DeviceCode(), "7n05");
    EXPECT_FALSE(session.Image().ImageLoaded());

    session.LoadEmbeddedImage();
    EXPECT_TRUE(session.Image().ImageLoaded());
    const QByteArray raw = EmbeddedFirmwareImage();
    // The sizes are asserted first so the byte comparison below cannot run past the image's bytes;
    // the lambda casts each signed char of the QByteArray to uint8_t so values from 0x80 up
    // compare equal.
    ASSERT_EQ(session.Image().Size(), static_cast<std::size_t>(raw.size()));
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), session.Image().Bytes().begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST_F(ToolSessionStart, TheImageIsTheMcuGroupsDevice)
{
    AppSettings settings;
    settings.mcu.fCPUType = 6;
    ToolSession session(settings, {&pane, &prompts, &detection, &view});
    // Type 6 gives device "7505" with a 262144-byte (256 KiB) window, still not loaded until an
    // image is put in.
    EXPECT_EQ(session.Image().DeviceCode(), "7505");
    EXPECT_EQ(session.Image().Size(), 262144U);
    EXPECT_FALSE(session.Image().ImageLoaded());
}

TEST_F(ToolSessionStart, ConfirmedSettingsReachTheControllerAgain)
{
    ToolSession session(AppSettings{}, {&pane, &prompts, &detection, &view});
    session.LoadEmbeddedImage();
    const auto bytes = session.Image().Bytes();
    // The loaded bytes are copied into a vector so they can be compared with the image after
    // ApplySettings.
    const std::vector<std::uint8_t> before(bytes.begin(), bytes.end());
    AppSettings confirmed = session.Settings();
    confirmed.run.fDispDebugInfo = 1;
    // fROMSize goes from the default 11 to 5; the ROM start then reads 0xFFFF8000 while the loaded
    // data stays byte for byte the same.
    confirmed.mcu.fROMSize = 5;
    EXPECT_TRUE(session.ApplySettings(confirmed));
    EXPECT_EQ(session.Settings().mcu.fROMSize, 5);
    EXPECT_EQ(session.Controller().Display().fDispDebugInfo, 1);
    EXPECT_EQ(session.Image().RomStartAddress(), 0xFFFF8000U);
    EXPECT_TRUE(session.Image().ImageLoaded()) << "the image is neither cleared nor reloaded";
    const auto after = session.Image().Bytes();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), after.end()));
    // AddLog follows the window's switch as it changes.
    session.Log().AddLog("detail", false);
    // The pane holding only this line also shows that ApplySettings itself wrote nothing to it.
    EXPECT_EQ(pane.lines, QStringList{"detail"});
}

// The start-up check needs no dialog: the target is given, and a session whose front
// end shows nothing of the check runs it all the same.
TEST_F(ToolSessionStart, DetectTakesTheTargetAndTheRewriteModeAsGiven)
{
    // nullptr in the detection slot: the session runs the check with no detection view at all.
    ToolSession session(AppSettings{}, {&pane, &prompts, nullptr, &view});
    const tagTCPIPPara target = ClientTargetAt(QStringLiteral("127.0.0.9"), 4321);
    // true asks for rewrite mode; both the outcome and Reader() carry it, the reader as
    // RewriteMode 1 with the target's port 4321.
    const DetectionOutcome outcome = session.Detect(target, true);
    EXPECT_EQ(outcome.result, DetectionResult::Found);
    EXPECT_TRUE(outcome.rewrite);
    EXPECT_EQ(outcome.target.IPAddress, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(outcome.target.ClientPort, 4321);
    EXPECT_EQ(outcome.target.IPMode, 0);
    EXPECT_EQ(session.Reader().LinkTarget.ClientPort, 4321);
    EXPECT_EQ(session.Reader().RewriteMode, 1);
    // The pane gets the rewrite-mode line and then an empty line, and no error prompt is raised.
    EXPECT_EQ(pane.lines,
              (QStringList{QStringLiteral("再書き込みモードで、ファームのアップデートを実行します。"), QString()}));
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(ToolSessionStart, TheReaderStateStartsEmpty)
{
    ToolSession session(AppSettings{}, {&pane, &prompts, &detection, &view});
    const ReaderState& reader = session.Reader();
    EXPECT_EQ(reader.ReaderFound, 0);
    EXPECT_EQ(reader.RewriteMode, 0);
    EXPECT_EQ(reader.Speed, SpeedIndex::Bps9600);
    EXPECT_TRUE(reader.LastMessage.isEmpty());
    EXPECT_TRUE(reader.RomVersion.isEmpty());
    EXPECT_EQ(reader.LinkTarget.ClientPort, 0);
    EXPECT_TRUE(reader.LinkTarget.IPAddress.isEmpty());
    EXPECT_FALSE(session.Busy());
}

// A maintenance command waits for a reply that never comes (no link); what the
// operator starts meanwhile is refused, and "busy" frames the exchange.
TEST_F(ToolSessionStart, CommandsAreRefusedWhileAnotherExchangeRuns)
{
    // FastTiming shortens the reply wait so SelErase gives up quickly; the scoped object restores
    // the previous timing when the test ends.
    const ScopedTiming timing(FastTiming());
    ToolSession session(AppSettings{}, {&pane, &prompts, &detection, &view});
    session.LoadEmbeddedImage();
    const std::uint16_t checksum = session.Image().ImageChecksum();
    QList<bool> busy;
    // Every busy transition is recorded so the test can check that the exchange is framed by
    // exactly one true and one false.
    QObject::connect(&session, &ToolSession::BusyChanged, [&](bool b) { busy.append(b); });
    DetectionResult check = DetectionResult::Found;
    bool loaded = true;
    bool applied = true;
    bool updated = true;
    bool ran = false;
    // A zero-delay timer fires only when events are processed; ran being true right after SelErase
    // returns shows that the reply wait inside SelErase processed queued events, so these commands
    // reach a busy session.
    QTimer::singleShot(0, [&] {
        ran = true;
        EXPECT_TRUE(session.Busy());
        check = session.Detect(ClientTargetAt(QStringLiteral("127.0.0.9"), 1), false).result;
        loaded = session.LoadDroppedFile(QStringLiteral("/nonexistent/firmware.mot"));
        AppSettings other = session.Settings();
        other.mcu.fROMSize = 5;
        applied = session.ApplySettings(other);
        // updated ends false only when Update reports Busy.
        updated = session.Update().result != UpdateResult::Busy;
    });
    session.Maintenance().SelErase();

    EXPECT_TRUE(ran);
    EXPECT_EQ(check, DetectionResult::Busy);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(applied);
    EXPECT_FALSE(updated);
    // fROMSize is still the default 11 and the checksum is unchanged: neither the refused
    // ApplySettings nor the refused file load touched any state.
    EXPECT_EQ(session.Settings().mcu.fROMSize, 11);
    EXPECT_EQ(session.Image().ImageChecksum(), checksum);
    // The refused Detect shows no busy notice in the detection view, and none of the refusals
    // raises a prompt.
    EXPECT_EQ(detection.BusyShown(), 0);
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_EQ(pane.lines, QStringList{QStringLiteral("NG: 消去選択")}) << "only the maintenance command's own line";
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_FALSE(session.Busy());
}

TEST_F(ToolSessionStart, CloseWhileIdleIsReadyAtOnce)
{
    ToolSession session(AppSettings{}, {&pane, &prompts, &detection, &view});
    int ready = 0;
    QObject::connect(&session, &ToolSession::CloseReady, [&] { ++ready; });
    // While idle, RequestClose emits CloseReady before it returns, exactly once.
    session.RequestClose();
    EXPECT_EQ(ready, 1);
}

}  // namespace
}  // namespace kx4
