// The pieces of discover and the inventory that need no device: their options, the
// lines and events, the targets file and how it is written, the inventory's table.
#include "CliOptions.h"
#include "DiscoverReport.h"
#include "Inventory.h"
#include "JsonEvents.h"
#include "TargetsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace kx4::cli {
namespace {

// Parses dotted text with ParseIPv4 and dereferences the result directly, so every caller passes
// an address the parser accepts.
quint32 Address(const char* text)
{
    return *ParseIPv4(QString::fromLatin1(text));
}

// Builds a surveyed device server with device ID "X5", firmware 6.5 and the given MAC, and no
// probe. Each test then changes only the field it is about.
SurveyedServer Server(const char* address, const char* mac)
{
    SurveyedServer entry;
    entry.server.address = Address(address);
    entry.server.info.id = {'X', '5'};
    entry.server.info.firmwareMajor = 6;
    entry.server.info.firmwareMinor = 5;
    // Dashes are stripped before the hex is decoded, so "00-20-4A-00-00-40" becomes six bytes.
    // These are copied into the MAC array from its start.
    const QByteArray bytes = QByteArray::fromHex(QByteArray(mac).replace('-', ""));
    std::copy(bytes.begin(), bytes.end(), entry.server.info.mac.begin());
    return entry;
}

// Checks the defaults of a bare discover, a full option set, the address edges that are still
// accepted, and the exact error text for each refused combination.
TEST(DiscoverOptions, WhereItAsksForHowLongAndWhatItWrites)
{
    const ParseOutcome plain = ParseArguments({"discover"});
    ASSERT_TRUE(plain.ok) << plain.error.toStdString();
    EXPECT_TRUE(plain.options.discover.scopes.empty()) << "every adapter's broadcast";
    // Defaults: a 2000 ms timeout, TCP port 10777, no probe, and 4 jobs.
    EXPECT_EQ(plain.options.discover.timeoutMs, 2000);
    EXPECT_EQ(plain.options.port, 10777);
    EXPECT_FALSE(plain.options.discover.probe);
    EXPECT_EQ(plain.options.discover.jobs, 4) << "as for the fleet";

    const ParseOutcome range = ParseArguments({"discover", "--range", "127.0.0.40-47", "--timeout", "500", "--probe",
                                               "--port", "9004", "--targets-out", "site.targets", "--json", "--debug",
                                               "--udp-port", "30718", "--udp-local-port", "0", "--jobs", "16"});
    ASSERT_TRUE(range.ok) << range.error.toStdString();
    EXPECT_EQ(range.options.discover.jobs, 16);
    ASSERT_EQ(range.options.discover.scopes.size(), 1U);
    EXPECT_EQ(range.options.discover.scopes[0].destinations.size(), 8U);
    EXPECT_EQ(range.options.discover.timeoutMs, 500);
    EXPECT_EQ(range.options.port, 9004);
    EXPECT_TRUE(range.options.discover.probe);
    EXPECT_EQ(range.options.discover.targetsOut, "site.targets");

    // The edges that stay: the last unicast block, a /24 whose hosts stop below 255.255.255.255.
    for (const char* edge : {"223.255.255.0/24", "255.255.255.0/24", "0.0.0.1-255"}) {
        // Each edge is accepted even though it sits next to an address that the refused table
        // below rejects.
        EXPECT_TRUE(ParseArguments({"discover", "--range", edge}).ok) << edge;
    }
    // A single --broadcast address becomes exactly one broadcast scope holding that address.
    const ParseOutcome broadcast = ParseArguments({"discover", "--broadcast", "127.255.255.255"});
    ASSERT_TRUE(broadcast.ok);
    EXPECT_EQ(broadcast.options.discover.scopes,
              std::vector<DiscoveryScope>{BroadcastScope(Address("127.255.255.255"))});

    // Each refused argument list is paired with its whole error text. For example, /21 is 2048
    // addresses, which is over the 1024 of a /22. "9-3" ends below its start. " 500" is refused
    // for its leading space. The timeout, port and jobs limits are checked one past each end:
    // 600001, 0, 0 and 257.
    const struct {
        QStringList arguments;
        const char* error;
    } refused[] = {
        {{"discover", "--range", "127.0.0.0/21"}, "--range is larger than a /22 (1024 addresses)"},
        {{"discover", "--range", "127.0.0.9-3"}, "--range needs A.B.C.D-E or A.B.C.D/NN"},
        {{"discover", "--broadcast", "127.255.255"}, "--broadcast needs an IPv4 address in dotted decimal form"},
        {{"discover", "--broadcast", "0.0.0.0"}, "--broadcast needs an IPv4 address in dotted decimal form"},
        {{"discover", "--broadcast", "224.0.0.1"},
         "--broadcast cannot be 0.0.0.0, a multicast address or 255.255.255.255"},
        {{"discover", "--broadcast", "255.255.255.255"},
         "--broadcast cannot be 0.0.0.0, a multicast address or 255.255.255.255"},
        // Nor anywhere in a range: every address of it is asked.
        {{"discover", "--range", "0.0.0.0-3"},
         "--range cannot include 0.0.0.0, a multicast address or 255.255.255.255"},
        {{"discover", "--range", "0.0.0.0/31"},
         "--range cannot include 0.0.0.0, a multicast address or 255.255.255.255"},
        {{"discover", "--range", "239.255.255.250-250"},
         "--range cannot include 0.0.0.0, a multicast address or 255.255.255.255"},
        {{"discover", "--range", "224.0.0.0/24"},
         "--range cannot include 0.0.0.0, a multicast address or 255.255.255.255"},
        {{"discover", "--range", "255.255.255.254/31"},
         "--range cannot include 0.0.0.0, a multicast address or 255.255.255.255"},
        {{"discover", "--range", "255.255.255.250-255"},
         "--range cannot include 0.0.0.0, a multicast address or 255.255.255.255"},
        {{"discover", "--broadcast", "127.255.255.255", "--range", "127.0.0.1-9"},
         "--broadcast and --range cannot be used together"},
        {{"discover", "--timeout", " 500"}, "--timeout needs milliseconds 0..600000"},
        {{"discover", "--timeout", "600001"}, "--timeout needs milliseconds 0..600000"},
        {{"discover", "--port", "0"}, "--port needs a port number 1..65535"},
        {{"discover", "--probe", "--jobs", "0"}, "--jobs needs a number 1..256"},
        {{"discover", "--probe", "--jobs", "257"}, "--jobs needs a number 1..256"},
        {{"discover", "--targets-out", ""}, "--targets-out needs a file name"},
        {{"discover", "--host", "127.0.0.2"},
         "--host is for update, detect, settings-restore and read-flash, not discover"},
        {{"discover", "extra"}, "unexpected argument extra"},
        {{"update", "--host", "127.0.0.2", "--port", "1", "--probe"}, "--probe is for discover, not update"},
        {{"detect", "--host", "127.0.0.2", "--port", "1", "--range", "127.0.0.1-2"},
         "--range is for discover, not detect"},
        {{"update", "--host", "127.0.0.2", "--port", "1", "--detect-only"}, "--detect-only is for fleet, not update"},
        // An inventory writes nothing: what an update would write has no place in it.
        {{"fleet", "--targets", "t", "--detect-only", "--image", "a.mot"},
         "--image changes what an update writes; fleet --detect-only writes nothing"},
        {{"fleet", "--targets", "t", "--detect-only", "--rewrite"},
         "--rewrite changes what an update writes; fleet --detect-only writes nothing"},
    };
    // SCOPED_TRACE labels any failure with the joined arguments, so a failing row can be found in
    // the table.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ParseOutcome parsed = ParseArguments(c.arguments);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, QString::fromUtf8(c.error));
    }
}

