// Every file the tool writes replaces a symbolic link at its path and never writes
// through it: the run's log, read-flash's file, discover's targets file (the fleet's
// report and logs: FleetEndToEnd). End to end against simulated devices.
#include "CliProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kx4::test {
namespace {

QByteArray ReadAll(const QString& path)
{
    // An unopenable or missing path yields an empty array, so a check on the content fails with a
    // message instead of the run stopping on an error.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file outside the run's reach, and a link to it at NAME in DIR.
struct PlantedLink {
    QString link;
    QString victim;
};

PlantedLink Plant(const QTemporaryDir& dir, const QString& name)
{
    // The target sits beside the link in the same temporary directory: for the name "detect.log"
    // the link is dir/detect.log, pointing at dir/victim-detect.log, which holds "keep me\n".
    PlantedLink planted{dir.filePath(name), dir.filePath("victim-" + name)};
    QFile victim(planted.victim);
    // EXPECT rather than ASSERT: a setup that fails to plant is reported, and the checks that
    // follow still run and fail with their own messages.
    EXPECT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep me\n");
    victim.close();
    EXPECT_TRUE(QFile::link(planted.victim, planted.link));
    return planted;
}

void ExpectReplaced(const PlantedLink& planted)
{
    // The path must now be a regular file of its own; the target's unchanged text shows the tool
    // did not write through the link before replacing it.
    EXPECT_FALSE(QFileInfo(planted.link).isSymLink()) << planted.link.toStdString();
    EXPECT_TRUE(QFileInfo(planted.link).isFile()) << planted.link.toStdString();
    EXPECT_EQ(ReadAll(planted.victim), "keep me\n") << "the link's target is untouched";
}

TEST(FilesReplaceLinks, TheLogAndReadFlashsFile)
{
    auto device = StartDevice("127.0.9.71", 19200);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PlantedLink log = Plant(dir, "detect.log");
    const PlantedLink out = Plant(dir, "old.mot");
    const QStringList target{"--host",     "127.0.9.71",
                             "--port",     QString::number(device->tcpPort()),
                             "--udp-port", QString::number(device->udpPort())};

    // The log goes to the link's path, and its last line must be the foot of a successful detect.
    const CliResult detect = RunCliProcess(QStringList{"detect", "--log", log.link} + target);
    EXPECT_EQ(detect.exitCode, 0) << detect.err.toStdString();
    ExpectReplaced(log);
    EXPECT_TRUE(ReadAll(log.link).endsWith(" kx4update-cli: result OK, exit code 0\n")) << ReadAll(log.link).data();

    const CliResult read = RunCliProcess(QStringList{"read-flash", "--out", out.link, "--res-wait", "50"} + target);
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    ExpectReplaced(out);
    // Output starting with an S0 header shows the new file really holds the read, not just that
    // the link is gone.
    EXPECT_TRUE(ReadAll(out.link).startsWith("S0")) << "the firmware read, as S-records";
}

TEST(FilesReplaceLinks, DiscoversTargetsFile)
{
    // An address of its own lets the /32 range below find exactly this one simulated device.
    auto device = StartDevice("127.0.9.72", 19200);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PlantedLink targets = Plant(dir, "site.targets");
    const CliResult run = RunCliProcess({"discover", "--udp-port", QString::number(device->udpPort()),
                                         "--udp-local-port", "0", "--range", "127.0.9.72/32", "--timeout", "1500",
                                         "--port", QString::number(device->tcpPort()), "--targets-out", targets.link});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ExpectReplaced(targets);
    // Each discovered device appears as "address:port " followed by more text, so the check
    // matches that prefix with its trailing blank.
    EXPECT_TRUE(ReadAll(targets.link).contains(QStringLiteral("127.0.9.72:%1 ").arg(device->tcpPort()).toUtf8()))
        << ReadAll(targets.link).data();
}

}  // namespace
}  // namespace kx4::test
