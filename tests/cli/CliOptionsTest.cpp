// What the command line accepts, per command: an option a command does not use, a value
// with blanks around it or an option given twice is a usage error naming the problem;
// and the advice after NG names the command that mends this R/W.
#include "CliOptions.h"
#include "CommandLineAdvice.h"
#include "McuProfile.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kx4::cli {
namespace {

// Drives ParseArguments with whole argument lists and checks, case by case, either the exact error
// text of a refused line or the fields an accepted line fills in. Beyond parsing, it checks the
// commands printed from a parsed run (PrintedRunOf feeding UpdateArguments,
// SettingsRestoreArguments and PrintedCommandLine), the advice from CommandLineAdvice together
// with ShellWord quoting, the per-command help from CommandUsageText measured against UsageText
// and CommandOptions, and the arguments a fleet hands each child. Several tests close a loop: a
// printed or child argument list goes back into ParseArguments and must parse to the same
// settings. kTarget is the host and port pair most cases append after the command word, so the
// required-target check passes and only the option under test can fail.
const QStringList kTarget{"--host", "127.0.0.2", "--port", "10777"};

// Each case pairs a command with an option outside its set, or with its own required part missing
// or wrong. The expected error lists every command that does take the option, so these strings
// must change whenever an option's set of commands changes.
TEST(CliOptionsPerCommand, AnOptionTheCommandDoesNotUseIsRefusedNamingTheCommand)
{
    // An anonymous struct table keeps each argument list next to its expected error; the error
    // stays a UTF-8 C string and is converted only at comparison time.
    const struct {
        QStringList arguments;
        // Compared whole with EXPECT_EQ, so the punctuation and the order of the listed commands
        // both matter.
        const char* error;
    } cases[] = {
        {QStringList{"detect"} + kTarget + QStringList{"--rewrite"}, "--rewrite is for update and fleet, not detect"},
        {QStringList{"detect"} + kTarget + QStringList{"--image", "new.mot"},
         "--image is for update and fleet, not detect"},
        {QStringList{"detect"} + kTarget + QStringList{"--no-restore"},
         "--no-restore is for update and fleet, not detect"},
        {QStringList{"detect"} + kTarget + QStringList{"--id-code", "0123456789ABCDEF"},
         "--id-code is for update, fleet and read-flash, not detect"},
        {QStringList{"detect"} + kTarget + QStringList{"--skip-if-version", "N468-2.00"},
         "--skip-if-version is for update and fleet, not detect"},
        {QStringList{"update"} + kTarget + QStringList{"--from", "b.txt"},
         "--from is for settings-restore, not update"},
        {QStringList{"update"} + kTarget + QStringList{"--jobs", "2"}, "--jobs is for fleet and discover, not update"},
        {QStringList{"settings-restore"} + kTarget + QStringList{"--from", "b.txt", "--rewrite"},
         "--rewrite is for update and fleet, not settings-restore"},
        {QStringList{"settings-restore"} + kTarget + QStringList{"--from", "b.txt", "--json"},
         "--json is for update, detect, discover and read-flash, not settings-restore"},
        {{"image", "f.hex", "--host", "127.0.0.2"},
         "--host is for update, detect, settings-restore and read-flash, not image"},
        {{"image", "f.hex", "--udp-port", "30718"},
         "--udp-port is for update, detect, fleet, settings-restore, discover and read-flash, not image"},
        {{"fleet", "--targets", "t", "--json"}, "--json is for update, detect, discover and read-flash, not fleet"},
        // read-flash writes nothing to the R/W: the update's writing options are not its own.
        {QStringList{"read-flash"} + kTarget + QStringList{"--out", "old.mot", "--image", "new.mot"},
         "--image is for update and fleet, not read-flash"},
        {QStringList{"read-flash"} + kTarget + QStringList{"--out", "old.mot", "--rewrite"},
         "--rewrite is for update and fleet, not read-flash"},
        {QStringList{"read-flash"} + kTarget + QStringList{"--out", "old.mot", "--keep-old-firmware"},
         "--keep-old-firmware is for update and fleet, not read-flash"},
        {QStringList{"update"} + kTarget + QStringList{"--out", "old.mot"}, "--out is for read-flash, not update"},
        {QStringList{"detect"} + kTarget + QStringList{"--keep-old-firmware"},
         "--keep-old-firmware is for update and fleet, not detect"},
        {QStringList{"read-flash"} + kTarget, "read-flash needs --out FILE"},
        {QStringList{"read-flash"} + kTarget + QStringList{"--out", "old.bin"},
         "--out needs a file name ending in .mot or .hex"},
        {QStringList{"read-flash", "old.mot"} + kTarget, "unexpected argument old.mot"},
        {{"read-flash", "--out", "old.mot"}, "--host and --port are required"},
        {{"fleet", "--targets", "t", "--host", "127.0.0.2"},
         "fleet takes its targets from --targets, not --host/--port"},
        // Re-write mode reads no ROM version first: the skip could never apply.
        {QStringList{"update"} + kTarget + QStringList{"--rewrite", "--skip-if-version", "N468-2.00"},
         "--skip-if-version cannot be used with --rewrite (no ROM version is read before the write)"},
        {{"fleet", "--targets", "t", "--skip-if-version", "N468-2.00", "--rewrite"},
         "--skip-if-version cannot be used with --rewrite (no ROM version is read before the write)"},
        // A fleet names each child's log itself (--log-dir).
        {{"fleet", "--targets", "t", "--log", "a.log"},
         "--log is for update, detect, settings-restore and read-flash, not fleet"},
        {{"image", "f.mot", "--log", "a.log"},
         "--log is for update, detect, settings-restore and read-flash, not image"},
        {QStringList{"update"} + kTarget + QStringList{"--log", ""}, "--log needs a file name"},
    };
    // EXPECT rather than ASSERT inside the loop lets every remaining case run after a mismatch.
    for (const auto& c : cases) {
        // Without the trace, every failing case would report the same source location; the joined
        // arguments tell them apart.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ParseOutcome parsed = ParseArguments(c.arguments);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, QString::fromUtf8(c.error));
    }
}

// This is the positive counterpart: each list uses only options its command takes, often many at
// once, and must parse. The first update list combines --rewrite with most writing options, so
// --skip-if-version, which cannot go with --rewrite, gets a line of its own.
TEST(CliOptionsPerCommand, EachCommandTakesItsOwnOptions)
{
    // read-flash takes old.MOT, so its .mot/.hex check ignores letter case, and dir/old.hex shows
    // that a path with a directory part is allowed. The fleet list mixes its own options (--jobs,
    // --log-dir, --report) with update ones it passes on.
    const QList<QStringList> accepted{
        QStringList{"update"} + kTarget +
            QStringList{"--image",
                        "a.mot",
                        "--rewrite",
                        "--no-restore",
                        "--scan-mode",
                        "--debug",
                        "--tx",
                        "--rx",
                        "--udp-port",
                        "30718",
                        "--udp-local-port",
                        "0",
                        "--cpu",
                        "RX231",
                        "--rom-size",
                        "256K",
                        "--res-wait",
                        "50",
                        "--freq",
                        "13.56",
                        "--speed",
                        "115200",
                        "--id-code",
                        "0123456789ABCDEF",
                        "--id-code-fallback",
                        "FEDCBA9876543210",
                        "--entry-code",
                        "408351976",
                        "--json"},
        QStringList{"update"} + kTarget + QStringList{"--skip-if-version", "N468-2.00"},
        QStringList{"detect"} + kTarget +
            QStringList{"--debug", "--tx", "--rx", "--udp-port", "30718", "--udp-local-port", "0", "--json"},
        QStringList{"settings-restore"} + kTarget +
            QStringList{"--from", "b.txt", "--debug", "--tx", "--rx", "--udp-port", "30718", "--udp-local-port", "0"},
        {"image", "f.mot", "--cpu", "RX630", "--rom-size", "512K", "--debug"},
        QStringList{"update"} + kTarget + QStringList{"--keep-old-firmware"},
        QStringList{"read-flash"} + kTarget +
            QStringList{"--out",
                        "old.MOT",
                        "--cpu",
                        "RX630",
                        "--rom-size",
                        "256K",
                        "--res-wait",
                        "50",
                        "--freq",
                        "12.5",
                        "--speed",
                        "57600",
                        "--id-code",
                        "0123456789ABCDEF",
                        "--id-code-fallback",
                        "FEDCBA9876543210",
                        "--entry-code",
                        "408351976",
                        "--debug",
                        "--tx",
                        "--rx",
                        "--udp-port",
                        "30718",
                        "--udp-local-port",
                        "0",
                        "--json"},
        QStringList{"read-flash"} + kTarget + QStringList{"--out", "dir/old.hex"},
        QStringList{"update"} + kTarget + QStringList{"--log", "u.log", "--json"},
        QStringList{"detect"} + kTarget + QStringList{"--log", "d.log"},
        QStringList{"settings-restore"} + kTarget + QStringList{"--from", "b.txt", "--log", "s.log"},
        QStringList{"read-flash"} + kTarget + QStringList{"--out", "old.mot", "--log", "r.log"},
        {"fleet", "--targets", "t", "--jobs", "2", "--log-dir", "l", "--report", "r.json", "--image", "a.mot",
         "--skip-if-version", "N468-2.00", "--res-wait", "50"},
    };
    for (const QStringList& arguments : accepted) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ParseOutcome parsed = ParseArguments(arguments);
        // Streaming parsed.error into the message names the refusal whenever a line that should
        // pass does not.
        EXPECT_TRUE(parsed.ok) << parsed.error.toStdString();
    }
}

