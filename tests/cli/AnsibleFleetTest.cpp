// The site scale-out: the playbook under deploy/ansible runs `kx4update-cli fleet` on
// every site host of its inventory and fetches each host's JSON report to the
// controller. Here two "sites" are two inventory hosts on this machine (local
// connection, one work folder for both), each with its own targets file and simulated
// R/Ws (kx4sim processes on loopback addresses of their own).
#include "Kx4simProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kPlaybookTimeoutMs = 240000;

// A kx4sim process on `address` with free ports, as a site technician would start one.
class SimProcess {
public:
    // udpPort 0: a free one.
    SimProcess(const QString& address, quint16 udp, const QStringList& extra = {})
    {
        EXPECT_TRUE(process_.Start(QStringList{"--address", address, "--tcp-port", "0", "--udp-port",
                                               QString::number(udp), "--rw-baud", "19200", "--quiet"} +
                                   extra))
            << "kx4sim did not start on " << address.toStdString() << ": " << process_.output.toStdString();
        tcpPort = process_.tcpPort;
        udpPort = process_.udpPort;
    }

    // Stops it and returns what it printed, the verdict lines last.
    QString Stop() { return process_.Stop(); }

    quint16 tcpPort = 0;
    quint16 udpPort = 0;

private:
    kx4::test::Kx4simProcess process_{QStringLiteral(KX4SIM_PATH)};
};

QString WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    return path;
}

QJsonObject Site(const QString& targets, const SimProcess& sim)
{
    return {{"ansible_connection", "local"},
            {"kx4_targets_file", targets},
            {"kx4_fleet_options", QJsonArray{"--udp-port", QString::number(sim.udpPort), "--res-wait", "50",
                                             "--skip-if-version", "N468-2.00"}}};
}

struct PlaybookRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// ansible-playbook ARGUMENTS in DIR, with Ansible's own files and HOME inside DIR.
PlaybookRun RunPlaybook(const QTemporaryDir& dir, const QStringList& arguments)
{
    PlaybookRun run;
    const QString ansible = QStandardPaths::findExecutable(QStringLiteral("ansible-playbook"));
    EXPECT_FALSE(ansible.isEmpty()) << "ansible-playbook is missing: scripts/bootstrap installs ansible-core";
    if (ansible.isEmpty()) {
        return run;
    }
    QProcess playbook;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.filePath("home"));
    environment.insert("ANSIBLE_HOME", dir.filePath("ansible-home"));
    environment.insert("ANSIBLE_LOCAL_TEMP", dir.filePath("ansible-tmp"));
    environment.insert("ANSIBLE_REMOTE_TEMP", dir.filePath("ansible-tmp"));
    environment.insert("ANSIBLE_NOCOLOR", "1");
    environment.insert("ANSIBLE_RETRY_FILES_ENABLED", "0");
    playbook.setProcessEnvironment(environment);
    playbook.setWorkingDirectory(dir.path());
    playbook.setProcessChannelMode(QProcess::MergedChannels);
    playbook.start(ansible, arguments);
    if (!playbook.waitForStarted()) {
        return run;
    }
    run.finished = playbook.waitForFinished(kPlaybookTimeoutMs);
    run.output = QString::fromUtf8(playbook.readAll());
    if (!run.finished) {
        playbook.kill();
        playbook.waitForFinished();
    }
    run.exitCode = playbook.exitCode();
    return run;
}

const QString kPlaybook = QStringLiteral(KX4_SOURCE_DIR "/deploy/ansible/fleet.yml");

struct ExpectedSite {
    const char* site;
    QStringList names;
    QStringList results;
};

