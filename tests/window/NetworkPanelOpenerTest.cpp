/*
 * Tests the opener that looks for a desktop network settings program on PATH and starts it.
 * FakeProgramPath points PATH at a temporary folder for the life of one test and fills it with
 * shell scripts that record their arguments. The parameterized cases check which candidate
 * FindPanelProgram picks, by name, full path and fixed arguments. The two plain tests check that
 * OpenNetworkPanel starts that program, or shows an information notice naming every candidate when
 * none is found. The PATH override is undone when the FakeProgramPath goes out of scope, so each
 * test creates its own.
 */
#include "NetworkPanelOpener.h"

#include "ModalDriver.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kx4 {
namespace {

// PATH holds only a temporary folder of fake programs while a test runs.
class FakeProgramPath {
public:
    // dir_ is declared before savedPath_, so the temporary folder already exists when this body
    // reads its path; PATH then names only that folder, hiding every real program from the lookup.
    FakeProgramPath() : savedPath_(qgetenv("PATH")) { qputenv("PATH", dir_.path().toLocal8Bit()); }
    // Restores the PATH saved at construction; dir_ is destroyed after this body, which removes
    // the folder and its scripts.
    ~FakeProgramPath() { qputenv("PATH", savedPath_); }
    // A copy would restore PATH a second time on destruction, so copying and assignment are
    // disallowed.
    FakeProgramPath(const FakeProgramPath&) = delete;
    FakeProgramPath& operator=(const FakeProgramPath&) = delete;

    // A shell script that writes its arguments into <name>.args beside itself.
    void AddProgram(const QString& name, bool executable = true)
    {
        // The file name is exactly the program name, so a PATH lookup for that name finds this
        // script.
        QFile script(dir_.filePath(name));
        // ASSERT_TRUE in a void helper returns only from AddProgram; the calling test keeps
        // running after such a failure.
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments go to a .tmp file that is then renamed, so a test polling for the .args
        // file never reads it half written; %1 is the full script path, giving <dir>/<name>.args.
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > \"%1.args.tmp\" && /bin/mv \"%1.args.tmp\" \"%1.args\"\n")
                         .arg(dir_.filePath(name))
                         .toLocal8Bit());
        script.close();
        // Owner read and write only by default; without ExeOwner the file is on PATH but cannot
        // run, which NonExecutableFileIsSkipped relies on.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable) {
            permissions |= QFileDevice::ExeOwner;
        }
        ASSERT_TRUE(script.setPermissions(permissions));
    }

    // The file appears only after the script has run, so its existence shows the program was
    // started.
    QString ArgsFile(const QString& name) const { return dir_.filePath(name + QStringLiteral(".args")); }
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QByteArray savedPath_;
};

// One program-choice scenario: scripts installed as executable, scripts installed without execute
// permission, and the expected pick with its fixed arguments.
struct ChoiceCase {
    const char* name;
    std::vector<const char*> executables;
    std::vector<const char*> notExecutable;
    const char* chosen;  // nullptr: none
    QStringList arguments;
};

// gtest prints a parameter through PrintTo in failure messages, so a failing case is shown by its
// name.
void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class PanelProgramChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PanelProgramChoice, FirstUsualProgramInPathWins)
{
    const ChoiceCase& c = GetParam();
    FakeProgramPath path;
    for (const char* name : c.executables) {
        path.AddProgram(QString::fromLatin1(name));
    }
    for (const char* name : c.notExecutable) {
        path.AddProgram(QString::fromLatin1(name), false);
    }

    // FindPanelProgram reads the PATH that path set above, so it must run while path is alive.
    const std::optional<PanelProgram> program = DesktopNetworkPanelOpener::FindPanelProgram();
    if (c.chosen == nullptr) {
        EXPECT_FALSE(program.has_value());
        return;
    }
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(program->name, QString::fromLatin1(c.chosen));
    // The chosen path must be the absolute file in the fake folder, not the bare program name.
    EXPECT_EQ(program->path, path.Path(QString::fromLatin1(c.chosen)));
    EXPECT_EQ(program->arguments, c.arguments);
}