// A numeric value must be the digits alone: a leading or trailing blank, a plus sign, a newline or
// a tab makes it refused with the option's range message. Any option repeated is refused too, and
// -h followed by --help counts as --help given twice, so the short form is the same option.
TEST(CliOptionsValues, NumbersTakeNoBlanksOrSignsAndNoOptionIsGivenTwice)
{
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{"update", "--host", "127.0.0.2", "--port", " 23001"}, "--port needs a port number 1..65535"},
        {{"update", "--host", "127.0.0.2", "--port", "23001 "}, "--port needs a port number 1..65535"},
        {{"update", "--host", "127.0.0.2", "--port", "+23001"}, "--port needs a port number 1..65535"},
        {QStringList{"update"} + kTarget + QStringList{"--res-wait", " 50"}, "--res-wait needs milliseconds 0..60000"},
        {QStringList{"update"} + kTarget + QStringList{"--udp-port", "30718\n"},
         "--udp-port needs a port number 1..65535"},
        {QStringList{"update"} + kTarget + QStringList{"--speed", "\t115200"}, "--speed needs a bit rate 100..6553599"},
        {QStringList{"update"} + kTarget + QStringList{"--freq", " 13.56"},
         "--freq needs MHz above 0 and below 655.36"},
        {{"fleet", "--targets", "t", "--jobs", " 2"}, "--jobs needs a number 1..256"},
        {{"update", "--host", "127.0.0.2", "--host", "127.0.0.3", "--port", "10777"}, "--host is given more than once"},
        {QStringList{"update"} + kTarget + QStringList{"--port", "10778"}, "--port is given more than once"},
        {QStringList{"update"} + kTarget + QStringList{"--debug", "--debug"}, "--debug is given more than once"},
        {{"-h", "--help"}, "--help is given more than once"},
    };
    // Same table loop as above: every case must fail, with exactly its listed message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ParseOutcome parsed = ParseArguments(c.arguments);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, QString::fromUtf8(c.error));
    }
    // The same port without surrounding characters is accepted and stored as the integer 23001, so
    // the refusals above come from the blanks and signs, not from the number.
    const ParseOutcome plain = ParseArguments({"update", "--host", "127.0.0.2", "--port", "23001"});
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.options.port, 23001);
}