// Of the options given, the test expects only --debug and --udp-port with its value in
// childArguments. --targets, --detect-only, --skip-if-version and --jobs are not among them.
TEST(DiscoverOptions, AnInventoryHandsItsChildrenOnlyWhatDetectTakes)
{
    const ParseOutcome parsed = ParseArguments({"fleet", "--targets", "t", "--detect-only", "--skip-if-version",
                                                "N468-2.00", "--debug", "--udp-port", "23000", "--jobs", "8"});
    ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
    EXPECT_TRUE(parsed.options.fleet.detectOnly);
    EXPECT_EQ(parsed.options.skipIfVersion, "N468-2.00");
    // --skip-if-version still reaches the parent's options, where the inventory uses it to decide
    // which targets would be updated.
    EXPECT_EQ(parsed.options.fleet.childArguments, (QStringList{"--debug", "--udp-port", "23000"}));
}

TEST(DiscoverReport, LinesAndEventsShowTheDeviceSafely)
{
    SurveyedServer plain = Server("127.0.0.40", "00-20-4A-00-00-40");
    EXPECT_EQ(DiscoverLine(plain), "127.0.0.40       X5  6.5  00-20-4A-00-00-40");

    // A device ID with a control character (C0 or C1: 9B reads as CSI on some terminals)
    // cannot drive a terminal, neither from the list nor from JSON.
    const struct {
        std::array<std::uint8_t, 2> id;
        const char* shown;
    } ids[] = {
        {{0x1B, 'c'}, "\\x1Bc"}, {{0x9B, 0x32}, "\\x9B2"}, {{0x7F, 0x00}, "\\x7F\\x00"}, {{0xA0, 'Z'}, "\u00A0Z"}};
    // The same escaped text must appear in the list line and in the JSON "deviceId". So C0 bytes,
    // 0x7F and the C1 byte 0x9B become \xHH. 0xA0 is not a control character and passes through as
    // U+00A0.
    for (const auto& c : ids) {
        SurveyedServer odd = Server("127.0.0.41", "00-20-4A-00-00-41");
        odd.server.info.id = c.id;
        EXPECT_EQ(DiscoverLine(odd),
                  QStringLiteral("127.0.0.41       %1  6.5  00-20-4A-00-00-41").arg(QString::fromUtf8(c.shown)));
        EXPECT_EQ(DeviceServerEvent(odd).value("deviceId").toString(), QString::fromUtf8(c.shown));
    }
    // A firmware version is shown only when both of its bytes are digits: FF FF is no "/.?".
    const struct {
        std::uint8_t major;
        std::uint8_t minor;
        const char* shown;  // nullptr: none
    } versions[] = {{0, 0, "0.0"}, {9, 9, "9.9"}, {10, 5, nullptr}, {6, 10, nullptr}, {0xFF, 0x0F, nullptr}};
    // Only single digits count. 0.0 and 9.9 are shown, while 10.5, 6.10 and FF.0F give "-" in the
    // line and null in JSON. The "-" is padded to the three characters of a version like "6.5", so
    // the MAC column stays aligned.
    for (const auto& c : versions) {
        SurveyedServer entry = Server("127.0.0.42", "00-20-4A-00-00-42");
        entry.server.info.firmwareMajor = c.major;
        entry.server.info.firmwareMinor = c.minor;
        const QJsonValue json = DeviceServerEvent(entry).value("firmwareVersion");
        if (c.shown == nullptr) {
            EXPECT_EQ(DiscoverLine(entry), "127.0.0.42       X5  -    00-20-4A-00-00-42");
            EXPECT_TRUE(json.isNull()) << int{c.major} << "." << int{c.minor};
        } else {
            EXPECT_EQ(DiscoverLine(entry), QStringLiteral("127.0.0.42       X5  %1  00-20-4A-00-00-42").arg(c.shown));
            EXPECT_EQ(json.toString(), QString::fromLatin1(c.shown));
        }
    }

    SurveyedServer probed = plain;
    probed.probe = ReaderProbe{};
    probed.probe->serialSpeed = {true, 8, SpeedIndex::Bps115200};
    // The detection's speed (19200) is kept apart from the device server's serial speed (115200).
    // The line shows only the serial speed, while the JSON carries both, as serialSpeed and
    // readerSpeed.
    probed.probe->detection = {.result = DetectionResult::Found,
                               .romVersion = "N468-1.00",
                               .modelName = "N468     ",
                               .speed = SpeedIndex::Bps19200};
    probed.probe->speedKept = true;
    // The probe columns follow the MAC. The serial speed is right-justified in 6 characters. The
    // ROM version and the model are each 9 wide, so "N468     " keeps its padding in the line,
    // although the JSON model is trimmed to "N468". Each column is followed by two spaces, then
    // the reader result.
    EXPECT_EQ(DiscoverLine(probed), "127.0.0.40       X5  6.5  00-20-4A-00-00-40  115200  N468-1.00  N468       found");
    QJsonObject event = DeviceServerEvent(probed);
    EXPECT_EQ(event, (QJsonObject{{"event", "deviceServer"},
                                  {"address", "127.0.0.40"},
                                  {"deviceId", "X5"},
                                  {"firmwareVersion", "6.5"},
                                  {"mac", "00-20-4A-00-00-40"},
                                  {"serialSpeed", 115200},
                                  {"reader", "found"},
                                  {"romVersion", "N468-1.00"},
                                  {"model", "N468"},
                                  {"readerSpeed", 19200},
                                  {"speedKept", true}}));

    // A default-constructed probe reads as "not found". Both speeds become null in JSON, and the
    // line shows "-" in every probe column.
    SurveyedServer silent = plain;
    silent.probe = ReaderProbe{};  // no setup record, nothing found
    // The serial speed column prints "-" right-justified in six characters, which is why seven
    // spaces follow the MAC.
    EXPECT_EQ(DiscoverLine(silent),
              "127.0.0.40       X5  6.5  00-20-4A-00-00-40       -  -          -          not found");
    event = DeviceServerEvent(silent);
    EXPECT_TRUE(event.value("serialSpeed").isNull());
    EXPECT_TRUE(event.value("readerSpeed").isNull());
    EXPECT_EQ(event.value("reader").toString(), "not found");
}