// Each site's report on the controller holds that site's R/Ws and nothing else.
void ExpectReports(const QString& reports, const std::vector<ExpectedSite>& sites, const QString& output)
{
    for (const auto& site : sites) {
        SCOPED_TRACE(site.site);
        QFile file(QDir(reports).filePath(QString::fromLatin1(site.site) + ".json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << output.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_EQ(report.value("exitCode").toInt(), 0);
        QStringList names;
        QStringList results;
        for (const auto& target : report.value("targets").toArray()) {
            names << target.toObject().value("name").toString();
            results << target.toObject().value("result").toString();
        }
        EXPECT_EQ(names, site.names);
        EXPECT_EQ(results, site.results);
    }
}

// The "changed" count of HOST in the play recap; -1 when it is not there.
int ChangedTasks(const QString& output, const QString& host)
{
    const QRegularExpression recap(QRegularExpression::escape(host) +
                                   QStringLiteral(R"(\s*:\s*ok=\d+\s+changed=(\d+))"));
    const QRegularExpressionMatch match = recap.match(output);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Every run's report of HOST on the controller, oldest first, and the one HOST.json links to.
struct HostReports {
    QStringList runs;
    QString latest;
};

HostReports ReportsOf(const QString& reports, const QString& host)
{
    HostReports found;
    found.runs = QDir(QDir(reports).filePath(host)).entryList({"*.json"}, QDir::Files, QDir::Name);
    const QFileInfo link(QDir(reports).filePath(host + ".json"));
    if (link.isSymLink()) {
        found.latest = link.symLinkTarget();
    }
    return found;
}

TEST(AnsibleFleet, TwoSitesOnOneMachineKeepTheirRunFoldersAndReportsApart)
{
    QTemporaryDir dir;
    // Site A: one R/W to update. Site B: one to update and one already current, both
    // behind device servers on the site's one configuration port.
    SimProcess a1(QStringLiteral("127.0.0.21"), 0);
    SimProcess b1(QStringLiteral("127.0.0.22"), 0);
    SimProcess b2(QStringLiteral("127.0.0.23"), b1.udpPort, {"--rom-version", "N468-2.00"});
    ASSERT_TRUE(a1.tcpPort != 0 && b1.tcpPort != 0 && b2.tcpPort != 0);
    const QString targetsA =
        WriteFile(dir.filePath("site-a.txt"), QStringLiteral("127.0.0.21:%1 gate-a\n").arg(a1.tcpPort).toUtf8());
    const QString targetsB = WriteFile(
        dir.filePath("site-b.txt"),
        QStringLiteral("127.0.0.22:%1 gate-b\n127.0.0.23:%2 dock-b\n").arg(b1.tcpPort).arg(b2.tcpPort).toUtf8());

    // Both hosts on one machine with one work folder, started in the same second.
    const QString work = dir.filePath("work");
    const QJsonObject inventory{
        {"kx4_sites",
         QJsonObject{{"hosts", QJsonObject{{"site-a", Site(targetsA, a1)}, {"site-b", Site(targetsB, b1)}}},
                     {"vars", QJsonObject{{"ansible_python_interpreter", "/usr/bin/python3"},
                                          {"kx4_cli", QStringLiteral(KX4_CLI_PATH)},
                                          {"kx4_work_dir", work},
                                          {"kx4_jobs", 2}}}}}};
    const QString inventoryFile = WriteFile(dir.filePath("inventory.json"), QJsonDocument(inventory).toJson());
    const QString reports = dir.filePath("reports");

    const PlaybookRun run = RunPlaybook(dir, {"-i", inventoryFile, kPlaybook, "-e", "kx4_reports_dir=" + reports});
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    ExpectReports(reports, {{"site-a", {"gate-a"}, {"OK"}}, {"site-b", {"gate-b", "dock-b"}, {"OK", "skipped"}}},
                  run.output);

    // One run folder per host, under the host's name, with that site's logs only.
    for (const auto& [site, logs] : {std::pair{"site-a", QStringList{"gate-a.log"}},
                                     std::pair{"site-b", QStringList{"dock-b.log", "gate-b.log"}}}) {
        SCOPED_TRACE(site);
        const QDir hostDir(QDir(work).filePath(QString::fromLatin1(site)));
        const QStringList runs = hostDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(runs.size(), 1) << runs.join(' ').toStdString();
        EXPECT_EQ(QDir(hostDir.filePath(runs.first() + "/logs")).entryList(QDir::Files, QDir::Name), logs);
    }
    // A R/W was written on each site: each host reports a change.
    EXPECT_EQ(ChangedTasks(run.output, "site-a"), 1) << run.output.toStdString();
    EXPECT_EQ(ChangedTasks(run.output, "site-b"), 1) << run.output.toStdString();

    // The second run finds every R/W current: nothing written, nothing changed, and the
    // first run's reports stay beside the second's, the link on the latest.
    const PlaybookRun again = RunPlaybook(dir, {"-i", inventoryFile, kPlaybook, "-e", "kx4_reports_dir=" + reports});
    ASSERT_TRUE(again.finished) << again.output.toStdString();
    EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
    ExpectReports(reports,
                  {{"site-a", {"gate-a"}, {"skipped"}}, {"site-b", {"gate-b", "dock-b"}, {"skipped", "skipped"}}},
                  again.output);
    for (const QString host : {"site-a", "site-b"}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_EQ(ChangedTasks(again.output, host), 0) << again.output.toStdString();
        const HostReports kept = ReportsOf(reports, host);
        ASSERT_EQ(kept.runs.size(), 2) << kept.runs.join(' ').toStdString();
        EXPECT_EQ(kept.latest, QDir(reports).filePath(host + "/" + kept.runs.last()));
        QFile first(QDir(reports).filePath(host + "/" + kept.runs.first()));
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(first.readAll()).object().value("written").toInt(), 1)
            << "the first run's report is kept as it was";
    }
    EXPECT_TRUE(a1.Stop().contains("VERDICT ROM version: N468-2.00"));
    EXPECT_TRUE(b1.Stop().contains("VERDICT ROM version: N468-2.00"));
    EXPECT_TRUE(b2.Stop().contains("VERDICT counters: 0 units programmed"));
}

// The README's loopback example: the example inventory copied to inventory.yml, run as it
// stands; only the programs of this build and a configuration port of the test's own are given.
TEST(AnsibleFleet, TheExampleInventoryRunsAgainstLoopbackSimulators)
{
    QTemporaryDir dir;
    SimProcess a(QStringLiteral("127.0.0.31"), 0, {"--tcp-port", "10777"});
    SimProcess b(QStringLiteral("127.0.0.32"), a.udpPort, {"--tcp-port", "10777"});
    SimProcess c(QStringLiteral("127.0.0.33"), a.udpPort, {"--tcp-port", "10777", "--rom-version", "N468-2.00"});
    ASSERT_TRUE(a.tcpPort == 10777 && b.tcpPort == 10777 && c.tcpPort == 10777);
    const QString inventory = dir.filePath("inventory.yml");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX4_SOURCE_DIR "/deploy/ansible/inventory.example.yml"), inventory));

    const QString extra = QStringLiteral(R"({"kx4_cli": "%1", "kx4_fleet_options": ["--skip-if-version", )"
                                         R"("N468-2.00", "--udp-port", "%2"]})")
                              .arg(QStringLiteral(KX4_CLI_PATH))
                              .arg(a.udpPort);
    const PlaybookRun run = RunPlaybook(dir, {"-i", inventory, kPlaybook, "-e", extra});
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The reports land outside the clone by default: under the controller's home.
    ExpectReports(dir.filePath("home/kx4update-reports"),
                  {{"site-a", {"gate-a"}, {"OK"}}, {"site-b", {"gate-b", "dock-b"}, {"OK", "skipped"}}}, run.output);
}

TEST(AnsibleFleet, AnInventoryWithoutSitesIsAnError)
{
    QTemporaryDir dir;
    const QString empty = WriteFile(dir.filePath("empty.yml"), "---\nall:\n  hosts: {}\n");
    const QString missing = dir.filePath("inventory.yml");  // the README's name, never copied
    for (const QString& inventory : {empty, missing}) {
        SCOPED_TRACE(inventory.toStdString());
        const PlaybookRun run = RunPlaybook(dir, {"-i", inventory, kPlaybook});
        ASSERT_TRUE(run.finished) << run.output.toStdString();
        EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("the inventory lists no host in the group kx4_sites"))
            << run.output.toStdString();
        EXPECT_FALSE(QDir(dir.filePath("home/kx4update-reports")).exists());
    }
}

}  // namespace