// --cpu takes only the three names in its message, --rom-size one of a fixed list of sizes, and
// --host exactly four dotted decimal parts. 127.1 has too few parts, and 127.0.0.0001 has a
// four-digit part. Port 0 and 65536 fall just outside 1..65535.
TEST(CliOptionsValues, DevicesRomSizesAndAddresses)
{
    const struct {
        QStringList arguments;
        const char* error;
    } refused[] = {
        {QStringList{"update"} + kTarget + QStringList{"--cpu", "RX64M"}, "--cpu needs RX231, RX630 or RX63T"},
        {QStringList{"update"} + kTarget + QStringList{"--rom-size", "3K"},
         "--rom-size needs one of 4K 8K 12K 16K 24K 32K 48K 64K 96K 128K 192K 256K 320K 384K 512K 768K 1M 1.5M 2M"},
        {{"update", "--host", "127.0.0.0001", "--port", "1"}, "--host needs an IPv4 address in dotted decimal form"},
        {{"update", "--host", "127.1", "--port", "1"}, "--host needs an IPv4 address in dotted decimal form"},
        {{"update", "--host", "127.0.0.2", "--port", "65536"}, "--port needs a port number 1..65535"},
        {{"update", "--host", "127.0.0.2", "--port", "0"}, "--port needs a port number 1..65535"},
    };
    // Every refused case must fail with exactly its message, the parse going no further once a
    // value is wrong.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ParseOutcome parsed = ParseArguments(c.arguments);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, QString::fromUtf8(c.error));
    }
    // The accepted line sits at the edges: three-digit parts with leading zeros, the top port
    // 65535, and lower-case device and size names that are still matched.
    const ParseOutcome taken = ParseArguments(
        {"update", "--host", "127.000.0.010", "--port", "65535", "--cpu", "rx63t", "--rom-size", "1.5m"});
    ASSERT_TRUE(taken.ok) << taken.error.toStdString();
    EXPECT_EQ(taken.options.host, QStringLiteral("127.0.0.10")) << "leading zeros are decimal, not octal";
    EXPECT_EQ(taken.options.port, 65535);
    EXPECT_EQ(taken.options.settings.mcu.fCPUType, kCpuRX63T);
    EXPECT_EQ(taken.options.settings.mcu.fROMSize, 17);
}

