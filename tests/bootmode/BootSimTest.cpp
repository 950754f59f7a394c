// The boot-mode layer against the simulated reader/writer over loopback: the
// program-mode entry through the R/W firmware, the device-server speed switches
// over UDP, and the boot program of each MCU type.
#include "AppSettings.h"
#include "BootMenuCommands.h"
#include "BootProtocol.h"
#include "BootSetup.h"
#include "BootTexts.h"
#include "DeviceServerSpeedControl.h"
#include "EmbeddedResources.h"
#include "FlashOperations.h"
#include "RwCommands.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"

#include <kx4sim/SimulatedDevice.h>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

// Lets gtest print QString values in failure messages as quoted text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kx4sim {
// Readable parameter values in test listings.
void PrintTo(Mcu mcu, std::ostream* os)
{
    *os << mcuName(mcu).toStdString();
}
}  // namespace kx4sim

namespace kx4 {
namespace {

using kx4sim::Mcu;
using test::Hex;

// 0x3C000 bytes = 960 units of 256; the whole 0x40000-byte window has 1024 units, and the top 64
// of them (16 KiB) are left alone.
constexpr int kProgrammedBytes = 0x3C000;                     // the window below the kept top 16 KiB
constexpr int kFirmwareSpeedIndex = 4;                        // the simulated R/W runs at 115200 bit/s
// EnterBootProgram switches the device server to this speed after program-mode entry.
constexpr SpeedIndex kBootEntrySpeed = SpeedIndex::Bps19200;  // the boot program matches here

int CpuTypeOf(Mcu mcu)
{
    // RX231, and any value the switch does not list, fall through to the RX231 type.
    switch (mcu) {
        case Mcu::RX630:
            return kCpuRX630;
        case Mcu::RX63T:
            return kCpuRX63T;
        case Mcu::RX231:
            break;
    }
    return kCpuRX231;
}

QByteArray AsBytes(std::span<const std::uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Records the last progress and address text and counts the address updates; -1 means SetProgress
// was never called.
class CountingView : public FlashProgressView {
public:
    void SetProgress(int percent) override { lastProgress = percent; }
    void SetAddressText(const QString& text) override
    {
        lastAddress = text;
        ++addresses;
    }
    int lastProgress = -1;
    QString lastAddress;
    int addresses = 0;
};

// A simulated device on 127.0.0.6 with ports of its own, and a controller wired to
// it as the composition root wires them.
class BootSim {
public:
    explicit BootSim(Mcu mcu, const std::function<void(kx4sim::DeviceConfig&)>& adjust = {})
    {
        kx4sim::DeviceConfig config;
        config.address = QHostAddress(QStringLiteral("127.0.0.6"));
        // Port 0 leaves the choice to the device, and the ports actually bound are read back from
        // it after start.
        config.tcpPort = 0;
        config.udpPort = 0;
        config.mcu = mcu;
        config.rwBaud = 115200;
        config.serverBaud = 115200;
        if (adjust) {
            adjust(config);
        }
        // The device is built and started before the controller is wired, because speed control
        // needs its UDP port and the link target its TCP port.
        device = std::make_unique<kx4sim::SimulatedDevice>(config);
        // The result is kept rather than asserted, so that each test can ASSERT on it.
        started = device->start();
        // Set before BlankImage, which reads the CPU type and ROM size from these settings.
        mcuSettings.fCPUType = CpuTypeOf(mcu);
        controller = std::make_unique<TFlashWrRXCont>(nullptr, &pane);
        speedControl = std::make_unique<DeviceServerSpeedControl>(&pane, device->udpPort(), controller->Ticks());
        controller->SetSpeedControl(speedControl.get());
        controller->SetLinkTarget(test::LinkTargetAt(config.address.toString(), device->tcpPort()));
        // Debug lines on, transmit and receive dumps off, which keeps the pane to lines the tests
        // search.
        controller->SetDisplay({.fDispDebugInfo = 1, .fDispTxInfo = 0, .fDispRecInfo = 0});
        image = test::BlankImage(mcuSettings.fCPUType, mcuSettings.fROMSize);
        // Protocol, setup and flash are built on the controller, the image and the settings, so
        // they come after all three.
        protocol = std::make_unique<BootProtocol>(*controller, image);
        setup = std::make_unique<BootSetup>(*protocol, mcuSettings, controller->Keys());
        flash = std::make_unique<FlashOperations>(*protocol);
    }

    // The update's way in: program-mode entry at the firmware's speed, then the
    // device server to 19200 bit/s for the boot program.
    bool EnterBootProgram()
    {
        // The short circuit runs program-mode entry only once the link is open, both at the
        // firmware's speed.
        if (controller->OpenLink() != 1 || RwCommands(*controller, controller->Keys()).EnterBootMode() != 1) {
            return false;
        }
        // The link is reopened after the speed change so that the boot program is reached at 19200
        // bit/s.
        controller->SetLinkSpeed(kBootEntrySpeed);
        return controller->OpenLink() == 1;
    }

    // Each step runs only if the one before it passed: entry, then boot-mode set-up, then the ID
    // check with the primary code first.
    bool Open() { return EnterBootProgram() && setup->SetupBootMode() && setup->CheckIdCode(true); }

    void LoadEmbeddedImage()
    {
        const QByteArray embedded = EmbeddedFirmwareImage();
        // The embedded image is written from offset 0 of the window and then marked as loaded.
        image.WriteAt(0, std::span(reinterpret_cast<const std::uint8_t*>(embedded.constData()),
                                   static_cast<std::size_t>(embedded.size())));
        image.SetImageLoaded(true);
    }

    QByteArray Image() const { return AsBytes(image.Bytes()); }

    int LinesStartingWith(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : pane.lines) {
            n += line.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }

    // Declared first, so it is constructed before and destroyed after the other members; pane
    // outlives the controller and speed control, which were given its address.
    ScopedTiming timing{FastTiming()};
    test::RecordingLogPane pane;
    std::unique_ptr<kx4sim::SimulatedDevice> device;
    bool started = false;
    std::unique_ptr<TFlashWrRXCont> controller;
    std::unique_ptr<DeviceServerSpeedControl> speedControl;
    McuSettings mcuSettings;  // the boot-mode set-up's copy of the MCU group
    FirmwareImage image;      // the firmware to write, in the window of the controller's MCU group
    std::unique_ptr<BootProtocol> protocol;
    std::unique_ptr<BootSetup> setup;
    std::unique_ptr<FlashOperations> flash;
};

// Units of the image below the kept top that hold data.
int DataUnits(const QByteArray& image, int units)
{
    int n = 0;
    for (int i = 0; i < units; ++i) {
        // A 256-byte unit counts as data unless all its bytes are 0xFF, matching the units the
        // programmer actually sends.
        n += image.mid(i * 256, 256).count('\xFF') != 256 ? 1 : 0;
    }
    return n;
}

class BootSimPerMcu : public ::testing::TestWithParam<Mcu> {};

TEST_P(BootSimPerMcu, UpdateThroughTheReaderFirmware)
{
    BootSim sim(GetParam());
    ASSERT_TRUE(sim.started);
    sim.LoadEmbeddedImage();
    // The bytes from 0x3C000 up are saved before any change, to show later that the top 16 KiB
    // survive.
    const QByteArray oldTop = sim.device->snapshot().flash.mid(kProgrammedBytes);

    ASSERT_TRUE(sim.Open());
    // After the opening, status 0x3F is the host-command wait and the server is back at 115200
    // bit/s from the bit-rate step.
    EXPECT_EQ(sim.device->snapshot().bootStatus, 0x3F);
    EXPECT_EQ(sim.device->snapshot().serverBaud, 115200);
    CountingView view;
    // Cleared so that the received bytes hold only the erase traffic compared below.
    sim.device->clearReceivedBytes();
    ASSERT_TRUE(sim.flash->EraseUserArea(&view, true));
    EXPECT_EQ(view.lastProgress, 100);

    // The erase run as the device received it.
    QByteArray blocks;
    if (GetParam() == Mcu::RX231) {
        // From 0xFFFFB800 down to 0xFFFC0000 in 2 KiB steps gives 0x3B800 / 0x800 + 1 = 120
        // blocks, stopping below the kept top at 0xFFFFC000.
        for (std::uint32_t address = 0xFFFFB800; address >= 0xFFFC0000; address -= 2048) {
            blocks += BlockEraseAtPacket(address);
        }
        EXPECT_EQ(blocks.size(), 120 * 7);
        blocks += BlockEraseAtPacket(kEndAddress);
    } else {
        // On the block-numbered MCUs the erase covers blocks 4 to 29, 26 blocks, each logged as a
        // success.
        for (int b = 4; b <= 29; ++b) {
            blocks += BlockErasePacket(static_cast<std::uint8_t>(b));
            EXPECT_TRUE(sim.pane.Contains(QStringLiteral("%1Erase 成功").arg(b)));
        }
        blocks += BlockErasePacket(kEndBlock);
    }
    // The two leading bytes and then every block packet in order, compared as hex so that a
    // mismatch prints readably.
    EXPECT_EQ(Hex(sim.device->receivedBytes()), Hex(test::Bytes("4D 48") + blocks));
    EXPECT_TRUE(sim.pane.Contains(QStringLiteral("User ROM : NO BLANK")));
    EXPECT_TRUE(sim.pane.Contains(QStringLiteral("OK: 消去")));

    ASSERT_TRUE(sim.flash->ProgramUserArea(&view, true));
    // One address update per unit: 960 units, the last at 0xFFFC0000 + 959 × 256 = 0xFFFFBF00.
    EXPECT_EQ(view.addresses, 960);
    EXPECT_EQ(view.lastAddress, "FFFFBF00");
    EXPECT_EQ(view.lastProgress, 100);
    // The device counts only the units that were written, so units that are all 0xFF are not sent.
    EXPECT_EQ(sim.device->snapshot().counters.programmedUnits, DataUnits(sim.Image(), 960));
    // The stream ends with the end packet; its six bytes sum to 0x500, zero modulo 256.
    EXPECT_TRUE(sim.device->receivedBytes().endsWith(test::Bytes("50 FF FF FF FF B4")));
    EXPECT_TRUE(sim.pane.Contains(QStringLiteral("OK: Prog")));

    ASSERT_TRUE(sim.flash->CheckImageCrc());
    // The CRC line shows the image checksum as four hex digits.
    EXPECT_TRUE(sim.pane.Contains(QStringLiteral("CRC Data: 0x") + HexDigits(sim.image.ImageChecksum(), 4)));
    sim.flash->RestartReader();
    EXPECT_EQ(sim.protocol->LastResult, 1);

    const kx4sim::Snapshot after = sim.device->snapshot();
    EXPECT_EQ(after.counters.restarts, 1);
    // Below 0x3C000 the flash equals the image, and above it the saved old bytes remain.
    EXPECT_TRUE(after.flash.left(kProgrammedBytes) == sim.Image().left(kProgrammedBytes));
    EXPECT_TRUE(after.flash.mid(kProgrammedBytes) == oldTop) << "the top 16 KiB stay";
}

// Each instance is named by its MCU, so the test listing reads RX231, RX630 and RX63T.
INSTANTIATE_TEST_SUITE_P(Mcus, BootSimPerMcu, ::testing::Values(Mcu::RX231, Mcu::RX630, Mcu::RX63T),
                         [](const auto& info) { return kx4sim::mcuName(info.param).toStdString(); });

TEST_P(BootSimPerMcu, IdCodeProtection)
{
    const QByteArray primary = ProtocolKeys{}.primaryIdCode;
    const QByteArray fallback = ProtocolKeys{}.fallbackIdCode;
    const auto packet = [](const QByteArray& code) {
        // Takes the first 16 bytes of the code, so each code used here must be at least that long.
        return IdCodePacket(std::span(reinterpret_cast<const std::uint8_t*>(code.constData()), 16));
    };
    const struct {
        const char* name;
        QByteArray required;
        bool ok;
        bool primarySent;
        bool fallbackSent;
    } cases[] = {
        {"none", {}, true, false, false},
        {"primary accepted", primary, true, true, false},
        {"fallback accepted", fallback, true, true, true},
        {"both refused", QByteArray(16, 'Z'), false, true, true},
    };
    for (const auto& c : cases) {
        // A fresh simulator per case, requiring that case's ID code; the empty code means no
        // protection.
        BootSim sim(GetParam(), [&](kx4sim::DeviceConfig& config) { config.idCode = c.required; });
        ASSERT_TRUE(sim.started);
        ASSERT_TRUE(sim.EnterBootProgram()) << c.name;
        ASSERT_TRUE(sim.setup->SetupBootMode()) << c.name;
        // Cleared after the opening so that only the ID-check bytes are searched below.
        sim.device->clearReceivedBytes();
        EXPECT_EQ(sim.setup->CheckIdCode(true), c.ok) << c.name;
        const QByteArray sent = sim.device->receivedBytes();
        EXPECT_EQ(sent.contains(packet(primary)), c.primarySent) << c.name;
        EXPECT_EQ(sent.contains(packet(fallback)), c.fallbackSent) << c.name;
        if (c.primarySent && c.fallbackSent) {
            EXPECT_LT(sent.indexOf(packet(primary)), sent.indexOf(packet(fallback))) << c.name;
        }
        EXPECT_EQ(sim.pane.Contains(QStringLiteral("NG: ID コードチェック")), !c.ok) << c.name;
        // Success leaves the host-command wait (0x3F); failure leaves the status at 0x1F.
        EXPECT_EQ(sim.device->snapshot().bootStatus, c.ok ? 0x3F : 0x1F) << c.name;
    }
}

TEST(BootSimTest, BlankUserAreaIsNotErased)
{
    // A flash of all 0xFF makes the user area blank, so erasing sends no erase command at all.
    BootSim sim(Mcu::RX231, [](kx4sim::DeviceConfig& config) { config.flash = QByteArray(262144, '\xFF'); });
    ASSERT_TRUE(sim.started);
    ASSERT_TRUE(sim.Open());
    ASSERT_TRUE(sim.flash->EraseUserArea(nullptr, true));
    EXPECT_TRUE(sim.pane.Contains(QStringLiteral("User ROM : BLANK")));
    EXPECT_EQ(sim.device->snapshot().counters.eraseCommands, 0);
}

TEST(BootSimTest, ProgrammingFailureAtTheFifthUnitStopsThere)
{
    BootSim sim(Mcu::RX630);
    ASSERT_TRUE(sim.started);
    sim.LoadEmbeddedImage();
    ASSERT_TRUE(sim.Open());
    ASSERT_TRUE(sim.flash->EraseUserArea(nullptr, true));
    // The device refuses the fifth unit that holds data.
    sim.device->faults().update([](kx4sim::FaultSettings& f) { f.refuseUnit = 5; });
    sim.device->clearReceivedBytes();
    CountingView view;
    EXPECT_FALSE(sim.flash->ProgramUserArea(&view, true));
    // The fifth unit that holds data is the last thing sent: no later unit, no end.
    const QByteArray sent = sim.device->receivedBytes();
    // One leading byte and then five program packets of 262 bytes each: nothing went out after the
    // refused unit.
    ASSERT_EQ(sent.size(), 1 + 5 * 262);
    const QByteArray fifth = sent.mid(1 + 4 * 262, 5);
    EXPECT_EQ(Hex(fifth.left(1)), "50");
    // The packet's four address bytes equal the view's last address text, so the view stopped at
    // the refused unit.
    EXPECT_EQ(Hex(fifth.mid(1)).remove(QLatin1Char(' ')), view.lastAddress);
    EXPECT_EQ(sim.device->snapshot().counters.programmedUnits, 4);
    EXPECT_TRUE(sim.pane.Contains(QStringLiteral("Write 失敗")));
    EXPECT_TRUE(sim.pane.Contains(QStringLiteral("NG: Prog")));
}

TEST(BootSimTest, CrcMismatchAndWrongHeader)
{
    BootSim sim(Mcu::RX231);
    ASSERT_TRUE(sim.started);
    sim.LoadEmbeddedImage();
    ASSERT_TRUE(sim.Open());
    ASSERT_TRUE(sim.flash->EraseUserArea(nullptr, true));
    ASSERT_TRUE(sim.flash->ProgramUserArea(nullptr, true));
    ASSERT_TRUE(sim.flash->CheckImageCrc());
    // A wrong CRC value fails the check and is still logged, which makes two CRC lines.
    sim.device->faults().update([](kx4sim::FaultSettings& f) { f.crcReply = kx4sim::CrcFault::WrongValue; });
    EXPECT_FALSE(sim.flash->CheckImageCrc());
    EXPECT_EQ(sim.LinesStartingWith(QStringLiteral("CRC Data: 0x")), 2);
    // A reply with a wrong header fails before any CRC line is written, so the count stays at 2.
    sim.device->faults().update([](kx4sim::FaultSettings& f) { f.crcReply = kx4sim::CrcFault::WrongHeader; });
    EXPECT_FALSE(sim.flash->CheckImageCrc());
    EXPECT_EQ(sim.LinesStartingWith(QStringLiteral("CRC Data: 0x")), 2) << "a wrong header logs nothing";
}

TEST(BootSimTest, ReadBackVerificationPassesOnTheThirdTry)
{
    BootSim sim(Mcu::RX630);
    ASSERT_TRUE(sim.started);
    sim.LoadEmbeddedImage();
    ASSERT_TRUE(sim.Open());
    ASSERT_TRUE(sim.flash->EraseUserArea(nullptr, false));
    ASSERT_TRUE(sim.flash->ProgramUserArea(nullptr, false));
    EXPECT_TRUE(sim.device->snapshot().flash == sim.Image());
    // The next two read-back checksums are corrupted, so two reads fail and the third passes.
    sim.device->faults().update([](kx4sim::FaultSettings& f) { f.corruptChecksums = 2; });
    CountingView view;
    EXPECT_TRUE(sim.flash->VerifyUserArea(&view, false));
    EXPECT_EQ(sim.LinesStartingWith(QStringLiteral("Read 失敗")), 2);
    EXPECT_TRUE(sim.pane.Contains(QStringLiteral("OK: Verify")));
    // The read-back covers all 1024 units, the kept top included.
    EXPECT_EQ(view.addresses, 1024);
}

// A random old firmware over the whole window, as `kx4sim --flash` preloads it.
QByteArray RandomFlash(std::uint32_t seed)
{
    QByteArray flash(262144, '\0');
    std::uint32_t x = seed;
    for (char& c : flash) {
        // 32-bit linear congruential steps wrap modulo 2^32 through unsigned overflow; the top
        // byte of each state becomes the next flash byte, so a seed always gives the same flash.
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    // Some erased units, as a partly filled flash has them.
    flash.replace(0x20000, 0x8000, QByteArray(0x8000, '\xFF'));
    return flash;
}

TEST_P(BootSimPerMcu, WholeAreaReadEqualsThePreloadedFlash)
{
    // The seed is offset by the MCU value, so each instance reads different content.
    const QByteArray old = RandomFlash(22 + static_cast<std::uint32_t>(GetParam()));
    BootSim sim(GetParam(), [&](kx4sim::DeviceConfig& config) { config.flash = old; });
    ASSERT_TRUE(sim.started);
    ASSERT_TRUE(sim.Open());
    CountingView view;
    const FlashReadResult read = sim.flash->ReadUserArea(&view);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.startAddress, 0xFFFC0000u);
    EXPECT_TRUE(AsBytes(read.bytes) == old) << "the kept top included, erased units too";
    EXPECT_EQ(view.addresses, 1024);
    EXPECT_EQ(view.lastProgress, 100);
    const kx4sim::Snapshot after = sim.device->snapshot();
    // Exactly one read per unit, and neither erase nor program ran.
    EXPECT_EQ(after.counters.memoryReads, 1024);
    EXPECT_EQ(after.counters.eraseCommands, 0);
    EXPECT_EQ(after.counters.programmedUnits, 0);
    EXPECT_TRUE(sim.pane.Contains(QStringLiteral("OK: Read")));

    sim.flash->RestartReader();
    EXPECT_EQ(sim.protocol->LastResult, 1);
    EXPECT_EQ(sim.device->snapshot().counters.restarts, 1);
    // The restart leaves the flash as it was preloaded.
    EXPECT_TRUE(sim.device->snapshot().flash == old);
}

TEST(BootSimTest, WholeAreaReadRecoversFromTwoBadRepliesOfOneUnit)
{
    const QByteArray old = RandomFlash(7);
    BootSim sim(Mcu::RX231, [&](kx4sim::DeviceConfig& config) { config.flash = old; });
    ASSERT_TRUE(sim.started);
    ASSERT_TRUE(sim.Open());
    sim.device->faults().update([](kx4sim::FaultSettings& f) {
        f.memReadFault = kx4sim::MemReadFault::Short;
        // Starting after 10 reads, two replies come back cut short, so 1024 units take 1026 reads,
        // with one failure line per bad reply.
        f.memReadFaultAfter = 10;
        f.memReadFaultCount = 2;
    });
    const FlashReadResult read = sim.flash->ReadUserArea(nullptr);
    ASSERT_TRUE(read.Ok());
    EXPECT_TRUE(AsBytes(read.bytes) == old);
    EXPECT_EQ(sim.device->snapshot().counters.memoryReads, 1026);
    EXPECT_EQ(sim.LinesStartingWith(QStringLiteral("Read 失敗")), 2);
}

TEST(BootSimTest, WholeAreaReadFailsOnAUnitThatNeverReadsCleanly)
{
    const struct {
        const char* name;
        kx4sim::MemReadFault fault;
    } cases[] = {
        {"wrong checksum", kx4sim::MemReadFault::WrongChecksum},
        {"cut short", kx4sim::MemReadFault::Short},
    };
    for (const auto& c : cases) {
        BootSim sim(Mcu::RX231, [](kx4sim::DeviceConfig& config) { config.flash = RandomFlash(3); });
        ASSERT_TRUE(sim.started) << c.name;
        ASSERT_TRUE(sim.Open()) << c.name;
        sim.device->faults().update([&](kx4sim::FaultSettings& f) {
            f.memReadFault = c.fault;
            // From the 101st read on, every reply is bad, so unit 100 at 0xFFFC0000 + 100 × 256 =
            // 0xFFFC6400 never reads: 100 good reads plus 3 tries gives 103.
            f.memReadFaultAfter = 100;
        });
        CountingView view;
        const FlashReadResult read = sim.flash->ReadUserArea(&view);
        EXPECT_EQ(read.outcome, FlashReadOutcome::Failed) << c.name;
        EXPECT_TRUE(read.bytes.empty()) << c.name << ": no partial result";
        EXPECT_EQ(read.failedAddress, 0xFFFC0000u + 100 * 256) << c.name;
        EXPECT_EQ(sim.device->snapshot().counters.memoryReads, 103) << c.name << ": three tries, then no more";
        EXPECT_EQ(sim.LinesStartingWith(QStringLiteral("Read 失敗")), 3) << c.name;
        EXPECT_TRUE(sim.pane.Contains(QStringLiteral("NG: Read"))) << c.name;

        // The boot program still takes the restart: the R/W runs its firmware again.
        sim.flash->RestartReader();
        EXPECT_EQ(sim.protocol->LastResult, 1) << c.name;
        EXPECT_EQ(sim.device->snapshot().mode, kx4sim::DeviceMode::Firmware) << c.name;
    }
}

// The manual commands find a boot program that an earlier exchange has matched.
class BootSimMenuTest : public ::testing::Test {
protected:
    // Only bit-rate matching runs, with no boot-mode set-up, so the menu commands begin from the
    // state after matching.
    void Start(Mcu mcu)
    {
        sim = std::make_unique<BootSim>(mcu);
        ASSERT_TRUE(sim->started);
        ASSERT_TRUE(sim->EnterBootProgram());
        ASSERT_TRUE(sim->protocol->MatchBitRate());
        rw = std::make_unique<RwCommands>(*sim->controller, sim->controller->Keys());
        // The menu logs to its own pane through AppendLogLine, passing each line's force flag on.
        menu = std::make_unique<BootMenuCommands>(
            *sim->protocol, *sim->setup, *rw, reader, exchange, window,
            [&](const QString& text, bool force) { AppendLogLine(&menuPane, text, force, true); });
    }
    AppSettings window;
    test::RecordingLogPane menuPane;
    ReaderState reader;
    ExchangeLock exchange;
    std::unique_ptr<BootSim> sim;
    std::unique_ptr<RwCommands> rw;
    std::unique_ptr<BootMenuCommands> menu;
};

TEST_F(BootSimMenuTest, InquiriesDecodeTheBootProgramsReplies)
{
    Start(Mcu::RX231);
    // Status is asked before and after device selection, to show the status moving on from the
    // device-selection wait.
    menu->BootProgInfo();
    menu->SupportDevice();
    menu->UserAreaInfo();
    menu->DeviceSelect();
    menu->BootProgInfo();
    EXPECT_EQ(
        menuPane.lines,
        (QStringList{"OK: ブートプログラムステータス問い合わせ", "ステータス: デバイス選択待ち", "エラー: エラーなし",
                     "OK: サポートデバイス問い合わせ ", "デバイス数: 1", "文字数: 12", "デバイスコード: 8a02",
                     "品名: R5F52316", "OK: ユーザ領域情報問い合わせ ユーザ領域の個数", "領域数: 1",
                     "1--------------------------", "領域先頭アドレス: 0xFFFC0000", "領域最終アドレス: 0xFFFFFFFF",
                     "OK: デバイス選択", "OK: ブートプログラムステータス問い合わせ", "ステータス: ビットレート選択待ち",
                     "エラー: エラーなし"}));
}

TEST_F(BootSimMenuTest, CommandCheckBatchRunsOnAfterFailures)
{
    // On an RX630 the batch's RX231 device code is refused, and with it the
    // selections that need it; every inquiry still runs.
    Start(Mcu::RX630);
    // The batch keeps going after each NG and logs an OK or NG result line per command, which the
    // loop below collects in order.
    menu->OpeningCommands();
    QStringList results;
    for (const QString& line : menuPane.lines) {
        if (line.startsWith(QStringLiteral("OK: ")) || line.startsWith(QStringLiteral("NG: "))) {
            results << line;
        }
    }
    EXPECT_EQ(results,
              (QStringList{"OK: サポートデバイス問い合わせ ", "NG: デバイス選択", "OK: クロックモード問い合わせ ",
                           "NG: クロックモード選択", "OK: 逓倍比問い合わせ", "OK: 動作周波数問い合わせ",
                           "NG: 新ビットレート選択", "OK: ユーザブート領域情報問い合わせ",
                           "OK: ユーザ領域情報問い合わせ ユーザ領域の個数", "OK: データ領域有無問い合わせ",
                           "OK: データ領域情報問い合わせ", "OK: 消去ブロック情報問い合わせ",
                           "OK: // 書き込みサイズ問い合わせ", "NG: 書き込み消去ステータス遷移"}));
    EXPECT_TRUE(menuPane.Contains(QStringLiteral("デバイスコード: 7505")));
    EXPECT_TRUE(menuPane.Contains(QStringLiteral("最小周波数: 8.00MHz")));
    EXPECT_TRUE(menuPane.Contains(QStringLiteral("書き込みサイズ: 256")));
    // The bit-rate selection was refused, so the device server stays at 19200 bit/s.
    EXPECT_EQ(sim->device->snapshot().serverBaud, 19200) << "no switch without an acknowledged bit rate";
}

}  // namespace
}  // namespace kx4