// Several cases list their programs in an order different from the expected pick, so the result
// shows the opener's own ranking and not the order the files were created; a program that is not a
// settings panel, or one present but not executable, is never chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelProgramChoice,
    ::testing::Values(
        ChoiceCase{"NothingInstalled", {}, {}, nullptr, {}},
        ChoiceCase{"TrayAppletIsNoPanel", {"nm-applet"}, {}, nullptr, {}},
        ChoiceCase{"ConnectionEditorBeforeGnome",
                   {"gnome-control-center", "nm-connection-editor"},
                   {},
                   "nm-connection-editor",
                   {}},
        ChoiceCase{"GnomeNetworkPage",
                   {"gnome-control-center", "nm-applet"},
                   {},
                   "gnome-control-center",
                   {QStringLiteral("network")}},
        ChoiceCase{"PlasmaSixBeforeFive",
                   {"kcmshell5", "kcmshell6"},
                   {},
                   "kcmshell6",
                   {QStringLiteral("kcm_networkmanagement")}},
        ChoiceCase{"PlasmaFive", {"kcmshell5"}, {}, "kcmshell5", {QStringLiteral("kcm_networkmanagement")}},
        ChoiceCase{"Cinnamon", {"cinnamon-settings"}, {}, "cinnamon-settings", {QStringLiteral("network")}},
        ChoiceCase{"NonExecutableFileIsSkipped",
                   {"kcmshell5"},
                   {"nm-connection-editor"},
                   "kcmshell5",
                   {QStringLiteral("kcm_networkmanagement")}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(DesktopNetworkPanelOpenerTest, StartsTheChosenProgramWithItsFixedArguments)
{
    FakeProgramPath path;
    path.AddProgram(QStringLiteral("gnome-control-center"));
    DesktopNetworkPanelOpener opener;

    // With a null parent the program is started without waiting for it, so the test polls for the
    // script's argument file.
    opener.OpenNetworkPanel(nullptr);

    const QString argsFile = path.ArgsFile(QStringLiteral("gnome-control-center"));
    // Waits up to 20 s; the file only appears after the script's rename has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(argsFile); }, 20000));
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // echo writes its arguments separated by spaces and ends with a newline, so the single fixed
    // argument reads back as network followed by a newline.
    EXPECT_EQ(args.readAll(), QByteArray("network\n"));
    // A successful start leaves no notice or other modal window open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(DesktopNetworkPanelOpenerTest, WithoutAnyProgramANoticeSaysSo)
{
    FakeProgramPath path;
    path.AddProgram(QStringLiteral("nm-applet"));
    DesktopNetworkPanelOpener opener;
    QString noticeText;
    QMessageBox::Icon noticeIcon = QMessageBox::NoIcon;

    // The handler is registered before the call that shows the notice, so it can read the notice's
    // text and icon and accept it.
    test::WhenModalShown([](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; },
                         [&](QWidget* shown) {
                             auto* notice = qobject_cast<QMessageBox*>(shown);
                             noticeText = notice->text();
                             noticeIcon = notice->icon();
                             notice->accept();
                         });
    opener.OpenNetworkPanel(nullptr);

    EXPECT_EQ(noticeIcon, QMessageBox::Information);
    EXPECT_EQ(noticeText, DesktopNetworkPanelOpener::NotFoundNotice());
    // The notice must name each candidate program, which keeps its text in step with the
    // Candidates list.
    for (const PanelProgram& candidate : DesktopNetworkPanelOpener::Candidates()) {
        EXPECT_TRUE(noticeText.contains(candidate.name)) << candidate.name.toStdString();
    }
    // The lone program on PATH is not a candidate, so it must never have been started.
    EXPECT_FALSE(QFileInfo::exists(path.ArgsFile(QStringLiteral("nm-applet"))));
}

}  // namespace
}  // namespace kx4