// Erase, Write and Verify failures all give the power-cycle line followed by an update --rewrite
// command for the same host and port. An IdCode failure gives the power-cycle line and a plain
// update that points at --id-code. Other adds a line of its own before the power-cycle line and
// ends with a plain update.
TEST(CommandLineAdvice, AfterNgItNamesTheCommandForThisReader)
{
    // Only host and port are set here, so the advised commands carry just those two; later steps
    // add one option at a time to show what goes along.
    CliOptions options;
    options.host = QStringLiteral("127.0.0.2");
    options.port = 10777;
    const QString powerCycle = QStringLiteral("R/Wの電源を入れ直してください。");
    const QString rewrite =
        QStringLiteral("再書き込みするには: kx4update-cli update --rewrite --host 127.0.0.2 --port 10777");
    // The three failures are expected to give identical advice, so one loop checks them all.
    for (const UpdateFailure failure : {UpdateFailure::Erase, UpdateFailure::Write, UpdateFailure::Verify}) {
        EXPECT_EQ(CommandLineAdvice(failure, options), (QStringList{powerCycle, rewrite}));
    }
    EXPECT_EQ(CommandLineAdvice(UpdateFailure::IdCode, options),
              (QStringList{powerCycle, QStringLiteral("ID コード (--id-code) を確認し、もう一度書き込むには: "
                                                      "kx4update-cli update --host 127.0.0.2 --port 10777")}));
    EXPECT_EQ(
        CommandLineAdvice(UpdateFailure::Other, options),
        (QStringList{QStringLiteral("R/Wの接続、設定を確認してください。"), powerCycle,
                     QStringLiteral("もう一度書き込むには: kx4update-cli update --host 127.0.0.2 --port 10777")}));

    // The firmware file goes along, quoted for the shell when it needs it.
    options.imageFile = QStringLiteral("/srv/fw/it's new.mot");
    // The image path has a space and an apostrophe, so it goes in single quotes, and the
    // apostrophe becomes '\'' (close the quote, an escaped quote, reopen), the POSIX shell form.
    // For example, it's becomes 'it'\''s inside the quoted word.
    EXPECT_EQ(CommandLineAdvice(UpdateFailure::Write, options).last(),
              QStringLiteral("再書き込みするには: kx4update-cli update --rewrite --host 127.0.0.2 --port 10777 "
                             "--image '/srv/fw/it'\\''s new.mot'"));
    // Keeping the old firmware goes along while the R/W still runs one.
    options.imageFile.clear();
    // With fKeepOldFirmware set, the plain retry after Other ends with --keep-old-firmware.
    options.settings.run.fKeepOldFirmware = 1;
    EXPECT_EQ(CommandLineAdvice(UpdateFailure::Other, options).last(),
              QStringLiteral("もう一度書き込むには: kx4update-cli update --host 127.0.0.2 --port 10777 "
                             "--keep-old-firmware"));
    // The advice after Erase is still the bare rewrite line, so keeping the old firmware goes
    // along only on the plain retry, never on a re-write.
    EXPECT_EQ(CommandLineAdvice(UpdateFailure::Erase, options).last(), rewrite);
    // A word of letters, digits, slashes, dots and hyphens is printed unchanged. $(reboot) is
    // single-quoted so that a shell reads it as text instead of running a command substitution.
    EXPECT_EQ(ShellWord(QStringLiteral("/srv/fw/N468-2.00.mot")), QStringLiteral("/srv/fw/N468-2.00.mot"));
    EXPECT_EQ(ShellWord(QStringLiteral("$(reboot)")), QStringLiteral("'$(reboot)'"));
}

