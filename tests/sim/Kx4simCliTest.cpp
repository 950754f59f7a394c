// The kx4sim executable: --help, option checking, one log line per exchange, and the verdict on SIGTERM.
#include "Kx4simProcess.h"
#include "SimTestSupport.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <csignal>

using namespace kx4simtest;
using kx4::test::Kx4simProcess;

namespace {

// The executable path is fixed at build time through the KX4SIM_PATH macro.
const QString kProgram = QStringLiteral(KX4SIM_PATH);

TEST(Kx4simCliTest, HelpListsTheOptions)
{
    QProcess p;
    p.start(kProgram, {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Each listed option must appear somewhere in the --help text.
    for (const char *option : {"--address", "--tcp-port", "--udp-port", "--rw-baud", "--mcu", "--id-code",
                               "--real-timing", "--refuse-command", "--close-after-units", "--udp-reply-from",
                               "--flood", "--verdict-file", "--dump-flash", "--mem-read-fault", "--close-in-read",
                               "--device-id", "--firmware-version", "--mac", "--refuse-connect-after-write"})
        EXPECT_TRUE(out.contains(QLatin1String(option))) << option;
}

TEST(Kx4simCliTest, RejectsBadOptions)
{
    // Every argument list here must make the program exit with code 2 and write something to
    // standard error.
    const QStringList bad[] = {
        {QStringLiteral("--mcu"), QStringLiteral("RX999")},
        {QStringLiteral("--address"), QStringLiteral("10.0.0.1")},
        {QStringLiteral("--rw-baud"), QStringLiteral("4800")},
        {QStringLiteral("--id-code"), QStringLiteral("short")},
        {QStringLiteral("--refuse-command"), QStringLiteral("48")},
        {QStringLiteral("--mem-read-fault"), QStringLiteral("late")},
        {QStringLiteral("--mem-read-fault"), QStringLiteral("short:x")},
        {QStringLiteral("--mem-read-fault"), QStringLiteral("checksum:1:0")},
        {QStringLiteral("--device-id"), QStringLiteral("X")},
        {QStringLiteral("--device-id"), QStringLiteral("X 5")},
        {QStringLiteral("--firmware-version"), QStringLiteral("6")},
        {QStringLiteral("--firmware-version"), QStringLiteral("10.1")},
        {QStringLiteral("--mac"), QStringLiteral("00-20-4A-12-34")},
        {QStringLiteral("--mac"), QStringLiteral("00-20-4A-12-34-5G")},
        {QStringLiteral("--mac"), QStringLiteral("0-20-4A-12-34-567")},
        // The firmware's fields are 9 characters: nothing is cut or padded silently.
        {QStringLiteral("--rom-version"), QStringLiteral("N468-2.0")},
        {QStringLiteral("--rom-version"), QStringLiteral("N468-2.000")},
        {QStringLiteral("--model-name"), QStringLiteral("N468")},
        {QStringLiteral("--report-version"), QStringLiteral("")},
        {QStringLiteral("--report-model"), QStringLiteral("N468-LONG1")},
        {QStringLiteral("--rom-version"), QStringLiteral("N468-2.0\u3042")},
        {QStringLiteral("--refuse-connect-after-write"), QStringLiteral("0")},
        {QStringLiteral("--refuse-connect-after-write"), QStringLiteral("1:x")},
        {QStringLiteral("--refuse-connect-after-write"), QStringLiteral("1:0")},
        {QStringLiteral("--refuse-connect-after-write"), QStringLiteral("1:2:3")},
    };
    for (const QStringList &args : bad) {
        QProcess p;
        p.start(kProgram, args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ');
        EXPECT_FALSE(p.readAllStandardError().isEmpty()) << args.join(' ');
    }
}

TEST(Kx4simCliTest, AnswersTheDeviceInformationQueryWithTheIdentityGivenByOptions)
{
    Kx4simProcess sim(kProgram);
    // Port 0 lets the ports be chosen at start-up. The test then uses sim.udpPort and sim.tcpPort
    // instead of fixed numbers.
    ASSERT_TRUE(sim.Start({QStringLiteral("--address"), QStringLiteral("127.0.0.4"), QStringLiteral("--tcp-port"),
                           QStringLiteral("0"), QStringLiteral("--udp-port"), QStringLiteral("0"),
                           QStringLiteral("--device-id"), QStringLiteral("AB"), QStringLiteral("--firmware-version"),
                           QStringLiteral("2.7"), QStringLiteral("--mac"), QStringLiteral("02:11:22:aa:bb:cc")}))
        << sim.output;

    QUdpSocket tool;
    ASSERT_TRUE(tool.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // A 00 00 00 F6 query is answered with 00 00 00 F7. The answer carries the device id "AB" as
    // 41 42 padded with zeros, and the colon-separated lowercase MAC as six raw bytes at the end.
    tool.writeDatagram(hex("00 00 00 F6"), QHostAddress(QStringLiteral("127.0.0.4")), sim.udpPort);
    ASSERT_TRUE(tool.waitForReadyRead(5000));
    const QByteArray info = tool.receiveDatagram().data();
    EXPECT_EQ(
        dump(info),
        QStringLiteral("00 00 00 F7 00 00 70 02 41 42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 11 22 AA BB CC"));
    EXPECT_TRUE(sim.Finish());
}

TEST(Kx4simCliTest, LogsExchangesAndPrintsTheVerdictOnSigterm)
{
    QTemporaryDir dir;
    const QString verdictFile = dir.filePath(QStringLiteral("verdict.txt"));
    Kx4simProcess sim(kProgram);
    ASSERT_TRUE(sim.Start({QStringLiteral("--address"), QStringLiteral("127.0.0.2"), QStringLiteral("--tcp-port"),
                           QStringLiteral("0"), QStringLiteral("--udp-port"), QStringLiteral("0"),
                           QStringLiteral("--server-baud"), QStringLiteral("115200"), QStringLiteral("--verdict-file"),
                           verdictFile}))
        << sim.output;

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), sim.tcpPort);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(hex("02 00 4F 02 90 00 03 E6 0D"));
    QByteArray reply;
    // The reply may arrive in pieces, so reading continues until 17 bytes have come or a 5 s wait
    // finds nothing.
    while (reply.size() < 17 && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    // Bytes 5..13 carry the nine-character ROM version.
    EXPECT_EQ(reply.mid(5, 9), QByteArray("N468-1.00"));
    socket.close();

    // Output is read until the ROM version log text appears, so the exchange line checked below is
    // already in sim.output.
    sim.ReadUntil(QStringLiteral("ROM version"));
    const QString &out = sim.output;
    EXPECT_TRUE(out.contains(QLatin1String("R/W   <- 02 00 4F 02 90 00 03 E6 0D | -> 02 00 30 0A 90"))) << out;

    // SIGTERM must lead to a normal exit with code 0, and the verdict lines are printed on that
    // path.
    ASSERT_TRUE(sim.Finish(SIGTERM));
    EXPECT_EQ(sim.Process().exitStatus(), QProcess::NormalExit) << sim.Process().readAllStandardError().toStdString();
    EXPECT_EQ(sim.Process().exitCode(), 0) << out;
    EXPECT_TRUE(out.contains(QLatin1String("VERDICT ROM version: N468-1.00"))) << out;
    EXPECT_TRUE(out.contains(QLatin1String("VERDICT EEPROM settings: kept"))) << out;
    QFile file(verdictFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The verdict file also records a CRC over FFFC0000..FFFFBFFF.
    EXPECT_TRUE(file.readAll().contains("VERDICT flash CRC-16/X-25 FFFC0000..FFFFBFFF: 0x"));
}

TEST(Kx4simCliTest, DumpsTheFlashItWasPreloadedWith)
{
    QTemporaryDir dir;
    QByteArray image(0x40000, '\0');
    // A linear congruential generator fills the image with varied bytes, so a dump that is shifted
    // or left at default contents cannot match.
    quint32 x = 12345;
    for (char &c : image) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    const QString flashFile = dir.filePath(QStringLiteral("old.bin"));
    const QString dumpFile = dir.filePath(QStringLiteral("dump.bin"));
    {
        QFile f(flashFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(image), image.size());
    }
    Kx4simProcess sim(kProgram);
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--address"), QStringLiteral("127.0.0.2"), QStringLiteral("--tcp-port"),
                   QStringLiteral("0"), QStringLiteral("--udp-port"), QStringLiteral("0"), QStringLiteral("--quiet"),
                   QStringLiteral("--flash"), flashFile, QStringLiteral("--dump-flash"), dumpFile}))
        << sim.output;
    ASSERT_TRUE(sim.Finish(SIGTERM));
    const QString &out = sim.output;
    // 262144 bytes is 0x40000, the whole window starting at FFFC0000.
    EXPECT_TRUE(out.contains(QStringLiteral("VERDICT flash dump: %1 (262144 bytes from FFFC0000)").arg(dumpFile)))
        << out;
    QFile dumped(dumpFile);
    ASSERT_TRUE(dumped.open(QIODevice::ReadOnly));
    // The dump must equal the preloaded image byte for byte.
    EXPECT_TRUE(dumped.readAll() == image);
}

}  // namespace
