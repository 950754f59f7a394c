// kx4update-cli in English against simulated devices over loopback: with KX4_LANG=en
// and with --lang en, nothing a person reads on stdout or stderr is Japanese, in a
// full update, in an update that fails at each step the simulator can make fail, in
// the settings write-back, read-flash, discover --probe and a fleet. The language is
// chosen by --lang before KX4_LANG, anything else is a usage error, and the commands
// the tool prints run as printed in English again.
#include "CliProcess.h"

#include <kx4sim/SimulatedDevice.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>

namespace kx4::test {
namespace {

// Hiragana, Katakana, CJK ideographs, full-width forms and the ideographic space.
bool IsJapanese(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

bool HasJapanese(const QString& line)
{
    return std::any_of(line.begin(), line.end(), IsJapanese);
}

// The lines of `lines` that hold Japanese, each after `where`.
QStringList JapaneseLines(const QStringList& lines, const QString& where)
{
    QStringList found;
    for (const QString& line : lines) {
        if (HasJapanese(line)) {
            found << where + QStringLiteral(": ") + line;
        }
    }
    return found;
}

// The offending lines for a failure message: the first kShownLines, then how many more.
std::string Shown(const QStringList& found)
{
    constexpr qsizetype kShownLines = 20;
    QStringList shown = found.mid(0, kShownLines);
    if (found.size() > kShownLines) {
        shown << QStringLiteral("... and %1 more").arg(found.size() - kShownLines);
    }
    return shown.join(QLatin1Char('\n')).toStdString();
}

// Fails with the offending lines when stdout or stderr of `run` holds Japanese; a run
// that printed nothing proves nothing and fails too.
void ExpectNoJapanese(const CliResult& run, const std::string& what)
{
    EXPECT_FALSE(run.out.isEmpty() && run.err.isEmpty()) << what << ": printed nothing";
    const QStringList found = JapaneseLines(run.out, QStringLiteral("stdout")) +
                              JapaneseLines(run.err.split(QLatin1Char('\n')), QStringLiteral("stderr"));
    EXPECT_TRUE(found.isEmpty()) << what << " prints Japanese:\n" << Shown(found);
}

// Every file under `folder` as lines, for the same check (a fleet's child logs).
CliResult FilesUnder(const QString& folder)
{
    CliResult files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            files.out << QFileInfo(file.fileName()).fileName() + QStringLiteral(": ") + line;
        }
    }
    return files;
}

// The two ways to ask for English. The other way is held empty, so that the runner's
// own environment cannot choose for the test.
enum class Way { Environment, Option };
constexpr Way kWays[] = {Way::Environment, Way::Option};

std::string Named(Way way)
{
    return way == Way::Environment ? "KX4_LANG=en" : "--lang en";
}

QStringList WithWay(QStringList arguments, Way way)
{
    if (way == Way::Option) {
        arguments << QStringLiteral("--lang") << QStringLiteral("en");
    }
    return arguments;
}

std::map<QString, QString> Environment(Way way, const QString& dataHome)
{
    return {{QStringLiteral("KX4_LANG"), way == Way::Environment ? QStringLiteral("en") : QString()},
            {QStringLiteral("XDG_DATA_HOME"), dataHome}};
}

// What is around the update besides the device: the file given as --image, the folder of
// the settings backups, the TCP port asked for, protocol detail.
enum class Around { Nothing, MissingImage, BackupFolderBlocked, ClosedTcpPort, ProtocolDetail };

struct UpdateScenario {
    const char* name;
    int octet;  // the device server's loopback address 127.0.34.OCTET, each scenario its own
    int exitCode;
    std::function<void(kx4sim::DeviceConfig&)> config = {};
    std::function<void(kx4sim::FaultSettings&)> faults = {};
    Around around = Around::Nothing;
    bool debug = false;              // --debug: the boot-mode notes too
    QStringList expectedLines = {};  // English lines of the protocol layers that stdout must hold
    QString expectedError = {};      // what stderr must hold
};

// The scenario's name in gtest's messages.
void PrintTo(const UpdateScenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}

class EnglishUpdate : public ::testing::TestWithParam<UpdateScenario> {};

TEST_P(EnglishUpdate, PrintsNoJapanese)
{
    const UpdateScenario& scenario = GetParam();
    const QString address = QStringLiteral("127.0.34.%1").arg(scenario.octet);
    for (const Way way : kWays) {
        SCOPED_TRACE(Named(way));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        auto device = StartDevice(address, 19200, 0, scenario.config);
        if (scenario.faults) {
            device->faults().update(scenario.faults);
        }
        quint16 tcpPort = device->tcpPort();
        QString dataHome = dir.filePath(QStringLiteral("data"));
        QStringList arguments;
        switch (scenario.around) {
            case Around::MissingImage:
                arguments << "--image" << dir.filePath(QStringLiteral("missing.mot"));
                break;
            case Around::BackupFolderBlocked: {
                QFile blocker(dir.filePath(QStringLiteral("file")));
                ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                dataHome = blocker.fileName();  // the folder would go below a regular file
                break;
            }
            case Around::ClosedTcpPort:
                tcpPort = ClosedTcpPort(address);
                break;
            case Around::ProtocolDetail:
                arguments << "--debug"
                          << "--tx"
                          << "--rx";
                break;
            case Around::Nothing:
                break;
        }
        if (scenario.debug) {
            arguments << "--debug";
        }
        const QStringList update = QStringList{"update",
                                               "--host",
                                               address,
                                               "--port",
                                               QString::number(tcpPort),
                                               "--udp-port",
                                               QString::number(device->udpPort()),
                                               "--res-wait",
                                               "50"} +
                                   arguments;
        const CliResult run = RunCliProcess(WithWay(update, way), {}, 300000, {}, false, Environment(way, dataHome));
        EXPECT_EQ(run.exitCode, scenario.exitCode) << run.err.toStdString();
        ExpectNoJapanese(run, scenario.name);
        for (const QString& line : scenario.expectedLines) {
            EXPECT_TRUE(run.out.contains(line)) << "missing: " << line.toStdString() << "\n"
                                                << run.out.join('\n').toStdString();
        }
        EXPECT_TRUE(run.err.contains(scenario.expectedError)) << run.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, EnglishUpdate,
    ::testing::Values(
        UpdateScenario{.name = "Updated", .octet = 10, .exitCode = 0},
        UpdateScenario{
            .name = "UpdatedWithProtocolDetail", .octet = 11, .exitCode = 0, .around = Around::ProtocolDetail},
        UpdateScenario{.name = "NotFound", .octet = 12, .exitCode = 2, .around = Around::ClosedTcpPort},
        UpdateScenario{.name = "NotSupported",
                       .octet = 13,
                       .exitCode = 2,
                       .faults = [](kx4sim::FaultSettings& f) { f.reportModelName = "N469     "; }},
        UpdateScenario{.name = "ImageRefused",
                       .octet = 14,
                       .exitCode = 3,
                       .around = Around::MissingImage,
                       .expectedError = "Cannot read the file: "},
        UpdateScenario{
            .name = "BackupFolderRefused", .octet = 15, .exitCode = 4, .around = Around::BackupFolderBlocked},
        UpdateScenario{.name = "ProgramModeRefused",
                       .octet = 16,
                       .exitCode = 1,
                       .faults = [](kx4sim::FaultSettings& f) { f.refuseProgramModeEntry = true; }},
        UpdateScenario{.name = "DeviceSelectionRefused",
                       .octet = 17,
                       .exitCode = 1,
                       .faults = [](kx4sim::FaultSettings& f) { f.refuseBootCommand[0x10] = 0x21; },
                       .debug = true,
                       .expectedLines = {"Error code: 21", "NG: Device selection"}},
        UpdateScenario{.name = "NewBitRateRefused",
                       .octet = 18,
                       .exitCode = 1,
                       .faults = [](kx4sim::FaultSettings& f) { f.refuseBootCommand[0x3F] = 0x24; },
                       .debug = true,
                       .expectedLines = {"Error code: 24", "NG: New bit rate selection"}},
        UpdateScenario{.name = "IdCodeRefused",
                       .octet = 19,
                       .exitCode = 1,
                       .config = [](kx4sim::DeviceConfig& c) { c.idCode = QByteArrayLiteral("ABCDEFGHIJKLMNOP"); },
                       .debug = true,
                       .expectedLines = {"NG: ID code check"}},
        UpdateScenario{.name = "EraseRefused",
                       .octet = 20,
                       .exitCode = 1,
                       .faults = [](kx4sim::FaultSettings& f) { f.refuseBootCommand[0x59] = 0x51; },
                       .debug = true,
                       .expectedLines = {"0Erase failed : 0x00000000", "NG: Erase"}},
        UpdateScenario{.name = "WriteRefused",
                       .octet = 21,
                       .exitCode = 1,
                       .faults = [](kx4sim::FaultSettings& f) { f.refuseUnit = 5; },
                       .debug = true,
                       .expectedLines = {"Error code: 53", "Write failed", "NG: Prog"}},
        UpdateScenario{.name = "VerifyFailed",
                       .octet = 22,
                       .exitCode = 1,
                       .faults = [](kx4sim::FaultSettings& f) { f.crcReply = kx4sim::CrcFault::WrongValue; }},
        UpdateScenario{.name = "LinkLost",
                       .octet = 23,
                       .exitCode = 1,
                       .faults = [](kx4sim::FaultSettings& f) { f.closeLinkAfterUnits = 20; },
                       .debug = true,
                       .expectedLines = {"Write failed"}},
        UpdateScenario{.name = "SilentAfterRestart",
                       .octet = 24,
                       .exitCode = 1,
                       .faults = [](kx4sim::FaultSettings& f) { f.silentAfterRestart = true; }},
        UpdateScenario{.name = "SettingsNotWrittenBack",
                       .octet = 25,
                       .exitCode = 1,
                       .faults = [](kx4sim::FaultSettings& f) { f.refuseEepromWrite = 2; }}),
    [](const ::testing::TestParamInfo<UpdateScenario>& info) { return std::string(info.param.name); });

// The last line of `lines` that holds `text`, from `text` on.
QString FromLastLineWith(const QStringList& lines, const QString& text)
{
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const qsizetype at = line->indexOf(text);
        if (at >= 0) {
            return line->mid(at);
        }
    }
    return {};
}

// On a terminal the speed search's status line is English, and so are the step bars.
TEST(EnglishTerminal, TheSearchShowsItsSpeedsInEnglish)
{
    const QString address = QStringLiteral("127.0.34.32");
    auto device = StartDevice(address, 38400, 0, {});
    int exitCode = -1;
    const QString terminal = QString::fromUtf8(
        RunWithTerminalStderr({"update", "--host", address, "--port", QString::number(device->tcpPort()), "--udp-port",
                               QString::number(device->udpPort()), "--res-wait", "50", "--lang", "en"},
                              &exitCode));
    EXPECT_EQ(exitCode, 0);
    const QString erase = QStringLiteral("\r\033[K");
    EXPECT_TRUE(terminal.startsWith(erase + QStringLiteral("Searching for the R/W: 19200 bit/s (1/4, 3 left)") + erase +
                                    QStringLiteral("Searching for the R/W: 38400 bit/s (2/4, 2 left)")))
        << terminal.left(300).toStdString();
    QStringList found = JapaneseLines(terminal.split(QLatin1Char('\r')), QStringLiteral("terminal"));
    found.removeDuplicates();
    EXPECT_TRUE(found.isEmpty()) << "the terminal shows Japanese:\n" << Shown(found);
}

// A write-back refused during the update: the command the tool prints to put the settings
// back carries --lang en, and run as printed it puts them back, in English.
TEST(EnglishSettingsRestore, TheAdvisedWriteBackCarriesTheLanguageAndRunsAsPrinted)
{
    const QString address = QStringLiteral("127.0.34.30");
    for (const Way way : kWays) {
        SCOPED_TRACE(Named(way));
        QTemporaryDir dataHome;
        ASSERT_TRUE(dataHome.isValid());
        auto device = StartDevice(address, 19200, 0, {});
        device->faults().update([](kx4sim::FaultSettings& f) { f.refuseEepromWrite = 2; });
        const CliResult update =
            RunCliProcess(WithWay({"update", "--host", address, "--port", QString::number(device->tcpPort()),
                                   "--udp-port", QString::number(device->udpPort()), "--res-wait", "50"},
                                  way),
                          {}, 300000, {}, false, Environment(way, dataHome.path()));
        ASSERT_EQ(update.exitCode, 1) << update.err.toStdString();
        ExpectNoJapanese(update, "update with a refused write-back");
        const QString restore = FromLastLineWith(update.out, QStringLiteral("kx4update-cli settings-restore "));
        ASSERT_FALSE(restore.isEmpty()) << update.out.join('\n').toStdString();
        EXPECT_TRUE(restore.endsWith(QStringLiteral(" --lang en"))) << restore.toStdString();

        device->faults().reset();
        const CliResult restored = RunAsPrinted(restore, dataHome.path());
        EXPECT_EQ(restored.exitCode, 0) << restored.err.toStdString();
        EXPECT_EQ(restored.out.value(restored.out.size() - 1), QStringLiteral("SETTINGS RESTORE : OK"));
        ExpectNoJapanese(restored, "settings-restore as printed");
        EXPECT_TRUE(device->snapshot().eepromSettingsKept);
    }
}

// NG at the write: the advised re-write command carries --lang en and, after the R/W was
// switched off and on, brings it back, in English.
TEST(EnglishRewrite, TheAdvisedRewriteCarriesTheLanguageAndRunsAsPrinted)
{
    const QString address = QStringLiteral("127.0.34.31");
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    auto device = StartDevice(address, 19200, 0, {});
    device->faults().update([](kx4sim::FaultSettings& f) { f.refuseUnit = 5; });
    const CliResult failed =
        RunCliProcess({"update", "--host", address, "--port", QString::number(device->tcpPort()), "--udp-port",
                       QString::number(device->udpPort()), "--res-wait", "50", "--lang", "en"},
                      {}, 300000, {}, false, Environment(Way::Option, dataHome.path()));
    ASSERT_EQ(failed.exitCode, 1);
    const QString rewrite = FromLastLineWith(failed.out, QStringLiteral("kx4update-cli update --rewrite "));
    ASSERT_FALSE(rewrite.isEmpty()) << failed.out.join('\n').toStdString();
    EXPECT_TRUE(rewrite.endsWith(QStringLiteral(" --lang en"))) << rewrite.toStdString();

    kx4sim::DeviceConfig config = device->config();
    config.tcpPort = device->tcpPort();
    config.udpPort = device->udpPort();
    config.flash = device->snapshot().flash;
    config.bootAtPowerOn = true;
    device.reset();  // switched off
    device = std::make_unique<kx4sim::SimulatedDevice>(config);
    ASSERT_TRUE(device->start());
    const CliResult rewritten = RunAsPrinted(rewrite, dataHome.path());
    EXPECT_EQ(rewritten.exitCode, 0) << rewritten.err.toStdString();
    ExpectNoJapanese(rewritten, "update --rewrite as printed");
    EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");
}

// detect, read-flash and discover --probe against one device server each.
TEST(EnglishCommands, DetectReadFlashAndDiscoverProbe)
{
    const QString address = QStringLiteral("127.0.34.40");
    for (const Way way : kWays) {
        SCOPED_TRACE(Named(way));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        auto device = StartDevice(address, 19200, 0, {});
        const QStringList target{"--host",     address,
                                 "--port",     QString::number(device->tcpPort()),
                                 "--udp-port", QString::number(device->udpPort())};
        const auto run = [&](const QStringList& arguments) {
            return RunCliProcess(WithWay(arguments, way), {}, 300000, {}, false, Environment(way, dir.path()));
        };

        const CliResult detect = run(QStringList{"detect", "--debug"} + target);
        EXPECT_EQ(detect.exitCode, 0) << detect.err.toStdString();
        ExpectNoJapanese(detect, "detect --debug");

        const QString out = dir.filePath(QStringLiteral("old.mot"));
        const CliResult read = run(QStringList{"read-flash", "--out", out} + target);
        EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
        ExpectNoJapanese(read, "read-flash");
        EXPECT_TRUE(QFileInfo::exists(out));

        const CliResult probe = run({"discover", "--range", address + QStringLiteral("-41"), "--udp-port",
                                     QString::number(device->udpPort()), "--udp-local-port", "0", "--timeout", "500",
                                     "--probe", "--port", QString::number(device->tcpPort())});
        EXPECT_EQ(probe.exitCode, 0) << probe.err.toStdString();
        ExpectNoJapanese(probe, "discover --probe");
    }
}

// A fleet of two, one of them NG at the write, and its inventory: the fleet's own lines
// and each child's log are English, the children having been handed --lang en.
TEST(EnglishFleet, UpdateAndInventory)
{
    for (const Way way : kWays) {
        SCOPED_TRACE(Named(way));
        // Fresh devices for each way: NG at the write leaves a R/W in its boot program.
        auto good = StartDevice(QStringLiteral("127.0.34.50"), 19200, 0, {});
        auto bad = StartDevice(QStringLiteral("127.0.34.51"), 19200, good->udpPort(), {});
        bad->faults().update([](kx4sim::FaultSettings& f) { f.refuseUnit = 5; });
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile targets(dir.filePath(QStringLiteral("targets.txt")));
        ASSERT_TRUE(targets.open(QIODevice::WriteOnly));
        targets.write(QStringLiteral("127.0.34.50:%1 good\n127.0.34.51:%2 bad\n")
                          .arg(good->tcpPort())
                          .arg(bad->tcpPort())
                          .toUtf8());
        targets.close();
        const auto run = [&](const QStringList& arguments) {
            return RunCliProcess(WithWay(QStringList{"fleet", "--targets", targets.fileName(), "--jobs", "2",
                                                     "--udp-port", QString::number(good->udpPort())} +
                                             arguments,
                                         way),
                                 {}, 300000, dir.path(), false, Environment(way, dir.filePath("data")));
        };

        const CliResult inventory = run({"--detect-only", "--log-dir", dir.filePath("inventory-logs")});
        EXPECT_EQ(inventory.exitCode, 0) << inventory.err.toStdString();
        ExpectNoJapanese(inventory, "fleet --detect-only");
        ExpectNoJapanese(FilesUnder(dir.filePath("inventory-logs")), "the inventory's child logs");

        const CliResult fleet = run({"--res-wait", "50", "--debug", "--log-dir", dir.filePath("logs")});
        EXPECT_NE(fleet.exitCode, 0) << "one NG";
        ExpectNoJapanese(fleet, "fleet");
        const CliResult logs = FilesUnder(dir.filePath("logs"));
        ExpectNoJapanese(logs, "the fleet's child logs");
        EXPECT_FALSE(logs.out.filter(QStringLiteral(" Write failed")).isEmpty())
            << "the NG child's log is in English:\n"
            << logs.out.join('\n').toStdString();
    }
}

// The language is ja or en, from --lang before KX4_LANG; anything else is a usage error
// before anything else happens. `image` of a file with data out of the window shows the
// message box's text in the language chosen.
TEST(EnglishChoice, LangWinsOverTheEnvironmentAndAnythingElseIsAUsageError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile low(dir.filePath(QStringLiteral("low.hex")));
    ASSERT_TRUE(low.open(QIODevice::WriteOnly));
    low.write(":020000000102FB\n:00000001FF\n");
    low.close();
    const QString japanese = QStringLiteral("エラー: データが、範囲外です！！\n");
    const QString english = QStringLiteral("Error: Data is out of range!\n");
    const QString badOption = QStringLiteral("kx4update-cli: --lang needs ja or en (see --help)\n");
    const QString badVariable = QStringLiteral("kx4update-cli: KX4_LANG must be ja or en (see --help)\n");
    const struct {
        const char* environment;  // KX4_LANG
        QStringList lang;         // --lang and its value, if any
        int exitCode;
        QString err;
    } cases[] = {
        {"", {}, 3, japanese},
        {"ja", {}, 3, japanese},
        {"en", {}, 3, english},
        {"", {"--lang", "en"}, 3, english},
        {"", {"--lang", "ja"}, 3, japanese},
        {"en", {"--lang", "ja"}, 3, japanese},
        {"ja", {"--lang", "en"}, 3, english},
        {"xx", {"--lang", "en"}, 3, english},
        {"", {"--lang", "xx"}, 64, badOption},
        {"en", {"--lang", "EN"}, 64, badOption},
        {"", {"--lang", ""}, 64, badOption},
        {"xx", {}, 64, badVariable},
        {"EN", {}, 64, badVariable},
        {"english", {}, 64, badVariable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("KX4_LANG=%1 %2").arg(c.environment, c.lang.join(' ')).toStdString());
        const CliResult run = RunCliProcess(QStringList{"image", low.fileName()} + c.lang, {}, 60000, {}, false,
                                            {{"KX4_LANG", QString::fromLatin1(c.environment)}});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        if (c.exitCode == 64) {
            EXPECT_TRUE(run.out.isEmpty()) << "nothing happens after a usage error";
        }
    }
}

}  // namespace
}  // namespace kx4::test