// A printed command carries every option of the run that it takes: parsed again, it
// gives the same command (a fixed point), and the words are those of the run.
TEST(PrintedCommands, CarryEveryOptionOfTheRunThatTheCommandTakes)
{
    // Values are chosen to exercise the printer: lower-case rx630 and 1.5m, id codes holding $ and
    // an apostrophe, an image path with a space, and a --udp-port other than the one used
    // elsewhere.
    const QStringList everything{"--udp-port",
                                 "45718",
                                 "--udp-local-port",
                                 "0",
                                 "--cpu",
                                 "rx630",
                                 "--rom-size",
                                 "1.5m",
                                 "--res-wait",
                                 "50",
                                 "--freq",
                                 "12.5",
                                 "--speed",
                                 "57600",
                                 "--id-code",
                                 "ABCDEFGHIJKLMNO$",
                                 "--id-code-fallback",
                                 "it's_sixteen....",
                                 "--entry-code",
                                 "123456789",
                                 "--scan-mode",
                                 "--no-restore",
                                 "--allow-foreign-image",
                                 "--keep-old-firmware",
                                 "--skip-if-version",
                                 "N468-2.00",
                                 "--image",
                                 "/srv/fw/new firmware.mot",
                                 "--debug",
                                 "--tx",
                                 "--rx"};
    // Parsing must succeed first, since every later check prints from parsed.options.
    const ParseOutcome parsed = ParseArguments(QStringList{"update"} + kTarget + everything);
    ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
    // PrintedRunOf takes from the parsed options what a printed command needs. Every printing call
    // below starts from this one run.
    const PrintedRun run = PrintedRunOf(parsed.options);
    // The printed line follows its own fixed order, not the typed one: image first, then the run
    // flags, then device settings, then display and network options. Names are written in
    // canonical case (rx630 as RX630, 1.5m as 1.5M). Values holding shell characters are quoted,
    // and plain ones stay bare.
    EXPECT_EQ(
        PrintedCommandLine(UpdateArguments(run, false)),
        QStringLiteral("kx4update-cli update --host 127.0.0.2 --port 10777 --image '/srv/fw/new firmware.mot' "
                       "--keep-old-firmware --no-restore --scan-mode --skip-if-version N468-2.00 "
                       "--allow-foreign-image --cpu RX630 --rom-size 1.5M --res-wait 50 --freq 12.5 --speed 57600 "
                       "--id-code 'ABCDEFGHIJKLMNO$' --id-code-fallback 'it'\\''s_sixteen....' --entry-code "
                       "123456789 --debug --tx --rx --udp-port 45718 --udp-local-port 0"));
    // Re-write mode takes neither a version to skip for nor an old firmware to keep.
    EXPECT_TRUE(PrintedCommandLine(UpdateArguments(run, true))
                    .startsWith(QStringLiteral("kx4update-cli update --rewrite --host 127.0.0.2 --port 10777 ")));
    // --skip-if-version and --keep-old-firmware were both given in the run, yet neither appears
    // with rewrite set.
    EXPECT_FALSE(UpdateArguments(run, true).contains("--skip-if-version"));
    EXPECT_FALSE(UpdateArguments(run, true).contains("--keep-old-firmware"));
    // settings-restore takes only what reaches the R/W and shows the exchange.
    EXPECT_EQ(PrintedCommandLine(SettingsRestoreArguments(run, "/home/op/KX4-settings_127.0.0.2_10777_x.txt")),
              QStringLiteral("kx4update-cli settings-restore --host 127.0.0.2 --port 10777 --from "
                             "/home/op/KX4-settings_127.0.0.2_10777_x.txt --debug --tx --rx --udp-port 45718 "
                             "--udp-local-port 0"));
    // Writing a kept firmware back: that file, and no version to skip for.
    const QStringList writeBack = UpdateArguments(run, false, "/data/KX4-firmware_old.mot");
    // Positions 5 and 6 come right after update and the four host/port words, since no --rewrite
    // is present. The third argument takes the place of the run's own image there.
    EXPECT_EQ(writeBack.mid(5, 2), (QStringList{"--image", "/data/KX4-firmware_old.mot"}));
    // A write-back also drops the version check, even though the run had one.
    EXPECT_FALSE(writeBack.contains("--skip-if-version"));

    // This loop checks the fixed point for both the plain and the rewrite forms.
    for (const bool rewrite : {false, true}) {
        SCOPED_TRACE(rewrite);
        const QStringList printed = UpdateArguments(run, rewrite);
        const ParseOutcome again = ParseArguments(printed);
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        // Printing, parsing and printing again must give the identical list, so each printed word
        // parses back to the value it came from.
        EXPECT_EQ(UpdateArguments(PrintedRunOf(again.options), rewrite), printed);
    }
    // With true as the third argument, the parsed restore has anyDevice set. Only that effect is
    // checked here, not the word that carries it.
    const ParseOutcome restore = ParseArguments(SettingsRestoreArguments(run, "/b.txt", true));
    ASSERT_TRUE(restore.ok) << restore.error.toStdString();
    // The restore keeps the run's --udp-port, as the printed line above shows, so the parsed
    // setting must be 45718.
    EXPECT_EQ(restore.options.settings.network.udpPort, 45718);
    EXPECT_TRUE(restore.options.anyDevice);
}

// --freq 13.56 and --udp-port 30718 are typed but left out of the printed list, as the test name
// has it, because they equal the defaults. n.mot is resolved against the current directory, so the
// printed command names the same file wherever it is run from.
TEST(PrintedCommands, DefaultsStayOutAndRelativeFilesBecomeAbsolute)
{
    const ParseOutcome parsed = ParseArguments(
        QStringList{"update"} + kTarget + QStringList{"--freq", "13.56", "--udp-port", "30718", "--image", "n.mot"});
    ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
    EXPECT_EQ(UpdateArguments(PrintedRunOf(parsed.options), false),
              (QStringList{"update", "--host", "127.0.0.2", "--port", "10777", "--image",
                           QDir::current().absoluteFilePath("n.mot")}));
}

