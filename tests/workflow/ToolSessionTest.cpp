#include "EmbeddedResources.h"
#include "RecordingSurfaces.h"
#include "TestSupport.h"
#include "ToolSession.h"

#include <gtest/gtest.h>

namespace kx4 {
namespace {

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
    EXPECT_EQ(s.window.ResWaitTime, 1000);
    EXPECT_EQ(s.window.fCpuProg, 1);
    EXPECT_EQ(s.window.fDispDebugInfo, 0);
    EXPECT_EQ(s.window.fDispTxInfo, 0);
    EXPECT_EQ(s.window.fDispRecInfo, 0);
    EXPECT_EQ(s.window.fInit, 1);
    EXPECT_EQ(s.window.fInitScanMode, 0);
    EXPECT_EQ(s.keys.primaryIdCode, "QW7ZP2MX9KL4TB8N");
    EXPECT_EQ(s.keys.fallbackIdCode, "HC3VD6RJ5YG1FE0S");
    EXPECT_EQ(s.keys.entryCode, "408351976");
    EXPECT_EQ(s.network.udpPort, 30718);
}

class ToolSessionStart : public ::testing::Test {
protected:
    test::RecordingLogPane pane;
    test::RecordingPrompts prompts;
    test::TargetDetectionPrompts detection;
    test::RecordingView view;
};

TEST_F(ToolSessionStart, ControllerGetsTheWindowSwitchesAndTheEmbeddedFirmware)
{
    AppSettings settings;
    settings.mcu.fCPUType = 7;
    ToolSession session(settings, {&pane, &prompts, &detection, &view});
    TFlashWrRXCont& c = session.Controller();
    // The window's switches replace the controller's own defaults (1 for the dumps).
    EXPECT_EQ(c.fDispDebugInfo, 0);
    EXPECT_EQ(c.fDispTxInfo, 0);
    EXPECT_EQ(c.fDispRecInfo, 0);
    EXPECT_EQ(c.Image().DeviceCode(), "7n05");
    EXPECT_FALSE(c.Image().ImageLoaded());

    session.LoadEmbeddedImage();
    EXPECT_TRUE(c.Image().ImageLoaded());
    const QByteArray raw = EmbeddedFirmwareImage();
    ASSERT_EQ(c.Image().Size(), static_cast<std::size_t>(raw.size()));
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), c.Image().Bytes().begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST_F(ToolSessionStart, ConfirmedSettingsReachTheControllerAgain)
{
    ToolSession session(AppSettings{}, {&pane, &prompts, &detection, &view});
    session.Settings().window.fDispDebugInfo = 1;
    session.Settings().mcu.fROMSize = 5;
    session.ApplySettings();
    EXPECT_EQ(session.Controller().fDispDebugInfo, 1);
    EXPECT_EQ(session.Controller().Image().RomStartAddress(), 0xFFFF8000U);
    // AddLog follows the window's switch as it changes.
    session.Log().AddLog("detail", false);
    EXPECT_EQ(pane.lines, QStringList{"detail"});
}

TEST_F(ToolSessionStart, CancelledSettingsDialogClosesWithoutSearching)
{
    detection.confirm = false;
    ToolSession session(AppSettings{}, {&pane, &prompts, &detection, &view});
    EXPECT_EQ(session.CheckReaderWriter(), 0);
    EXPECT_EQ(detection.closeRequests, 1);
    EXPECT_TRUE(pane.lines.isEmpty());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(ToolSessionStart, CheckIsRefusedWhileAnotherExchangeRuns)
{
    ToolSession session(AppSettings{}, {&pane, &prompts, &detection, &view});
    TFlashWrRXCont::ExchangeScope running(session.Controller());
    EXPECT_EQ(session.CheckReaderWriter(), 0);
    EXPECT_EQ(detection.closeRequests, 0);
    EXPECT_EQ(detection.busyShown, 0);
    EXPECT_TRUE(pane.lines.isEmpty());
}

}  // namespace
}  // namespace kx4
