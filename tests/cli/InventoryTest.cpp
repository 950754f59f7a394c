// `fleet --detect-only`: the inventory of a mixed site (a R/W with the current ROM
// version, an old one, a silent target and a R/W of another model), every target
// detected in parallel, nothing written to any of them.
#include "CliProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace kx4::test {
namespace {

// Four targets of a mixed site are detected in one fleet run; the printed table, the JSON report
// and each simulator's counters are then checked in turn.
TEST(Inventory, AMixedSiteIsReportedTargetByTargetWithNothingWritten)
{
    // The first simulator's UDP port is handed to the other two, so a single --udp-port reaches
    // every target.
    auto current = StartDevice("127.0.0.60", 38400, 0, [](kx4sim::DeviceConfig& c) { c.romVersion = "N468-2.00"; });
    const quint16 udp = current->udpPort();
    // The reader runs at 9600 while the server's baud is 115200; the table and report must still
    // give the reader's speed, 9600.
    auto old = StartDevice("127.0.0.61", 9600, udp, [](kx4sim::DeviceConfig& c) { c.serverBaud = 115200; });
    // The model name is padded with spaces, but the table and report show only N999.
    auto otherModel = StartDevice("127.0.0.63", 19200, udp, [](kx4sim::DeviceConfig& c) {
        c.modelName = "N999     ";
        c.romVersion = "N999-3.00";
    });
    QTcpServer closed;  // nothing answers there
    ASSERT_TRUE(closed.listen(QHostAddress("127.0.0.62"), 0));
    const quint16 silentPort = closed.serverPort();
    closed.close();

    QTemporaryDir dir;
    QFile targets(dir.filePath("site.targets"));
    ASSERT_TRUE(targets.open(QIODevice::WriteOnly));
    targets.write(
        QStringLiteral("127.0.0.60:%1 current\n127.0.0.61:%2 old\n127.0.0.62:%3 silent\n127.0.0.63:%4 other\n")
            .arg(current->tcpPort())
            .arg(old->tcpPort())
            .arg(silentPort)
            .arg(otherModel->tcpPort())
            .toUtf8());
    targets.close();
    const QString report = dir.filePath("inventory.json");

    // --jobs 4 lets all four targets be detected at once. --skip-if-version decides the last
    // column: yes only where the found ROM version differs from N468-2.00.
    const CliResult run = RunCliProcess({"fleet", "--detect-only", "--targets", targets.fileName(), "--jobs", "4",
                                         "--udp-port", QString::number(udp), "--skip-if-version", "N468-2.00",
                                         "--log-dir", dir.filePath("logs"), "--report", report});

    EXPECT_EQ(run.exitCode, 1) << "not every target was found";
    const auto endpoint = [](const auto& device) {
        return QStringLiteral("127.0.0.%1:%2")
            .arg(device->config().address.toString().section('.', 3))
            .arg(device->tcpPort());
    };
    const QString table = run.out.join('\n');
    const QString silentEndpoint = QStringLiteral("127.0.0.62:%1").arg(silentPort);
    // width is the longest endpoint, and row pads each target to width + 2, so the expected rows
    // line up with the table's columns.
    const int width = static_cast<int>(
        std::max({endpoint(current).size(), endpoint(old).size(), silentEndpoint.size(), endpoint(otherModel).size()}));
    const auto row = [width](const QString& target, const char* rest) {
        return target.leftJustified(width + 2) + QString::fromUtf8(rest);
    };
    EXPECT_TRUE(
        table.contains(row(endpoint(current), "current  found          N468-2.00    N468   38400  no (current)")))
        << table.toStdString();
    EXPECT_TRUE(table.contains(row(endpoint(old), "old      found          N468-1.00    N468   9600   yes")));
    EXPECT_TRUE(table.contains(row(silentEndpoint, "silent   not found      -            -      -      -")));
    EXPECT_TRUE(table.contains(row(endpoint(otherModel), "other    not supported  N999-3.00    N999   -      -")));
    // The summary counts must match the four rows above: two found, one not found, one not
    // supported.
    EXPECT_TRUE(table.contains("4 targets: 2 found, 1 not found, 1 not supported"));
    // Under the table: a R/W left in its boot program is not found either, and the command for each.
    EXPECT_TRUE(
        table.contains("not found: a R/W that a failed write left in its boot program is not found either; "
                       "for such a R/W, switch it off and on, then run:\n"
                       "  " +
                       silentEndpoint + " silent: kx4update-cli update --rewrite --host 127.0.0.62 --port " +
                       QString::number(silentPort)))
        << table.toStdString();
    // The rewrite command is printed only for not-found targets, never for a not-supported one.
    EXPECT_FALSE(table.contains(" other: kx4update-cli")) << "not supported is no not-found";

    QFile reportFile(report);
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(reportFile.readAll()).object();
    EXPECT_TRUE(json.value("detectOnly").toBool());
    EXPECT_EQ(json.value("skipIfVersion").toString(), "N468-2.00");
    EXPECT_EQ(json.value("counts").toObject(), (QJsonObject{{"found", 2}, {"not found", 1}, {"not supported", 1}}));
    // Rows are indexed by name, so the checks do not depend on the order of rows in the report.
    std::map<QString, QJsonObject> byName;
    for (const auto& value : json.value("targets").toArray()) {
        byName[value.toObject().value("name").toString()] = value.toObject();
    }
    // A default QJsonValue() stands for a null field in the report, as for every field of the
    // silent target except its result.
    const struct {
        const char* name;
        const char* result;
        QJsonValue rom;
        QJsonValue model;
        QJsonValue speed;
        QJsonValue wouldUpdate;
    } expected[] = {
        {"current", "found", "N468-2.00", "N468", 38400, false},
        {"old", "found", "N468-1.00", "N468", 9600, true},
        {"silent", "not found", QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()},
        {"other", "not supported", "N999-3.00", "N999", QJsonValue(), QJsonValue()},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const QJsonObject target = byName[QString::fromLatin1(e.name)];
        EXPECT_EQ(target.value("result").toString(), QString::fromLatin1(e.result));
        EXPECT_EQ(target.value("romVersionBefore"), e.rom);
        EXPECT_EQ(target.value("modelName"), e.model);
        EXPECT_EQ(target.value("readerSpeed"), e.speed);
        EXPECT_EQ(target.value("wouldUpdate"), e.wouldUpdate);
        // Detect-only reads nothing back, so romVersionAfter is null for every target.
        EXPECT_TRUE(target.value("romVersionAfter").isNull());
    }

    // The silent target has no simulator; each of the other three must have received R/W commands
    // and no boot entry, erase, programming or EEPROM change.
    for (const auto* device : {current.get(), old.get(), otherModel.get()}) {
        SCOPED_TRACE(device->config().address.toString().toStdString());
        const kx4sim::Counters counters = device->counters();
        EXPECT_GT(counters.rwCommands, 0) << "detected";
        EXPECT_EQ(counters.bootEntries, 0);
        EXPECT_EQ(counters.eraseCommands, 0);
        EXPECT_EQ(counters.programmedUnits, 0);
        EXPECT_EQ(counters.eepromInits, 0);
        EXPECT_EQ(counters.eepromWrites, 0);
    }
}

}  // namespace
}  // namespace kx4::test
