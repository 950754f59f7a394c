// The site scale-out: the playbook under deploy/ansible runs `kx4update-cli fleet` on
// every site host of its inventory and fetches each host's JSON report to the
// controller. Here two "sites" are two inventory hosts on this machine (local
// connection), each with its own targets file and simulated R/Ws (kx4sim processes on
// loopback addresses of their own).
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kPlaybookTimeoutMs = 240000;

// A kx4sim process on `address` with free ports, as a site technician would start one.
class SimProcess {
public:
    // udpPort 0: a free one.
    SimProcess(const QString& address, quint16 udp, const QStringList& extra = {})
    {
        process_.start(QStringLiteral(KX4SIM_PATH), QStringList{"--address", address, "--tcp-port", "0", "--udp-port",
                                                                QString::number(udp), "--rw-baud", "19200", "--quiet"} +
                                                        extra);
        static const QRegularExpression ports(QStringLiteral("TCP (\\d+), UDP (\\d+)"));
        for (int i = 0; i < 100 && tcpPort == 0; ++i) {
            process_.waitForReadyRead(100);
            const QRegularExpressionMatch match = ports.match(QString::fromUtf8(process_.peek(4096)));
            if (match.hasMatch()) {
                tcpPort = match.captured(1).toUShort();
                udpPort = match.captured(2).toUShort();
            }
        }
        EXPECT_NE(tcpPort, 0) << "kx4sim did not start on " << address.toStdString();
    }
    ~SimProcess() { Stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Stops it and returns its verdict lines.
    QString Stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10000);
        }
        return QString::fromUtf8(process_.readAllStandardOutput());
    }

    quint16 tcpPort = 0;
    quint16 udpPort = 0;

private:
    QProcess process_;
};

QString WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    return path;
}

QJsonObject Site(const QString& targets, const SimProcess& sim, const QString& work)
{
    return {{"ansible_connection", "local"},
            {"kx4_targets_file", targets},
            {"kx4_work_dir", work},
            {"kx4_fleet_options", QJsonArray{"--udp-port", QString::number(sim.udpPort), "--res-wait", "50",
                                             "--skip-if-version", "N468-2.00"}}};
}

TEST(AnsibleFleet, ThePlaybookRunsEverySiteAndFetchesBothReports)
{
    const QString ansible = QStandardPaths::findExecutable(QStringLiteral("ansible-playbook"));
    ASSERT_FALSE(ansible.isEmpty()) << "ansible-playbook is missing: scripts/bootstrap installs ansible-core";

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

    const QJsonObject inventory{
        {"kx4_sites", QJsonObject{{"hosts", QJsonObject{{"site-a", Site(targetsA, a1, dir.filePath("work-a"))},
                                                        {"site-b", Site(targetsB, b1, dir.filePath("work-b"))}}},
                                  {"vars", QJsonObject{{"ansible_python_interpreter", "/usr/bin/python3"},
                                                       {"kx4_cli", QStringLiteral(KX4_CLI_PATH)},
                                                       {"kx4_jobs", 2}}}}}};
    const QString inventoryFile = WriteFile(dir.filePath("inventory.json"), QJsonDocument(inventory).toJson());
    const QString reports = dir.filePath("reports");

    QProcess playbook;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ANSIBLE_HOME", dir.filePath("ansible-home"));
    environment.insert("ANSIBLE_LOCAL_TEMP", dir.filePath("ansible-tmp"));
    environment.insert("ANSIBLE_REMOTE_TEMP", dir.filePath("ansible-tmp"));
    environment.insert("ANSIBLE_NOCOLOR", "1");
    environment.insert("ANSIBLE_RETRY_FILES_ENABLED", "0");
    playbook.setProcessEnvironment(environment);
    playbook.setWorkingDirectory(dir.path());
    playbook.setProcessChannelMode(QProcess::MergedChannels);
    playbook.start(ansible, {"-i", inventoryFile, QStringLiteral(KX4_SOURCE_DIR "/deploy/ansible/fleet.yml"), "-e",
                             "kx4_reports_dir=" + reports});
    ASSERT_TRUE(playbook.waitForStarted());
    const bool finished = playbook.waitForFinished(kPlaybookTimeoutMs);
    const QString output = QString::fromUtf8(playbook.readAll());
    if (!finished) {
        playbook.kill();
        playbook.waitForFinished();
    }
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(playbook.exitCode(), 0) << output.toStdString();

    // Both reports on the controller, one per site host, each with that site's R/Ws.
    const struct {
        const char* site;
        QStringList names;
        QStringList results;
    } sites[] = {
        {"site-a", {"gate-a"}, {"OK"}},
        {"site-b", {"gate-b", "dock-b"}, {"OK", "skipped"}},
    };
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
    EXPECT_TRUE(a1.Stop().contains("VERDICT ROM version: N468-2.00"));
    EXPECT_TRUE(b1.Stop().contains("VERDICT ROM version: N468-2.00"));
    EXPECT_TRUE(b2.Stop().contains("VERDICT counters: 0 units programmed"));
}

}  // namespace