// "COMMAND --help" lists exactly the options that COMMAND takes: each one it lists is
// accepted by that command, each other option of the whole usage is refused by it.
TEST(CommandHelp, ListsExactlyTheOptionsTheCommandTakes)
{
    // An option word must open the text or follow a character that is neither a word character nor
    // a hyphen, so a--b or ---x is not taken. The captured name stops at the first character
    // outside lower-case letters and hyphens, so --out FILE and --freq=12 both give the bare name.
    static const QRegularExpression optionWord(QStringLiteral("(?:^|[^\\w-])(--[a-z][a-z-]*)"));
    // The lambda keeps names in first-seen order and drops repeats, so each option is tested once
    // per command.
    const auto optionsIn = [](const QString& text) {
        QStringList names;
        for (auto it = optionWord.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!names.contains(name)) {
                names << name;
            }
        }
        return names;
    };
    // all is every option word in the whole usage, and each command is checked against every one
    // of them.
    const QStringList all = optionsIn(UsageText());
    const struct {
        const char* name;
        Command command;
        QStringList needed;  // what the command cannot do without, so that the option check is reached
    } commands[] = {{"update", Command::Update, {}},
                    {"detect", Command::Detect, {}},
                    {"image", Command::Image, {"x.mot"}},
                    {"fleet", Command::Fleet, {}},
                    {"settings-restore", Command::SettingsRestore, {"--from", "b.txt"}},
                    {"discover", Command::Discover, {}},
                    {"read-flash", Command::ReadFlash, {"--out", "x.mot"}}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        // COMMAND --help parses as ok into the Help command, and helpFor records which command the
        // help is for.
        const ParseOutcome asked = ParseArguments({c.name, "--help"});
        ASSERT_TRUE(asked.ok);
        EXPECT_EQ(asked.options.command, Command::Help);
        EXPECT_EQ(asked.options.helpFor, c.command);
        const QString help = CommandUsageText(c.command);
        EXPECT_TRUE(help.startsWith(QStringLiteral("usage: kx4update-cli %1 ").arg(c.name))) << help.toStdString();
        // Only the text from the options heading onward is scanned, so options named in the usage
        // line or description above it do not count as listed.
        const QStringList listed = optionsIn(help.mid(help.indexOf(QStringLiteral("\noptions:\n"))));
        for (const QString& option : all) {
            // --help and --version are left out of the comparison; --help is checked separately
            // after the inner loop.
            if (option == QLatin1String("--help") || option == QLatin1String("--version")) {
                continue;
            }
            // A value that may be wrong: only whether the command takes the option counts here.
            ParseOutcome given = ParseArguments(QStringList{c.name} + c.needed + QStringList{option});
            // If the option is refused only for lacking a value, it is tried again with 1. A wrong
            // value then yields a value error, which does not count as a refusal.
            if (given.error.startsWith(QStringLiteral("Missing value"))) {
                given = ParseArguments(QStringList{c.name} + c.needed + QStringList{option, "1"});
            }
            // A refusal is either the "is for" message or fleet's rejection of --host/--port,
            // which uses a different wording.
            const bool refused = given.error.startsWith(option + QStringLiteral(" is for ")) ||
                                 given.error.startsWith(QStringLiteral("fleet takes its targets from --targets"));
            // Listed and accepted must agree both ways: a listed option that is refused, or an
            // unlisted one that is taken, fails with the parser's message.
            EXPECT_EQ(listed.contains(option), !refused) << option.toStdString() << ": " << given.error.toStdString();
        }
        EXPECT_TRUE(listed.contains(QStringLiteral("--help")));
    }
    // Without a command, or with one that does not exist, the whole usage.
    EXPECT_EQ(ParseArguments({"--help"}).options.helpFor, Command::Help);
    EXPECT_EQ(ParseArguments({"bogus", "--help"}).options.helpFor, Command::Help);
    // CommandUsageText for Help returns UsageText itself, so the whole usage and the per-command
    // help share one entry point.
    EXPECT_EQ(CommandUsageText(Command::Help), UsageText());
}

}  // namespace
}  // namespace kx4::cli

