// kx4update-cli as a script runs it: a separate process against the simulated
// device over loopback, judged by its exit code, stdout and stderr.
#include "EmbeddedResources.h"
#include "TamperedBackups.h"
#include "UserDataSandbox.h"

#include <kx4sim/SimulatedDevice.h>
#include "UpdateLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Result of one run of the CLI. ErrLines drops empty parts, so one message ending in a newline
// counts as one line.
struct CliRun {
    int exitCode = -1;
    QStringList out;  // stdout lines
    QString err;
    QStringList ErrLines() const { return err.split('\n', Qt::SkipEmptyParts); }
};

// How RunCli runs the process: a callback while it runs, a time limit, and the user-data
// environment it gets.
struct CliRunOptions {
    std::function<void(QProcess&)> whileRunning;
    int finishWithinMs = 180000;  // the process is killed (and the test fails) after this
    QString dataHome;             // XDG_DATA_HOME of the process; empty: inherited
    bool withoutHome = false;     // neither HOME nor XDG_DATA_HOME set
};

// The environment starts from the system's. dataHome is applied before the withoutHome removals,
// so withoutHome wins when both are set.
CliRun RunCli(const QStringList& arguments, const CliRunOptions& options)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!options.dataHome.isEmpty()) {
        environment.insert(QStringLiteral("XDG_DATA_HOME"), options.dataHome);
    }
    if (options.withoutHome) {
        environment.remove(QStringLiteral("HOME"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KX4_CLI_PATH), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    if (options.whileRunning) {
        options.whileRunning(process);
    }
    const bool finished = process.waitForFinished(options.finishWithinMs);
    EXPECT_TRUE(finished) << arguments.join(' ').toStdString();
    if (!finished) {
        // A process past its limit is killed and reaped within 10 s so it cannot outlive the test;
        // its result then has exitCode -1 because the kill is a CrashExit.
        process.kill();
        process.waitForFinished(10000);
    }
    CliRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    // Drops only the empty entry after the final newline; inner empty lines stay and count in
    // comparisons with expected logs.
    if (!run.out.isEmpty() && run.out.last().isEmpty()) {
        run.out.removeLast();
    }
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Shorthand for runs that need only a callback and keep the default limit and inherited user data.
CliRun RunCli(const QStringList& arguments, const std::function<void(QProcess&)>& whileRunning = {})
{
    CliRunOptions options;
    options.whileRunning = whileRunning;
    return RunCli(arguments, options);
}

// Waits (up to a minute) until the condition holds; false when it never did.
bool WaitFor(const std::function<bool()>& condition)
{
    // At most 1200 checks 50 ms apart, about 60 s. The condition is tested once more after the
    // loop, so one that turns true during the last sleep still counts.
    for (int i = 0; i < 1200 && !condition(); ++i) {
        QThread::msleep(50);
    }
    return condition();
}

TEST(CliUsage, MalformedArgumentsExitWithUsageError)
{
    // Each case must be refused while its arguments are parsed, with exit code 64, whatever the
    // value it carries; the groups below add cases the earlier ones do not cover.
    const QList<QStringList> cases{
        {},
        {"frobnicate"},
        {"update", "--port", "10777"},
        {"update", "--host", "device.example", "--port", "10777"},
        {"update", "--host", "127.0.0.2", "--port", "0"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--cpu", "RX999"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--id-code", "SHORT"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--rom-size", "3K"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--no-such-option"},
        {"image"},
        // The entry code is digits, as its help says.
        {"update", "--host", "127.0.0.2", "--port", "10777", "--entry-code", "40835197A"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--entry-code", "4083519 6"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--entry-code", QStringLiteral("４０８３５１９７６")},
        // Four dotted decimal octets and nothing else.
        {"update", "--host", "127.1", "--port", "10777"},
        {"update", "--host", "2130706434", "--port", "10777"},
        {"update", "--host", "0x7f.0.0.2", "--port", "10777"},
        {"update", "--host", "127.0.0.256", "--port", "10777"},
        {"update", "--host", "127.0.0.2.", "--port", "10777"},
        {"update", "--host", "127.0.0.+2", "--port", "10777"},
        {"update", "--host", "::1", "--port", "10777"},
        {"settings-restore", "--host", "127.0.0.2", "--port", "10777"},
        {"settings-restore", "--host", "127.0.0.2", "--port", "10777", "--from", "a.txt", "extra"},
        // Options outside their command, blanks around a number, an option twice.
        {"detect", "--host", "127.0.0.2", "--port", "10777", "--rewrite"},
        {"detect", "--host", "127.0.0.2", "--port", "10777", "--image", "new.mot"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--rewrite", "--skip-if-version", "N468-2.00"},
        {"update", "--host", "127.0.0.2", "--port", " 23001"},
        {"update", "--host", "127.0.0.2", "--host", "127.0.0.3", "--port", "10777"},
    };
    for (const QStringList& arguments : cases) {
        // SCOPED_TRACE makes every failure inside this iteration name the argument list that
        // caused it.
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 64);
        // One line naming the problem, and where to read more; not the whole help.
        ASSERT_EQ(run.ErrLines().size(), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("kx4update-cli: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(" (see --help)\n")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(CliUsage, UsageErrorsNameTheProblem)
{
    struct Case {
        QStringList arguments;
        QString line;
    };
    // The whole stderr text is compared, prefix, message, help hint and final newline.
    const Case cases[] = {
        {{"update", "--host", "127.1", "--port", "10777"},
         "kx4update-cli: --host needs an IPv4 address in dotted decimal form (see --help)\n"},
        {{"update", "--host", "127.0.0.2", "--port", "10777", "--entry-code", "12345678X"},
         "kx4update-cli: --entry-code needs 9 digits (see --help)\n"},
        {{"settings-restore", "--host", "127.0.0.2", "--port", "10777"},
         "kx4update-cli: settings-restore needs --from FILE (see --help)\n"},
        {{"update", "--host", "127.0.0.2", "--port", "10777", "--from", "backup.txt"},
         "kx4update-cli: --from is for settings-restore, not update (see --help)\n"},
    };
    for (const Case& c : cases) {
        // Only stderr is checked here; the exit code of these failures is checked in the previous
        // test.
        EXPECT_EQ(RunCli(c.arguments).err, c.line);
    }
}

TEST(CliUsage, HelpAndVersion)
{
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The help goes to stdout and must hold the update synopsis.
    EXPECT_TRUE(help.out.join('\n').contains("kx4update-cli update --host ADDR --port PORT"));
    const CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    ASSERT_EQ(version.out.size(), 1);
    // Exactly one stdout line, starting with the program name and a space.
    EXPECT_TRUE(version.out.first().startsWith("kx4update-cli "));
}

// Fixture for the image command. Each test gets its own temporary directory, removed with the
// fixture, and Write puts a file there and returns its path in that directory.
class CliImage : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    QTemporaryDir dir;
};

// 16 data bytes at the window's start, and a record in the silently skipped range.
const QByteArray kSixteenByteMot =
    "S315FFFC0000000102030405060708090A0B0C0D0E0F77\n"
    "S309000FFF10AABBCCDDCA\n";

// Exact stderr of a file that yields no data for the R/W. The image tests compare it whole, the
// update tests look for it inside stderr.
const QString kNoDataText = QStringLiteral("エラー: このファイルには、R/Wに書き込むデータがありません。\n");

TEST_F(CliImage, AFileThatPutsNoDataIntoTheWindowIsRefused)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    // Zero bytes in either format, a HEX file with nothing but its end record, and the second
    // record of kSixteenByteMot on its own.
    const Case cases[] = {
        {"empty.MOT", ""},
        {"empty.hex", ""},
        {"eof-only.hex", ":00000001FF\n"},
        {"skipped-only.mot", "S309000FFF10AABBCCDDCA\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunCli({"image", Write(c.name, c.content)});
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.out, QStringList{"NG: Read ROM Data"}) << "no checksum of an image the file did not make";
        EXPECT_EQ(run.err, kNoDataText);
    }
}

TEST_F(CliImage, AnImageWithoutTheEntryCodeIsRefusedUnlessAllowed)
{
    const QString path = Write("part.mot", kSixteenByteMot);
    // Without the option the same file is refused with exit code 3 and only the NG line.
    const CliRun refused = RunCli({"image", path});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_EQ(refused.out, QStringList{"NG: Read ROM Data"});
    EXPECT_TRUE(refused.err.startsWith(QStringLiteral("エラー: このR/Wのファームウェアではありません")))
        << refused.err.toStdString();

    // Maintenance with other firmware: the file is taken, and tells what it holds.
    const CliRun allowed = RunCli({"image", "--allow-foreign-image", path});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
    // Three lines are required; the third is not checked here.
    ASSERT_EQ(allowed.out.size(), 3);
    EXPECT_EQ(allowed.out.at(0), "OK: Read ROM Data");
    EXPECT_EQ(allowed.out.at(1), "DATA: 16 bytes");
}

// Intel HEX is laid over the image as it was: the same 16 bytes as a .MOT give another
// checksum, because the rest of the window is still the built-in firmware, and the output says so.
TEST_F(CliImage, AHexFileSaysItWasLaidOverTheBuiltInFirmware)
{
    // The same sixteen data bytes as kSixteenByteMot's first record, written as Intel HEX.
    const CliRun hex = RunCli({"image", Write("part.hex",
                                              ":02000004FFFCFF\n"
                                              ":10000000000102030405060708090A0B0C0D0E0F78\n"
                                              ":00000001FF\n")});
    EXPECT_EQ(hex.exitCode, 0) << hex.err.toStdString();
    // One line more than for the S-record file: the HEX layering notice between OK and DATA.
    ASSERT_EQ(hex.out.size(), 4);
    EXPECT_EQ(hex.out.at(0), "OK: Read ROM Data");
    EXPECT_EQ(hex.out.at(1),
              QStringLiteral(
                  "HEX: 16 バイトを書き込みました。ウィンドウの残りは前のイメージ（内蔵ファームウェア）のままです。"));
    EXPECT_EQ(hex.out.at(2), "DATA: 16 bytes");

    // Sixteen bytes alone are no R/W firmware: loaded as maintenance data.
    const CliRun mot = RunCli(
        {"image", "--allow-foreign-image", Write("part.mot", "S315FFFC0000000102030405060708090A0B0C0D0E0F77\n")});
    ASSERT_EQ(mot.out.size(), 3) << "no layering line for an S-record file";
    EXPECT_EQ(mot.out.at(1), "DATA: 16 bytes");
    // The last lines of the two runs are compared; they must differ because the windows around the
    // same bytes differ.
    EXPECT_NE(mot.out.last(), hex.out.last()) << "the .MOT's window is 0xFF around its bytes";
}

TEST_F(CliImage, RefusedAndUnreadableFilesGiveTheReasonAndNoChecksum)
{
    // The checksum of the image left as it was would read as the file's.
    const CliRun refused = RunCli({"image", Write("firmware.s19", "S00300 00FC\n")});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_EQ(refused.out, QStringList{"NG: Read ROM Data"});
    EXPECT_EQ(refused.err,
              QStringLiteral("kx4update-cli: %1: not a .HEX or .MOT file\n").arg(dir.filePath("firmware.s19")));

    // A missing file takes the localized error path instead of the extension message.
    const CliRun missing = RunCli({"image", dir.filePath("missing.hex")});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(missing.out, QStringList{"NG: Read ROM Data"});
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("エラー: "))) << missing.err.toStdString();
}

TEST_F(CliImage, WhatIsNotARegularFileOrTooLargeIsRefusedWithoutReading)
{
    // A FIFO would block the open until a writer came; /dev/zero would never end.
    const QString fifo = dir.filePath("firmware.hex");
    // A FIFO under a name that passes the extension check, so only the regular-file check can
    // refuse it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.hex");
    // A symbolic link named .hex that resolves to /dev/zero.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    // Sparse: 65 MiB that take no room.
    QFile big(dir.filePath("big.mot"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize makes a sparse file one MiB over the 64 MiB named in the expected reason.
    ASSERT_TRUE(big.resize(qint64{65} * 1024 * 1024));
    big.close();

    struct Case {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {fifo, "Not a regular file"},
        {zero, "Not a regular file"},
        {dir.filePath("big.mot"), "File larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        CliRunOptions options;
        // 20 s instead of the default 180 s: a run that blocked on the FIFO or kept reading
        // /dev/zero is killed by RunCli and fails quickly.
        options.finishWithinMs = 20000;
        const CliRun run = RunCli({"image", c.path}, options);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.out, QStringList{"NG: Read ROM Data"});
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("エラー: ファイルを読み込めません: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
    }
}

TEST_F(CliImage, OutOfRangeDataIsReportedAsAMessage)
{
    // Data the tool finds out of range: exit code 3 and the range message on stderr.
    const CliRun run = RunCli({"image", Write("low.hex", ":020000000102FB\n:00000001FF\n")});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains(QStringLiteral("エラー: データが、範囲外です！！")));
    // Unlike the refused files, this run still prints a second stdout line, a CRC line after the
    // NG.
    ASSERT_EQ(run.out.size(), 2);
    EXPECT_EQ(run.out.first(), "NG: Read ROM Data");
    EXPECT_TRUE(run.out.last().startsWith("CRC: "));
}

class CliAgainstDevice : public ::testing::Test {
protected:
    void Start(int rwBaud, const std::function<void(kx4sim::FaultSettings&)>& faults = {})
    {
        kx4sim::DeviceConfig config;
        config.address = QHostAddress(QStringLiteral("127.0.0.3"));
        config.tcpPort = 0;
        config.udpPort = 0;
        config.rwBaud = rwBaud;
        device = std::make_unique<kx4sim::SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        if (faults) {
            // Faults are applied after start through the device's own settings.
            device->faults().update(faults);
        }
    }
    // The command line that reaches this fixture's device: host, its TCP port and its UDP port,
    // plus a short reset wait for update only.
    QStringList Target(const QString& command) const
    {
        QStringList arguments{command,
                              "--host",
                              "127.0.0.3",
                              "--port",
                              QString::number(device->tcpPort()),
                              "--udp-port",
                              QString::number(device->udpPort())};
        if (command == QStringLiteral("update")) {
            // Tests below find this "50" with indexOf to put a longer reset wait in its place.
            arguments << "--res-wait"
                      << "50";  // only the update pauses after the restart
        }
        return arguments;
    }
    std::unique_ptr<kx4sim::SimulatedDevice> device;
};

TEST_F(CliAgainstDevice, UpdatePrintsTheLogLinesAndSucceeds)
{
    Start(19200);
    const CliRun run = RunCli(Target("update"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, kx4::test::kUpdatedLog);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();  // no terminal: no progress bar
    // The device's ROM version changed, so the new firmware was written.
    EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");
}

TEST_F(CliAgainstDevice, DetectFindsAndIdentifies)
{
    Start(19200);
    // With --debug the detected speed is printed; zero boot entries show that detect never puts
    // the R/W into program mode.
    const CliRun run = RunCli(Target("detect") << "--debug");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("Speed  : 19200"));
    EXPECT_EQ(device->snapshot().counters.bootEntries, 0);
}

TEST_F(CliAgainstDevice, UnsupportedModelIsRefused)
{
    // The model name is padded with spaces to the reported width.
    Start(19200, [](kx4sim::FaultSettings& f) { f.reportModelName = "N469     "; });
    const CliRun run = RunCli(Target("update"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("エラー: 対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。")));
    EXPECT_EQ(device->snapshot().counters.bootEntries, 0);
}

TEST_F(CliAgainstDevice, FailedUpdateExitsOneWithAdvice)
{
    Start(19200, [](kx4sim::FaultSettings& f) { f.refuseUnit = 5; });
    const CliRun run = RunCli(Target("update"));
    EXPECT_EQ(run.exitCode, 1);
    // At least two lines, so the last two can be taken as the advice.
    ASSERT_GE(run.out.size(), 2);
    // The command line's own advice: the command that re-writes this R/W, not the window's check box.
    EXPECT_EQ(
        run.out.mid(run.out.size() - 2),
        (QStringList{QStringLiteral("R/Wの電源を入れ直してください。"),
                     QStringLiteral("再書き込みするには: kx4update-cli update --rewrite --host 127.0.0.3 --port %1 "
                                    "--res-wait 50 --udp-port %2")
                         .arg(device->tcpPort())
                         .arg(device->udpPort())}));
}

// The advice after NG at the write, followed as written: the R/W switched off and on (it
// comes up in its boot program, the flash half written), then the advised command.
TEST_F(CliAgainstDevice, TheAdvisedRewriteCommandBringsTheReaderBackAfterNgAtTheWrite)
{
    Start(19200, [](kx4sim::FaultSettings& f) { f.refuseUnit = 5; });
    const CliRun failed = RunCli(Target("update"));
    ASSERT_EQ(failed.exitCode, 1);
    const QString prefix = QStringLiteral("再書き込みするには: ");
    ASSERT_TRUE(failed.out.last().startsWith(prefix)) << failed.out.last().toStdString();
    // Split at single spaces, which works because no argument of the advised command contains a
    // space.
    const QStringList advised = failed.out.last().mid(prefix.size()).split(' ');
    ASSERT_EQ(advised.first(), "kx4update-cli");

    // The restart keeps the old ports, so the ports in the advice still reach the device, and the
    // half-written flash from the failed run.
    kx4sim::DeviceConfig config = device->config();
    config.tcpPort = device->tcpPort();
    config.udpPort = device->udpPort();
    config.flash = device->snapshot().flash;
    config.bootAtPowerOn = true;
    // The old device is destroyed before the new one starts, so its ports are free when the new
    // one binds the same numbers.
    device.reset();  // power off
    device = std::make_unique<kx4sim::SimulatedDevice>(config);
    ASSERT_TRUE(device->start());

    // Exactly as advised: the test's own configuration port and short reset wait are in it.
    const CliRun rewritten = RunCli(advised.mid(1));
    EXPECT_EQ(rewritten.exitCode, 0) << rewritten.out.join('\n').toStdString() << rewritten.err.toStdString();
    EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");
}

TEST_F(CliAgainstDevice, InterruptStopsCleanly)
{
    Start(19200, [](kx4sim::FaultSettings& f) { f.silentAfterUnits = 10; });  // keeps the tool waiting
    const CliRun run = RunCli(Target("update"), [this](QProcess& process) {
        // Interrupt once programming is under way.
        for (int i = 0; i < 600 && device->snapshot().counters.programmedUnits < 10; ++i) {
            QThread::msleep(50);
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    });
    // 130 is 128 plus SIGINT's number 2, the shell's usual code for a run ended by Ctrl-C.
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_TRUE(run.out.contains(QStringLiteral("アップデートに失敗しました。")));
}

// The last line on stderr of an interrupted run, and no "R/W not found" before it.
void ExpectInterrupted(const CliRun& run)
{
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    ASSERT_FALSE(run.ErrLines().isEmpty());
    EXPECT_EQ(run.ErrLines().last(), "kx4update-cli: interrupted");
    // The not-found message is checked on both streams, so a run that gave up the search instead
    // of stopping fails here.
    EXPECT_FALSE(run.err.contains(QStringLiteral("R/Wモジュールが見つかりませんでした。")));
    EXPECT_FALSE(run.out.contains(QStringLiteral("R/Wモジュールが見つかりませんでした。")));
}

// The embedded firmware as an S-record file, its program-mode entry code erased.
QByteArray FirmwareWithoutEntryCode()
{
    // A copy of the embedded image with the ten bytes at offset 0x100 set to 0xFF, the value of
    // erased flash.
    QByteArray image = kx4::EmbeddedFirmwareImage();
    image.replace(0x100, 10, QByteArray(10, '\xFF'));
    QByteArray text;
    // Every record takes 32 data bytes, so its count byte is 4 address bytes + 32 + 1 checksum
    // byte = 37 (0x25).
    constexpr int kRecordBytes = 32;
    for (int offset = 0; offset < image.size(); offset += kRecordBytes) {
        QByteArray record;
        record.append(static_cast<char>(4 + kRecordBytes + 1));
        // Records start at 0xFFFC0000: offset 64 gives 0xFFFC0040, written most significant byte
        // first.
        const quint32 address = 0xFFFC0000U + static_cast<quint32>(offset);
        for (int shift = 24; shift >= 0; shift -= 8) {
            record.append(static_cast<char>((address >> shift) & 0xFF));
        }
        record.append(image.mid(offset, kRecordBytes));
        // The checksum is 0xFF minus the low byte of the sum of count, address and data bytes: a
        // sum ending in 0x12 gives 0xED.
        int sum = 0;
        for (const char byte : record) {
            sum += static_cast<unsigned char>(byte);
        }
        record.append(static_cast<char>(0xFF - (sum & 0xFF)));
        // Record type S3 (four-byte address), then the bytes as uppercase hex and a newline.
        text += "S3" + record.toHex().toUpper() + "\n";
    }
    return text;
}

TEST_F(CliAgainstDevice, AnImageThatCannotBeThisReadersFirmwareIsRefusedBeforeAnythingIsSent)
{
    // --image never falls back to the embedded firmware: a refused file ends the run.
    Start(19200);
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray content;
        QString error;
    };
    const Case cases[] = {
        {"empty.MOT", "", kNoDataText},
        {"empty.hex", "", kNoDataText},
        {"sixteen-bytes.mot", kSixteenByteMot, QStringLiteral("このR/Wのファームウェアではありません")},
        {"no-entry-code.mot", FirmwareWithoutEntryCode(), QStringLiteral("このR/Wのファームウェアではありません")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        // Each file is tried twice, once with plain output and once with --json.
        for (const bool json : {false, true}) {
            QStringList arguments = Target("update") << "--image" << file.fileName();
            if (json) {
                arguments << "--json";
            }
            const CliRun run = RunCli(arguments);
            EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
            if (json) {
                ASSERT_FALSE(run.out.isEmpty());
                // In JSON mode the last stdout line must name the image as the failing step.
                EXPECT_TRUE(run.out.last().contains(R"("failingStep":"image")")) << run.out.last().toStdString();
            } else {
                EXPECT_EQ(run.out.last(), "NG: Read ROM Data");
                EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
            }
        }
    }
    // After all eight runs nothing reached the device: no TCP connect, UDP query, boot entry or
    // erase, and the ROM version is unchanged.
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.counters.eraseCommands, 0);
    EXPECT_EQ(after.counters.bootEntries, 0);
    EXPECT_EQ(after.counters.tcpConnects, 0) << "refused before the search";
    EXPECT_EQ(after.counters.udpQueries, 0);
    EXPECT_EQ(after.romVersion, "N468-1.00");
}

TEST_F(CliAgainstDevice, InterruptDuringTheResetWaitEndsItAtOnce)
{
    Start(19200);
    QStringList arguments = Target("update");
    // The "50" of Target becomes 60000, a one-minute pause after the program-mode entry.
    arguments.replace(arguments.indexOf("50"), "60000");  // --res-wait: a minute after the program-mode entry
    CliRunOptions options;
    // 30 s is under the 60 s wait, so a run that ends in time shows the signal cut the wait short.
    options.finishWithinMs = 30000;  // well inside the reset wait
    options.whileRunning = [this](QProcess& process) {
        // The first boot entry marks program mode; the 200 ms that follow put the signal inside
        // the reset wait.
        ASSERT_TRUE(WaitFor([this] { return device->snapshot().counters.bootEntries == 1; }));
        QThread::msleep(200);  // the tool is in its reset wait now
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    };
    const CliRun run = RunCli(arguments, options);
    ExpectInterrupted(run);
    // No erase: the run stopped before any flash was changed.
    EXPECT_EQ(device->snapshot().counters.eraseCommands, 0);
}

TEST_F(CliAgainstDevice, EveryStopSignalEndsTheSearchBeforeTheNextSpeedSwitch)
{
    // One fresh device for each signal; Start destroys the previous one.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Start(115200);  // found on the fourth speed only
        int writesAtSignal = -1;
        CliRunOptions options;
        options.whileRunning = [&](QProcess& process) {
            // The first switch is done and the probe at 19200 bit/s is running (the first
            // connect was the look whether the device server is free, before the first write).
            ASSERT_TRUE(WaitFor([this] { return device->snapshot().counters.tcpConnects == 2; }));
            writesAtSignal = device->snapshot().counters.udpWrites;
            ::kill(static_cast<pid_t>(process.processId()), signal);
        };
        const CliRun run = RunCli(Target("detect"), options);
        ExpectInterrupted(run);
        // 300 ms for any late switch to show up in the counters before they are compared.
        QThread::msleep(300);
        EXPECT_EQ(device->snapshot().counters.udpWrites, writesAtSignal) << "no further speed switch";
        // The UDP queries match the writes counted at the signal, so no query went out after it
        // either.
        EXPECT_EQ(device->snapshot().counters.udpQueries, writesAtSignal);
    }
}

// The moments from the restart to the end of the write-back where a stop came too
// early until now, and the signals that stop the tool.
struct RestoreWindowCase {
    const char* name;
    int signal;
    const char* resWait;                              // the pause after the restart, ms
    std::function<bool(const kx4sim::Snapshot&)> at;  // the moment of the signal
};

// Runs the parameterized cases on CliAgainstDevice's device setup.
class CliRestoreWindow : public CliAgainstDevice, public ::testing::WithParamInterface<RestoreWindowCase> {};

TEST_P(CliRestoreWindow, AStopWaitsUntilTheSettingsAreBackAndTheUpdateIsOk)
{
    const RestoreWindowCase& c = GetParam();
    // Slow EEPROM replies: the restore after the restart takes seconds.
    Start(19200, [](kx4sim::FaultSettings& f) { f.eepromReplyDelay = std::chrono::milliseconds(300); });
    QStringList arguments = Target("update");
    // The case's reset wait takes the place of Target's "50".
    arguments.replace(arguments.indexOf("50"), QString::fromLatin1(c.resWait));
    int writesAtSignal = -1;
    CliRunOptions options;
    options.whileRunning = [&](QProcess& process) {
        // Once the case's moment is reached the write count is noted, then the same signal is sent
        // twice, 200 ms apart.
        ASSERT_TRUE(WaitFor([&] { return c.at(device->snapshot()); }));
        writesAtSignal = device->snapshot().counters.eepromWrites;
        ::kill(static_cast<pid_t>(process.processId()), c.signal);
        QThread::msleep(200);
        ::kill(static_cast<pid_t>(process.processId()), c.signal);  // a second one
    };
    const CliRun run = RunCli(arguments, options);
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    // Zero means the signal came before the write-back had written anything.
    EXPECT_EQ(writesAtSignal, 0);
    // The notice is printed once for each signal, so two signals give two notices.
    EXPECT_EQ(run.err.count(QStringLiteral("kx4update-cli: finishing the write-back of the R/W's settings, "
                                           "then stopping\n")),
              2)
        << run.err.toStdString();
    ASSERT_FALSE(run.ErrLines().isEmpty());
    EXPECT_EQ(run.ErrLines().last(), "kx4update-cli: stopped after the update had finished OK");
    EXPECT_EQ(run.out, kx4::test::kUpdatedLog) << "the whole update, as without a stop";
    const kx4sim::Snapshot after = device->snapshot();
    // All five writes happened despite both signals.
    EXPECT_EQ(after.counters.eepromWrites, 5) << "the whole write-back";
    EXPECT_TRUE(after.eepromSettingsKept);
    EXPECT_EQ(after.romVersion, "N468-2.00");
}

// Each case is named by its name field in the test list.
INSTANTIATE_TEST_SUITE_P(
    Moments, CliRestoreWindow,
    ::testing::Values(RestoreWindowCase{"SigintRightAfterTheRestart", SIGINT, "1500",
                                        [](const kx4sim::Snapshot& s) { return s.counters.restarts == 1; }},
                      RestoreWindowCase{"SigintAtTheFirstEepromRead", SIGINT, "50",
                                        [](const kx4sim::Snapshot& s) { return s.counters.eepromReads >= 1; }},
                      RestoreWindowCase{"SigintInTheWriteBack", SIGINT, "50",
                                        [](const kx4sim::Snapshot& s) { return s.counters.eepromInits == 1; }},
                      RestoreWindowCase{"SigquitInTheWriteBack", SIGQUIT, "50",
                                        [](const kx4sim::Snapshot& s) { return s.counters.eepromInits == 1; }},
                      RestoreWindowCase{"SigtermRightAfterTheRestart", SIGTERM, "1500",
                                        [](const kx4sim::Snapshot& s) { return s.counters.restarts == 1; }}),
    [](const ::testing::TestParamInfo<RestoreWindowCase>& info) { return std::string(info.param.name); });

TEST_F(CliAgainstDevice, ARwSilentAfterTheRestartIsReportedAsNotRestored)
{
    Start(19200, [](kx4sim::FaultSettings& f) { f.silentAfterRestart = true; });
    const CliRun run = RunCli(Target("update"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("NG : Get ROM Version"));
    EXPECT_TRUE(
        run.err.contains("kx4update-cli: the R/W's settings were not restored (its EEPROM was not "
                         "re-initialised, no backup was needed); once it answers, run update again without "
                         "--skip-if-version\n"))
        << run.err.toStdString();
    // No EEPROM initialisation was counted, which matches the error text saying no backup was
    // needed.
    EXPECT_EQ(device->snapshot().counters.eepromInits, 0);
}

TEST_F(CliAgainstDevice, ControlCharactersFromTheDeviceAreShownEscaped)
{
    // A ROM version that would clear the operator's screen and ring the bell.
    Start(19200, [](kx4sim::FaultSettings& f) { f.reportRomVersion = QByteArray("N4\x1B[2J\x07-1"); });
    const CliRun run = RunCli(Target("detect"));
    // Each control byte shows as a backslash, x and two uppercase hex digits, here \x1B and \x07.
    EXPECT_TRUE(run.out.contains(QStringLiteral("ROM Version : N4\\x1B[2J\\x07-1")))
        << run.out.join('\n').toStdString();
    // No line at all, not only the ROM version line, may carry the raw escape or bell character.
    for (const QString& line : run.out) {
        EXPECT_FALSE(line.contains(QChar(0x1B)));
        EXPECT_FALSE(line.contains(QChar(0x07)));
    }
}

// Byte offsets of the 124 that take the running firmware's defaults in a restore.
bool TakesFreshDefault(int offset)
{
    // Two bytes per word: offsets 50 and 51 are word 25, 62 and 63 are word 31, 78 and 79 are word
    // 39, and every offset from 80 up falls in words 40 and above.
    const int word = offset / 2;
    return word == 25 || word == 31 || word == 39 || word >= 40;
}

TEST_F(CliAgainstDevice, AFailedRestoreLeavesABackupThatSettingsRestorePutsBack)
{
    Start(19200, [](kx4sim::FaultSettings& f) { f.refuseEepromWrite = 2; });  // block 0 of the write-back
    // The EEPROM as it was before the update, for the byte-by-byte comparison after the restore.
    const kx4sim::Snapshot before = device->snapshot();
    QTemporaryDir dataHome;
    CliRunOptions options;
    // The backup goes to a temporary data home, so the test finds exactly the file this run wrote.
    options.dataHome = dataHome.path();

    const CliRun update = RunCli(Target("update"), options);
    EXPECT_EQ(update.exitCode, 1);
    EXPECT_TRUE(update.out.contains("FLASH DATA : NG"));
    EXPECT_FALSE(device->snapshot().eepromSettingsKept) << "the R/W is left on the new defaults";

    const QDir backups(dataHome.filePath("kx4update/settings-backups"));
    const QStringList files = backups.entryList({"KX4-settings_127.0.0.3_*.txt"}, QDir::Files);
    // Exactly one backup whose name holds the device's address.
    ASSERT_EQ(files.size(), 1);
    const QString backup = backups.filePath(files.first());
    const QString port = QString::number(device->tcpPort());
    EXPECT_TRUE(update.out.contains(QStringLiteral("R/Wの設定のバックアップ: ") + backup));
    EXPECT_TRUE(update.out.contains(
        QStringLiteral("書き戻すには: ウィンドウのメニュー［ファイル］→［設定の書き戻し...］、"
                       "またはコマンドライン: kx4update-cli settings-restore --host 127.0.0.3 --port %1 --from %2 "
                       "--udp-port %3")
            .arg(port, backup, QString::number(device->udpPort()))));

    QStringList restore = Target("settings-restore");
    restore << "--from" << backup;
    const CliRun restored = RunCli(restore, options);
    EXPECT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.out.last(), "SETTINGS RESTORE : OK");

    // Word by word: every saved word is back, the new firmware's defaults stay.
    const kx4sim::Snapshot after = device->snapshot();
    // Both the working and the factory area, all 124 bytes, skipping only the offsets that take
    // the new defaults.
    for (int offset = 0; offset < 124; ++offset) {
        if (!TakesFreshDefault(offset)) {
            EXPECT_EQ(after.eepromWork.at(offset), before.eepromWork.at(offset)) << "working area byte " << offset;
            EXPECT_EQ(after.eepromFactory.at(offset), before.eepromFactory.at(offset)) << "factory byte " << offset;
        }
    }
    EXPECT_TRUE(after.eepromSettingsKept);
    // The restore does not remove or add backup files.
    EXPECT_EQ(files, backups.entryList({"KX4-settings_*.txt"}, QDir::Files)) << "the backup is kept";
}

TEST_F(CliAgainstDevice, SettingsRestoreRefusesWhatIsNotABackupBeforeTouchingTheDevice)
{
    Start(19200);
    QTemporaryDir dir;
    QFile file(dir.filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Text that starts like a backup but is not one the tool wrote.
    file.write("KX4 R/W EEPROM settings backup\nformat: 1\nblock-FE: 0000\n");
    file.close();
    QStringList restore = Target("settings-restore");
    restore << "--from" << file.fileName();
    const CliRun run = RunCli(restore);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("エラー: バックアップファイルを読み込めません: ")))
        << run.err.toStdString();
    // No TCP connect and no UDP query: the file was refused before the device was approached.
    EXPECT_EQ(device->snapshot().counters.tcpConnects, 0);
    EXPECT_EQ(device->snapshot().counters.udpQueries, 0);
}

TEST_F(CliAgainstDevice, SettingsRestoreTakesOnlyExactlyWhatTheToolWrote)
{
    Start(19200);
    const int port = device->tcpPort();
    QTemporaryDir dir;
    QList<kx4::test::TamperedBackup> refused = kx4::test::TamperedBackups("127.0.0.3", port);
    refused.append(
        {"a backup of another device server", kx4::FormatSettingsBackup(kx4::test::SampleBackup("127.0.0.99", port))});
    for (const kx4::test::TamperedBackup& tampered : refused) {
        SCOPED_TRACE(tampered.name);
        QFile file(dir.filePath("backup.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(tampered.text);
        file.close();
        const CliRun run = RunCli(Target("settings-restore") << "--from" << file.fileName());
        EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("エラー: "))) << run.err.toStdString();
        // The refusals may quote the file, but never with its escape characters left raw.
        EXPECT_FALSE(run.err.contains(QChar(0x1B))) << "nothing of the file's control characters";
    }
    // Over all refused files nothing reached the device: no connect, query, UDP write or EEPROM
    // write.
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.counters.tcpConnects, 0);
    EXPECT_EQ(after.counters.udpQueries, 0);
    EXPECT_EQ(after.counters.udpWrites, 0);
    EXPECT_EQ(after.counters.eepromWrites, 0);
}

TEST_F(CliAgainstDevice, ABackupOfAnotherDeviceServerIsWrittenOnlyOnRequest)
{
    Start(19200);
    QTemporaryDir dir;
    QFile file(dir.filePath("other.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kx4::FormatSettingsBackup(kx4::test::SampleBackup("127.0.0.99", 10777)));
    file.close();
    const CliRun refused = RunCli(Target("settings-restore") << "--from" << file.fileName());
    EXPECT_EQ(refused.exitCode, 3);
    // The refusal names the backup's own device server and the option that allows it.
    EXPECT_TRUE(refused.err.contains("127.0.0.99:10777")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("--any-device")) << refused.err.toStdString();
    EXPECT_EQ(device->snapshot().counters.tcpConnects, 0);

    // The same file with --any-device is written, at least one EEPROM write.
    const CliRun written = RunCli(Target("settings-restore") << "--from" << file.fileName() << "--any-device");
    EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_GE(device->snapshot().counters.eepromWrites, 1);
}

TEST_F(CliAgainstDevice, NoUpdateStartsWithoutAWritableBackupFolder)
{
    Start(19200);
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CliRunOptions blocked;
    // The data home is a regular file, so no backup folder can be made below it.
    blocked.dataHome = dir.filePath("file");  // the folder would go below a regular file
    CliRunOptions homeless;
    // Neither HOME nor XDG_DATA_HOME, so the tool has no place for backups.
    homeless.withoutHome = true;
    // Each of the two environments in plain and JSON mode, four runs in all.
    for (const CliRunOptions& options : {blocked, homeless}) {
        for (const bool json : {false, true}) {
            QStringList arguments = Target("update");
            if (json) {
                arguments << "--json";
            }
            const CliRun run = RunCli(arguments, options);
            EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
            if (json) {
                ASSERT_FALSE(run.out.isEmpty());
                EXPECT_TRUE(run.out.last().contains(R"("failingStep":"backup")")) << run.out.last().toStdString();
            } else {
                EXPECT_TRUE(run.out.last().startsWith(QStringLiteral("R/Wの設定のバックアップを保存できません: ")))
                    << run.out.last().toStdString();
                EXPECT_TRUE(run.err.contains(QStringLiteral("アップデートを開始しません"))) << run.err.toStdString();
            }
        }
    }
    // Without HOME the tool must not fall back to a folder under the root directory.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.local/share/kx4update")));
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.counters.bootEntries, 0) << "the R/W was never asked into program mode";
    EXPECT_EQ(after.counters.eraseCommands, 0);
}

TEST_F(CliAgainstDevice, JunkFromTheDeviceServersAddressIsNeverWrittenBack)
{
    // Ahead of every setup reply the device server's port sends a forged record
    // (another network address) under wrong command bytes, and one a byte short.
    Start(38400, [](kx4sim::FaultSettings& f) { f.udpJunkBeforeReply = true; });
    // The setup record before the run, to compare after detect has rewritten it.
    const QByteArray original = device->snapshot().setupRecord;
    const CliRun run = RunCli(Target("detect"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const kx4sim::Snapshot after = device->snapshot();
    // At least two UDP writes, so the speed switches did write the record back.
    EXPECT_GE(after.counters.udpWrites, 2);
    ASSERT_EQ(after.setupRecord.size(), original.size());
    for (int i = 0; i < original.size(); ++i) {
        // Byte 17 is compared on its upper four bits only, so its lower four bits may differ;
        // every other byte must be equal.
        const int mask = i == 17 ? 0xF0 : 0xFF;  // only the speed code may differ
        EXPECT_EQ(after.setupRecord.at(i) & mask, original.at(i) & mask) << "record byte " << i;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Called before the application object and before any test runs.
    kx4::test::SandboxUserData();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