// The third entry repeats the first one's MAC. The first keeps the plain MAC as its name, and the
// repeat gets "_" plus its address appended, so every name stays unique.
TEST(DiscoverReport, TheTargetsFileIsOneFleetReadsWithAUniqueNamePerLine)
{
    const std::vector<SurveyedServer> entries{Server("127.0.0.40", "00-20-4A-00-00-40"),
                                              Server("127.0.0.41", "00-20-4A-00-00-41"),
                                              Server("127.0.0.42", "00-20-4A-00-00-40")};  // a repeated MAC
    // Every line carries the port passed in, here 9004. The header line records the count of
    // device servers.
    const QByteArray text = TargetsFileText(entries, 9004);
    EXPECT_EQ(text,
              "# kx4update-cli discover: 3 device servers, ADDR:PORT NAME (NAME from the MAC)\n"
              "127.0.0.40:9004 00-20-4A-00-00-40\n"
              "127.0.0.41:9004 00-20-4A-00-00-41\n"
              "127.0.0.42:9004 00-20-4A-00-00-40_127.0.0.42\n");
    // Reading the text back as a fleet targets file gives no error and exactly 3 targets from 4
    // lines. This means the header line is not taken as a target, and the names pass the fleet's
    // checks.
    const FleetTargetList list = ParseFleetTargets(QString::fromUtf8(text), QStringLiteral("site.targets"));
    EXPECT_TRUE(list.error.isEmpty()) << list.error.toStdString();
    EXPECT_EQ(list.targets.size(), 3);
}