namespace kx4::cli {
namespace {

// The whole usage (and so the README and the manual page, which are held against it)
// names every option some command takes.
TEST(CommandHelp, TheWholeUsageNamesEveryOptionOfEveryCommand)
{
    // Every flag in CommandOptions for the seven commands must appear in the whole usage as a word
    // of its own.
    const QString usage = UsageText();
    int options = 0;
    for (const Command command : {Command::Update, Command::Detect, Command::Image, Command::Fleet,
                                  Command::SettingsRestore, Command::Discover, Command::ReadFlash}) {
        for (const CommandOption& option : CommandOptions(command)) {
            ++options;
            // The lookahead stops a prefix from matching inside a longer flag: --id-code is not
            // satisfied by --id-code-fallback alone.
            const QRegularExpression named(QRegularExpression::escape(option.flag) + QStringLiteral("(?![\\w-])"));
            EXPECT_TRUE(usage.contains(named)) << option.flag.toStdString();
        }
    }
    // The count grows once per command for each option, so shared options count several times.
    // Requiring more than 60 keeps the loop from passing on an empty CommandOptions.
    EXPECT_GT(options, 60);
}

// What a fleet hands on to each child, whatever order the options were typed in: the
// update's options in one fixed order (the one the children's command lines, their logs
// and the advised retries have always had), an inventory's children only what detect
// takes, and nothing of the fleet's own.
TEST(FleetChildArguments, TheUpdateOptionsInTheirFixedOrderAndNothingOfTheFleetsOwn)
{
    // The fleet's own options (--targets, --jobs, --log-dir, --report, --udp-local-port) never
    // reach a child, as the "none" case shows with an empty child list.
    const QStringList fleet{"fleet", "--targets", "t",      "--jobs",           "1", "--log-dir",
                            "d",     "--report",  "r.json", "--udp-local-port", "0"};
    // The update options are typed here in the reverse of the order the child list must have.
    const QStringList everyUpdateOption{"--keep-old-firmware",
                                        "--allow-foreign-image",
                                        "--skip-if-version",
                                        "N468-2.00",
                                        "--entry-code",
                                        "408351976",
                                        "--id-code-fallback",
                                        "FEDCBA9876543210",
                                        "--id-code",
                                        "0123456789ABCDEF",
                                        "--speed",
                                        "38400",
                                        "--freq",
                                        "12",
                                        "--res-wait",
                                        "50",
                                        "--rom-size",
                                        "512k",
                                        "--cpu",
                                        "RX630",
                                        "--udp-port",
                                        "23000",
                                        "--rx",
                                        "--tx",
                                        "--debug",
                                        "--scan-mode",
                                        "--no-restore",
                                        "--image",
                                        "new.mot"};
    // The "values as typed" case shows two more rules. The --opt=value form is split into two
    // words, with 013.560 passed unparsed and the image kept relative. With --detect-only, only
    // what detect takes is passed on, in fixed order, and --skip-if-version is dropped.
    const struct {
        const char* what;
        QStringList arguments;
        QStringList child;
    } cases[] = {
        {"none", fleet, {}},
        {"every update option, typed backwards",
         fleet + everyUpdateOption,
         {"--image",
          "new.mot",
          "--no-restore",
          "--scan-mode",
          "--debug",
          "--tx",
          "--rx",
          "--udp-port",
          "23000",
          "--cpu",
          "RX630",
          "--rom-size",
          "512k",
          "--res-wait",
          "50",
          "--freq",
          "12",
          "--speed",
          "38400",
          "--id-code",
          "0123456789ABCDEF",
          "--id-code-fallback",
          "FEDCBA9876543210",
          "--entry-code",
          "408351976",
          "--skip-if-version",
          "N468-2.00",
          "--allow-foreign-image",
          "--keep-old-firmware"}},
        {"re-write mode, values as typed",
         fleet + QStringList{"--keep-old-firmware", "--rewrite", "--freq=013.560", "--image=a b.HEX"},
         {"--image", "a b.HEX", "--rewrite", "--freq", "013.560", "--keep-old-firmware"}},
        {"an inventory",
         fleet + QStringList{"--skip-if-version", "N468-2.00", "--udp-port", "23000", "--rx", "--debug",
                             "--detect-only", "--tx"},
         {"--debug", "--tx", "--rx", "--udp-port", "23000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ParseOutcome parsed = ParseArguments(c.arguments);
        ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
        // The child list must match word for word and in order, not just as a set.
        EXPECT_EQ(parsed.options.fleet.childArguments, c.child);
        // The child's own command takes them all and reads the same settings from them.
        const bool inventory = parsed.options.fleet.detectOnly;
        // The child's list is appended after kTarget, standing in for the host and port each child
        // gets from its own target.
        const ParseOutcome child = ParseArguments(QStringList{inventory ? "detect" : "update"} + kTarget + c.child);
        ASSERT_TRUE(child.ok) << child.error.toStdString();
        const AppSettings& mine = child.options.settings;
        const AppSettings& fleets = parsed.options.settings;
        EXPECT_EQ(mine.run.fDispDebugInfo, fleets.run.fDispDebugInfo);
        EXPECT_EQ(mine.run.fDispTxInfo, fleets.run.fDispTxInfo);
        EXPECT_EQ(mine.run.fDispRecInfo, fleets.run.fDispRecInfo);
        EXPECT_EQ(mine.network.udpPort, fleets.network.udpPort);
        // An inventory child gets no writing options, so only the display and UDP settings are
        // compared for it.
        if (!inventory) {
            EXPECT_EQ(child.options.imageFile, parsed.options.imageFile);
            EXPECT_EQ(child.options.rewrite, parsed.options.rewrite);
            EXPECT_EQ(child.options.skipIfVersion, parsed.options.skipIfVersion);
            EXPECT_EQ(mine.run.fInit, fleets.run.fInit);
            EXPECT_EQ(mine.run.fInitScanMode, fleets.run.fInitScanMode);
            EXPECT_EQ(mine.run.fKeepOldFirmware, fleets.run.fKeepOldFirmware);
            EXPECT_EQ(mine.run.ResWaitTime, fleets.run.ResWaitTime);
            EXPECT_EQ(mine.mcu.fCPUType, fleets.mcu.fCPUType);
            EXPECT_EQ(mine.mcu.fROMSize, fleets.mcu.fROMSize);
            EXPECT_EQ(mine.mcu.freq, fleets.mcu.freq);
            EXPECT_EQ(mine.mcu.BPSspeed, fleets.mcu.BPSspeed);
            EXPECT_EQ(mine.keys.primaryIdCode, fleets.keys.primaryIdCode);
            EXPECT_EQ(mine.keys.fallbackIdCode, fleets.keys.fallbackIdCode);
            EXPECT_EQ(mine.keys.entryCode, fleets.keys.entryCode);
            EXPECT_EQ(mine.image.allowForeignImage, fleets.image.allowForeignImage);
        }
    }
}

// Of two problems on one command line, the one found first is named: the command's own
// arguments, then an option the command refuses, then the values in a fixed order.
TEST(CliOptionsValues, OfTwoProblemsTheFirstInTheCheckingOrderIsNamed)
{
    // Read in pairs, the cases fix the order. A missing --out or --from, or a stray word, wins
    // over a refused option. On fleet, the refused option and the --host/--port rule come before a
    // missing --targets.
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{"read-flash", "--image", "a.mot"}, "read-flash needs --out FILE"},
        {{"read-flash", "x", "--image", "a.mot"}, "unexpected argument x"},
        {{"settings-restore", "--json"}, "settings-restore needs --from FILE"},
        {{"fleet", "--json"}, "--json is for update, detect, discover and read-flash, not fleet"},
        {{"fleet", "--targets", "t", "--json", "--host", "1.2.3.4"},
         "fleet takes its targets from --targets, not --host/--port"},
        {{"fleet", "--targets", "t", "--detect-only", "--json", "--rewrite"},
         "--json is for update, detect, discover and read-flash, not fleet"},
        {{"fleet", "--targets", "t", "--detect-only", "--skip-if-version", "X", "--image", "a.mot"},
         "--image changes what an update writes; fleet --detect-only writes nothing"},
        {{"discover", "--range", "x", "--broadcast", "y"}, "--broadcast and --range cannot be used together"},
        {{"update", "--cpu", "x"}, "--cpu needs RX231, RX630 or RX63T"},
        {{"update", "--host", "x", "--udp-port", "0"}, "--udp-port needs a port number 1..65535"},
        {{"update", "--host", "x"}, "--host and --port are required"},
        {{"update", "--port", "0", "--host", "x", "--udp-local-port", "99999"},
         "--host needs an IPv4 address in dotted decimal form"},
        {QStringList{"update"} + kTarget + QStringList{"--log", "", "--skip-if-version", ""},
         "--skip-if-version needs a ROM version of 1 to 9 printable ASCII characters"},
        {{"fleet", "--udp-local-port", "99999"}, "--udp-local-port needs a port number 0..65535 (0: a free port)"},
        {{"fleet", "--jobs", "0", "--udp-local-port", "5"}, "fleet needs --targets FILE"},
        {{"fleet", "--targets", "t", "--jobs", "0", "--udp-local-port", "5"}, "--jobs needs a number 1..256"},
        {{"fleet", "--targets", "t", "--jobs", "2", "--udp-local-port", "5"},
         "--udp-local-port with --jobs above 1 would bind one port for every child; leave it out or give 0"},
        {{"discover", "--port", "0", "--udp-local-port", "99999"},
         "--udp-local-port needs a port number 0..65535 (0: a free port)"},
        {{"discover", "--timeout", "x", "--port", "0"}, "--port needs a port number 1..65535"},
    };
    // More traces: --udp-port 0 is named before the missing --port, and --host's form before
    // --port 0 and --udp-local-port. An out-of-range --udp-local-port beats fleet's missing
    // --targets, while --jobs 0 waits for --targets. --udp-local-port 5 with --jobs 2 is refused
    // only once every value is in range.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ParseOutcome parsed = ParseArguments(c.arguments);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, QString::fromUtf8(c.error));
    }
}

}  // namespace
}  // namespace kx4::cli
