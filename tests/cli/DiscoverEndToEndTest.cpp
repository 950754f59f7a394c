// `kx4update-cli discover` against simulated device servers on 127.0.0.40-47, each
// test with a configuration port of its own: the list, the JSON events, the default
// search over an injected loopback adapter, junk on the configuration port, Ctrl-C,
// and (label slow) --probe and the targets file that `fleet` then updates.
#include "CliProcess.h"
#include "DiscoverSite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace kx4::test {
namespace {

QStringList SearchArguments(const Site& site, const QStringList& more = {})
{
    return QStringList{"discover", "--udp-port", QString::number(site.udpPort), "--udp-local-port", "0"} + more;
}

TEST(DiscoverCli, ARangeListsExactlyTheEightSimulatorsSortedWithNothingWritten)
{
    Site site;
    site.StartEight();
    site.StartSilent("127.0.0.48");

    const CliResult run = RunCliProcess(SearchArguments(site, {"--range", "127.0.0.0/24", "--timeout", "1500"}));

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, site.ExpectedLines());
    EXPECT_EQ(run.err, "kx4update-cli: 8 device servers answered\n");
    site.ExpectNothingAskedButTheInformation();
}

TEST(DiscoverCli, JsonGivesOneEventPerDeviceServerAndAResult)
{
    Site site;
    site.StartEight();

    const CliResult run =
        RunCliProcess(SearchArguments(site, {"--range", "127.0.0.40-47", "--timeout", "1500", "--json"}));

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> events = ParseEventLines(run.out);
    ASSERT_EQ(events.size(), 9);
    for (int i = 0; i < 8; ++i) {
        const Identity& expected = SortedSite()[static_cast<std::size_t>(i)];
        QJsonObject event = events[i];
        event.remove("ms");
        EXPECT_EQ(event, (QJsonObject{{"event", "deviceServer"},
                                      {"address", expected.address},
                                      {"deviceId", expected.id},
                                      {"firmwareVersion", expected.firmware},
                                      {"mac", expected.mac}}));
    }
    EXPECT_EQ(events[8].value("event").toString(), "result");
    EXPECT_EQ(events[8].value("deviceServers").toInt(), 8);
    EXPECT_EQ(events[8].value("exitCode").toInt(), 0);
    EXPECT_FALSE(events[8].value("interrupted").toBool());
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// --tx and --rx dump the search's datagrams on stderr, each with its peer; the list on
// stdout is the same.
TEST(DiscoverCli, TxAndRxDumpEveryQueryAndAnswerWithItsPeer)
{
    Site site;
    site.StartEight();

    const CliResult run =
        RunCliProcess(SearchArguments(site, {"--range", "127.0.0.40-41", "--timeout", "1500", "--tx", "--rx"}));

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, site.ExpectedLines().mid(0, 2));
    const QStringList err = run.err.split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(err.contains("TX 127.0.0.40: 00 00 00 F6 ")) << run.err.toStdString();
    EXPECT_TRUE(err.contains("TX 127.0.0.41: 00 00 00 F6 ")) << run.err.toStdString();
    for (const char* sender : {"127.0.0.40", "127.0.0.41"}) {
        const QStringList answers = err.filter(QStringLiteral("RX %1: 00 00 00 F7 ").arg(sender));
        EXPECT_EQ(answers.size(), 1) << sender << "\n" << run.err.toStdString();
    }
    EXPECT_EQ(err.last(), "kx4update-cli: 2 device servers answered");

    // Only what is asked for: --tx alone dumps no answer.
    const CliResult sentOnly =
        RunCliProcess(SearchArguments(site, {"--range", "127.0.0.40-40", "--timeout", "1000", "--tx"}));
    EXPECT_EQ(sentOnly.err, "TX 127.0.0.40: 00 00 00 F6 \nkx4update-cli: 1 device server answered\n");
}

// Without --broadcast or --range every adapter's broadcast address is asked: here the
// injected table holds only the loopback adapter, so the query goes to 127.255.255.255.
TEST(DiscoverCli, TheDefaultAsksTheBroadcastOfEveryAdapterOfTheInjectedTable)
{
    Site site;
    site.StartEight();

    const CliResult run = RunCliProcess(SearchArguments(site, {"--timeout", "1500"}), {}, 60000, {}, false,
                                        {{"KX4_TEST_ADAPTERS", "127.0.0.1/255.0.0.0"}});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, site.ExpectedLines());
    // An injected table that names another network is refused before anything is sent.
    const CliResult refused = RunCliProcess(SearchArguments(site, {"--timeout", "100"}), {}, 60000, {}, false,
                                            {{"KX4_TEST_ADAPTERS", "192.0.2.10/255.255.255.0"}});
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_EQ(refused.err, "kx4update-cli: KX4_TEST_ADAPTERS needs ADDR/NETMASK[,...] inside 127.0.0.0/8\n");
    site.ExpectNothingAskedButTheInformation(1);
}

TEST(DiscoverCli, AnswersFromNobodyEndWithExitTwoAndNoTargetsFile)
{
    Site site;  // nothing started on the range
    QTemporaryDir dir;
    const QString targets = dir.filePath("targets.txt");
    const CliResult run = RunCliProcess(
        SearchArguments(site, {"--range", "127.0.0.40-47", "--timeout", "200", "--targets-out", targets}));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, QStringLiteral("kx4update-cli: 0 device servers answered; %1 not written\n").arg(targets));
    EXPECT_FALSE(QFile::exists(targets));
}

// Short, wrong-command and junk datagrams never become entries; 2,000 answers from one
// address are one entry; with --debug every ignored datagram is a line on stderr.
TEST(DiscoverCli, JunkAndRepeatedAnswersOnTheConfigurationPort)
{
    Site site;
    site.StartEight();
    JunkResponder junk(QStringLiteral("127.0.0.49"), site.udpPort, 2000);

    const CliResult run =
        RunCliProcess(SearchArguments(site, {"--range", "127.0.0.40-49", "--timeout", "1500", "--debug"}));

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList expected = site.ExpectedLines();
    expected << QStringLiteral("127.0.0.49       J1  2.3  02-00-00-00-00-49");
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(junk.Answered());
    for (const int size : {29, 30, 3}) {
        EXPECT_TRUE(
            run.err.contains(QStringLiteral("UDP ignored: %1 bytes from 127.0.0.49:%2").arg(size).arg(site.udpPort)))
            << size << "\n"
            << run.err.left(2000).toStdString();
    }
    EXPECT_TRUE(run.err.contains(QRegularExpression("9 device servers answered, [1-9][0-9]* repeated answers ignored")))
        << run.err.right(300).toStdString();
}

// Ctrl-C while answers are being collected: what answered so far is listed, exit 130, promptly.
TEST(DiscoverCli, CtrlCListsWhatAnsweredAndExits130)
{
    Site site;
    site.StartEight();
    QElapsedTimer clock;
    const CliResult run = RunCliProcess(SearchArguments(site, {"--range", "127.0.0.40-47", "--timeout", "600000"}),
                                        [&clock](QProcess& process) {
                                            QThread::msleep(2000);  // the eight queries are out, their answers in
                                            clock.start();
                                            ::kill(static_cast<pid_t>(process.processId()), SIGINT);
                                        });
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_LT(clock.elapsed(), 30000) << "ends promptly, not after the time-out";
    EXPECT_EQ(run.out, site.ExpectedLines());
    EXPECT_EQ(run.err, "kx4update-cli: 8 device servers answered; interrupted\n");
}

}  // namespace
}  // namespace kx4::test