// ReplaceFile returns an empty string on success and error text otherwise.
TEST(DiscoverReport, TheFileIsReplacedWholeAndASymbolicLinkIsNeverFollowed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("site.targets");
    ASSERT_EQ(ReplaceFile(path, "first\n"), QString());
    // A second write leaves only "second\n". Nothing of the first content remains.
    ASSERT_EQ(ReplaceFile(path, "second\n"), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second\n");
    file.close();
    // Both the owner and others must be able to read the file that was written.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::ReadOther),
              QFile::ReadOwner | QFile::ReadOther);

    // A link planted at the path is replaced by the file; what it pointed at is untouched.
    const QString victim = dir.filePath("victim");
    QFile original(victim);
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    original.write("keep\n");
    original.close();
    const QString link = dir.filePath("linked.targets");
    ASSERT_TRUE(QFile::link(victim, link));
    ASSERT_EQ(ReplaceFile(link, "list\n"), QString());
    // After the write, the path is a regular file, not the link that stood there before.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), "keep\n");

    // A folder, or a folder that does not exist: an error, and no stray temporary file.
    EXPECT_EQ(ReplaceFile(dir.path(), "x"), "is a folder");
    // Any non-empty text counts here; only the folder case has its exact message checked.
    EXPECT_FALSE(ReplaceFile(dir.filePath("missing/site.targets"), "x").isEmpty());
    // Hidden and System are listed too, so a leftover temporary dot-file would make the list
    // differ. Only the three names created by the test may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"linked.targets", "site.targets", "victim"}));
}

