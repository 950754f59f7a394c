// The bash completion shipped with the package against the option table the parser
// reads: each command offers exactly the options it takes, an inventory only its own,
// an option's value is never taken for the command, and --cpu and --rom-size offer the
// values the parser accepts. The completion is driven as bash drives it: COMP_WORDS and
// COMP_CWORD set, its function called, COMPREPLY read back.
#include "CliOptions.h"
#include "FirmwareImage.h"
#include "McuProfile.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx4::cli {
namespace {

class Completion : public ::testing::Test {
protected:
    // The reply for the last word of `kx4update-cli WORDS...`, sorted and joined by
    // blanks; run in an empty folder, so that no file name can answer for an option.
    std::string Complete(const QStringList& words) const
    {
        static const QString script = QStringLiteral(
            "source \"$1\" || exit 3; shift\n"
            "function=$(complete -p kx4update-cli | sed -nE 's/.*-F ([^ ]+) .*/\\1/p')\n"
            "[[ -n $function ]] || exit 4\n"
            "COMP_WORDS=(kx4update-cli \"$@\"); COMP_CWORD=$#; COMPREPLY=()\n"
            "\"$function\" kx4update-cli \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
        QProcess bash;
        bash.setWorkingDirectory(empty_.path());
        bash.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"),
                                                       QStringLiteral(KX4_COMPLETION_PATH)} +
                                               words);
        EXPECT_TRUE(bash.waitForFinished(30000));
        EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
        QStringList reply =
            QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        reply.sort();
        return reply.join(QLatin1Char(' ')).toStdString();
    }

    // The flags of OPTIONS but those already on the line, sorted and joined by blanks.
    static std::string Flags(const std::vector<CommandOption>& options, const QStringList& given = {})
    {
        QStringList flags;
        for (const CommandOption& option : options) {
            if (!given.contains(option.flag)) {
                flags << option.flag;
            }
        }
        flags.sort();
        return flags.join(QLatin1Char(' ')).toStdString();
    }

    QTemporaryDir empty_;
};

struct CommandWords {
    const char* name;
    Command command;
    QStringList before;  // what comes between the command and its options
};
const CommandWords kCommandWords[] = {{"update", Command::Update, {}},
                                      {"detect", Command::Detect, {}},
                                      {"image", Command::Image, {"f.mot"}},
                                      {"fleet", Command::Fleet, {}},
                                      {"settings-restore", Command::SettingsRestore, {}},
                                      {"discover", Command::Discover, {}},
                                      {"read-flash", Command::ReadFlash, {}}};

TEST_F(Completion, EachCommandOffersExactlyTheOptionsItTakes)
{
    ASSERT_TRUE(empty_.isValid());
    for (const CommandWords& c : kCommandWords) {
        SCOPED_TRACE(c.name);
        const std::string taken = Flags(CommandOptions(c.command));
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(Complete(QStringList{c.name} + c.before + QStringList{"--"}), taken);
    }
    // An inventory writes nothing: only what it takes, and --detect-only is given already.
    const std::vector<CommandOption> inventory = CommandOptions(Command::Fleet, true);
    EXPECT_LT(inventory.size(), CommandOptions(Command::Fleet).size());
    EXPECT_EQ(Complete({"fleet", "--detect-only", "--"}), Flags(inventory, {"--detect-only"}));
    EXPECT_EQ(Complete({"fleet", "--targets", "t", "--detect-only", "--"}),
              Flags(inventory, {"--detect-only", "--targets"}));
    // Before the command: the command names, and what needs none.
    EXPECT_EQ(Complete({""}), "detect discover fleet image read-flash settings-restore update");
    EXPECT_EQ(Complete({"--"}), "--help --version");
}

// After an option that takes a value the completion offers no option (the value comes
// next), and that value is never taken for the command.
TEST_F(Completion, AnOptionsValueIsNeverTakenForTheCommand)
{
    ASSERT_TRUE(empty_.isValid());
    QStringList seen;
    for (const CommandWords& c : kCommandWords) {
        const std::vector<CommandOption> options = CommandOptions(c.command);
        for (const CommandOption& option : options) {
            if (seen.contains(option.flag)) {
                continue;
            }
            seen << option.flag;
            const std::string flag = option.flag.toStdString();
            SCOPED_TRACE(flag);
            QStringList typing{QString::fromLatin1(c.name), option.flag, QStringLiteral("-")};
            EXPECT_EQ(Complete(typing).empty(), option.takesValue);
            typing = QStringList{option.flag};
            if (option.takesValue) {
                typing << QStringLiteral("1");
            }
            typing << QStringLiteral("update") << QStringLiteral("--");
            const QStringList given{option.flag};
            EXPECT_EQ(Complete(typing), Flags(CommandOptions(Command::Update), given));
        }
    }
    EXPECT_GT(seen.size(), 30);
}

TEST_F(Completion, CpuAndRomSizeOfferWhatTheParserAccepts)
{
    ASSERT_TRUE(empty_.isValid());
    QStringList cpus;
    for (const McuProfile& profile : McuProfiles()) {
        cpus << QString::fromLatin1(profile.name.data(), static_cast<qsizetype>(profile.name.size()));
    }
    cpus.sort();
    EXPECT_EQ(Complete({"update", "--cpu", ""}), cpus.join(QLatin1Char(' ')).toStdString());
    QStringList sizes;
    for (int index = 0; index < kRomSizeIndexCount; ++index) {
        const std::string_view name = RomSizeName(index);
        sizes << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    sizes.sort();
    EXPECT_EQ(Complete({"read-flash", "--rom-size", ""}), sizes.join(QLatin1Char(' ')).toStdString());
    // Each of them parses.
    for (const QString& value : cpus + sizes) {
        const QString option = cpus.contains(value) ? QStringLiteral("--cpu") : QStringLiteral("--rom-size");
        EXPECT_TRUE(ParseArguments({"image", "f.mot", option, value}).ok) << value.toStdString();
    }
}

// --lang offers the languages the parser takes, after every command.
TEST_F(Completion, LangOffersWhatTheParserAccepts)
{
    ASSERT_TRUE(empty_.isValid());
    for (const CommandWords& c : kCommandWords) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Complete(QStringList{c.name} + c.before + QStringList{"--lang", ""}), "en ja");
    }
    EXPECT_EQ(Complete({"detect", "--lang", "j"}), "ja");
    for (const char* value : {"ja", "en"}) {
        EXPECT_TRUE(ParseArguments({"image", "f.mot", "--lang", value}).ok) << value;
    }
    EXPECT_FALSE(ParseArguments({"image", "f.mot", "--lang", "de"}).ok);
}

}  // namespace
}  // namespace kx4::cli