TargetRun Ended(const char* name, TargetResult result, const char* rom, const char* model, int speed)
{
    TargetRun run;
    run.target = {QStringLiteral("127.0.0.60"), 10777, QString::fromLatin1(name), 1};
    run.result = result;
    run.romBefore = QString::fromLatin1(rom);
    run.modelName = QString::fromLatin1(model);
    run.readerSpeed = speed;
    return run;
}

// WouldUpdate gives false when the ROM version already equals the wanted one, and true when a
// found reader has another version. It gives nullopt for a reader that was not found or is not
// supported, and for an empty version.
TEST(InventoryReport, WhichTargetsTheUpdateWouldWrite)
{
    const QList<TargetRun> runs{Ended("current", TargetResult::Found, "N468-2.00", "N468", 38400),
                                Ended("old", TargetResult::Found, "N468-1.00", "N468", 9600),
                                Ended("silent", TargetResult::NotFound, "", "", 0),
                                Ended("other", TargetResult::NotSupported, "N999-3.00", "N999", 0)};
    EXPECT_EQ(WouldUpdate(runs[0], "N468-2.00"), false);
    EXPECT_EQ(WouldUpdate(runs[1], "N468-2.00"), true);
    EXPECT_EQ(WouldUpdate(runs[2], "N468-2.00"), std::nullopt);
    EXPECT_EQ(WouldUpdate(runs[3], "N468-2.00"), std::nullopt);
    EXPECT_EQ(WouldUpdate(runs[1], ""), std::nullopt);

    // The table holds one row per run, in the order given. A missing value prints "-", and a speed
    // of 0 prints "-". A current ROM shows "no (current)". The last line counts the runs by
    // result: 2 found, 1 not found, 1 not supported.
    EXPECT_EQ(InventoryTable(runs, "N468-2.00"),
              "target            name     result         ROM version  model  speed  update to N468-2.00\n"
              "127.0.0.60:10777  current  found          N468-2.00    N468   38400  no (current)\n"
              "127.0.0.60:10777  old      found          N468-1.00    N468   9600   yes\n"
              "127.0.0.60:10777  silent   not found      -            -      -      -\n"
              "127.0.0.60:10777  other    not supported  N999-3.00    N999   -      -\n"
              "4 targets: 2 found, 1 not found, 1 not supported\n");
    // With no wanted version, the update column and its header are left out.
    EXPECT_FALSE(InventoryTable(runs, "").contains("update to"));
}

}  // namespace
}  // namespace kx4::cli
