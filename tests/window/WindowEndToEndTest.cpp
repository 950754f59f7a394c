// The program as an operator runs it against the simulated device: the first show
// asks for the device server in the network dialog (confirmed here as the operator
// would), the search finds the R/W, and the Update command writes it.
#include "DeviceOption.h"
#include "DeviceServerListDialog.h"
#include "FirmwareFileLoader.h"
#include "Language.h"
#include "MainWindow.h"
#include "ModalDriver.h"
#include "QtTranslations.h"
#include "SettingsBackup.h"
#include "Timing.h"
#include "ToolSession.h"
#include "UpdateAdvice.h"
#include "WindowTestRig.h"

#include <kx4sim/SimulatedDevice.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

namespace kx4 {
namespace {

using test::LoopbackAdapters;
using test::NoPanel;

// Fixture for one running program: it owns the simulated device, the recording and stub
// collaborators the window is handed, and the window itself. Members are destroyed in reverse
// order of declaration, so the window goes before the device and the adapter table it may still
// point at. Each test calls Start, or builds the options itself, then waits for the start-up check
// before it acts.
class WindowEndToEnd : public ::testing::Test {
protected:
    // Starts the device and the window as `kx4update --device 127.0.0.2` would; the
    // operator types the device's TCP port into the dialog and connects.
    void Start(const kx4sim::DeviceConfig& config, bool confirm = true, const QString& backupFolder = {},
               const std::function<void()>& beforeWindow = {}, Language language = Language::Japanese)
    {
        // The device is made and started before any option is filled, because its UDP and TCP
        // ports are only known once it runs.
        device = std::make_unique<kx4sim::SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        // The hook runs with the device up but no window yet, so a test can change what the first
        // show's check will meet, such as a link already held by another client.
        if (beforeWindow) {
            beforeWindow();
        }
        // The settings the window starts with: the device's own UDP port, a ResWaitTime of 20 and
        // the backup folder the test chose.
        MainWindowOptions options;
        options.settings.network.udpPort = device->udpPort();
        options.settings.run.ResWaitTime = 20;
        options.settings.backup.folder = backupFolder;
        // As kx4update --lang starts: the language in use before the window is made.
        options.settings.language = language;
        // A catalogue that fails to load is recorded as a failure but does not stop the start, so
        // the test still runs and shows what the window printed.
        if (!UseWindowLanguage(*qApp, language)) {
            ADD_FAILURE() << "the English catalogues did not load";
        }
        // The window gets pointers to fixture members, not copies, so the test can read back what
        // it played.
        options.sound = &sound;
        options.adapters = &adapters;
        options.panelOpener = &panel;
        // The address comes from the device's config, but the port is the preset 10777 rather than
        // the device's, so the dialog handler must type the real TCP port before it connects.
        options.linkTarget.IPAddress = config.address.toString();
        options.linkTarget.ClientPort = 10777;
        // Copied into a local so the dialog handler captures the number by value.
        const int port = device->tcpPort();
        // Registered before the window exists, because the dialog is modal and opens during the
        // first show; without the handler the show would wait for a person to answer.
        test::WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [this, port, confirm](QWidget* dialog) {
            // Cleared and refilled on each showing; WaitForTheCheck treats a non-empty list as
            // proof that the dialog was handled.
            proposedOctets = {};
            for (const char* name : {"Ed_CIP1", "Ed_CIP2", "Ed_CIP3", "Ed_CIP4"}) {
                proposedOctets.append(dialog->findChild<QSpinBox*>(QString::fromLatin1(name))->value());
            }
            // The buttons by name: their faces (キャンセル, 接続) follow the language.
            if (!confirm) {
                // The cancel path touches nothing else in the dialog; a test using it expects the
                // program to end without any search.
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton);
                return;
            }
            // Focus plus select-all makes the typed digits replace the preset 10777; without the
            // selection they would be added to it.
            auto* portBox = dialog->findChild<QSpinBox*>(QStringLiteral("Ed_CPortNum"));
            portBox->setFocus();
            portBox->selectAll();
            QTest::keyClicks(portBox, QString::number(port));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
        });
        // Showing the window opens the network dialog, which the handler above answers; the
        // start-up check follows on the confirmed address.
        window = std::make_unique<MainWindow>(options);
        window->show();
    }

    // True once the dialog has been handled and the session has gone idle; false if test::WaitFor
    // gives up first, which callers turn into a fatal assertion.
    bool WaitForTheCheck()
    {
        return test::WaitFor([&] { return !proposedOctets.isEmpty() && !window->Session().Busy(); });
    }

    // Compares the device's flash with the bytes of the firmware image the session writes.
    bool FlashEqualsImage() const { return test::FlashEquals(*device, window->Session().Image().Bytes()); }

    // What `kx4update-cli update` prints against a fresh simulated device of the same
    // kind (with the same faults), in the same language.
    static QStringList CommandLineLines(const kx4sim::DeviceConfig& config, Language language = Language::Japanese,
                                        const kx4sim::FaultSettings& faults = {}, int exitCode = 0)
    {
        // A second, fresh device, so the command line starts from the state the window's device
        // had before the window changed it.
        kx4sim::SimulatedDevice other(config);
        if (!other.start()) {
            ADD_FAILURE() << "the second simulated device cannot bind";
            return {};
        }
        // The same faults are set before the command line runs, so both programs meet the same
        // failure and their output can be compared.
        other.faults().set(faults);
        // Runs synchronously: this thread blocks in waitForFinished while the device answers from
        // its own thread.
        QProcess cli;
        cli.start(
            QStringLiteral(KX4_CLI_PATH),
            {QStringLiteral("update"), QStringLiteral("--host"), config.address.toString(), QStringLiteral("--port"),
             QString::number(other.tcpPort()), QStringLiteral("--udp-port"), QString::number(other.udpPort()),
             QStringLiteral("--res-wait"), QStringLiteral("20"), QStringLiteral("--lang"), LanguageCode(language)});
        // The device answers from its own thread while this one waits.
        if (!cli.waitForFinished(120000)) {
            // An empty list makes any later comparison with the window's log fail as well, on top
            // of this failure.
            ADD_FAILURE() << "kx4update-cli did not finish";
            return {};
        }
        // Splitting text that ends in a newline leaves an empty last element: "a\nb\n" gives "a",
        // "b", "". Removing it leaves just the printed lines, and output with no text at all
        // leaves an empty list.
        QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'));
        lines.removeLast();  // after the last line's newline
        // The exit code is checked after the output is read; on a mismatch the standard error is
        // attached to the message.
        EXPECT_EQ(cli.exitCode(), exitCode) << cli.readAllStandardError().toStdString();
        return lines;
    }

    void TearDown() override
    {
        // Destroying the window first means it closes while the device is still running.
        window.reset();
        // The next test starts in Japanese, without Qt's Japanese installed by this one.
        UseWindowLanguage(*qApp, Language::English);
        UseLanguage(*qApp, Language::Japanese);
    }

    // The fast timings stay in force for the fixture's lifetime, so every step of each test uses
    // them.
    ScopedTiming timing{FastTiming()};
    // Tests wait for an entry here as the sign that an update has ended.
    test::RecordingSound sound;
    // Answers with the loopback adapter; in the tests that assert it, its network makes the dialog
    // propose 127.0.0.2.
    LoopbackAdapters adapters;
    NoPanel panel;
    // Filled by a dialog handler with the four proposed octets; stays empty until the dialog has
    // been shown.
    QList<int> proposedOctets;
    std::unique_ptr<AdapterTable> deviceOptionAdapters;  // what --device lists; outlives the window
    std::unique_ptr<kx4sim::SimulatedDevice> device;     // outlives the window
    std::unique_ptr<MainWindow> window;
};

// In each language the window's log pane holds what the command line prints.
class WindowEndToEndInEachLanguage : public WindowEndToEnd, public ::testing::WithParamInterface<Language> {};

// The window's full log must match, line for line, what the command line prints for the same
// update in the same language.
TEST_P(WindowEndToEndInEachLanguage, FirstShowDetectionThenUpdateLogsWhatTheCommandLinePrints)
{
    const kx4sim::DeviceConfig config = test::SimulatedDeviceAt(38400);
    Start(config, true, {}, {}, GetParam());
    ASSERT_TRUE(WaitForTheCheck());
    // The proposal is read before the handler types the port, so it shows what the window chose
    // from the adapters on its own.
    EXPECT_EQ(proposedOctets, (QList<int>{127, 0, 0, 2})) << "the loopback adapter's network proposes the device";
    // A found reader must read 1 here; on failure the window's log is printed to show why.
    ASSERT_EQ(window->Session().Reader().ReaderFound, 1) << window->LogLines().join('\n').toStdString();

    // Clicking the write button is what starts the update.
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("TB_Write")), Qt::LeftButton);
    // Both a sound and an idle session are awaited: the sound alone might come before the session
    // has finished its last step.
    ASSERT_TRUE(test::WaitFor([&] { return !sound.played.isEmpty() && !window->Session().Busy(); }));
    // Exactly one sound: one Success and nothing else.
    EXPECT_EQ(sound.played, QList<ResultSound>{ResultSound::Success});
    EXPECT_TRUE(FlashEqualsImage());
    // The command line gets its own fresh device of the same config, so its output can match the
    // window's line for line.
    EXPECT_EQ(window->LogLines(), CommandLineLines(config, GetParam()));
    // The verdict must begin "OK  ROM ", with two spaces before ROM.
    EXPECT_TRUE(window->VerdictLine().startsWith(QStringLiteral("OK  ROM "))) << window->VerdictLine().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowEndToEndInEachLanguage,
                         ::testing::Values(Language::Japanese, Language::English),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             // The names become the suffixes of the test names, such as
                             // .../English.
                             return info.param == Language::English ? "English" : "Japanese";
                         });

// A refused erase in English: the step, the verdict and the advice read as the command
// line's English in the same failure, and the status bar names the step in English.
TEST_F(WindowEndToEnd, ARefusedEraseInEnglishGivesTheCommandLinesEnglishAdvice)
{
    // The fault is set only after the start-up check, so the search and link succeed first and
    // only the update meets it.
    const kx4sim::DeviceConfig config = test::SimulatedDeviceAt(38400);
    Start(config, true, {}, {}, Language::English);
    ASSERT_TRUE(WaitForTheCheck());
    ASSERT_EQ(window->Session().Reader().ReaderFound, 1);
    // Before any update the verdict line names the connected target with the device's real port.
    EXPECT_EQ(window->VerdictLine(), QStringLiteral("Target: 127.0.0.2:%1").arg(device->tcpPort()));
    kx4sim::FaultSettings faults;
    faults.refuseBootCommand[0x59] = 0x51;
    device->faults().set(faults);

    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("TB_Write")), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return !sound.played.isEmpty() && !window->Session().Busy(); }));
    EXPECT_EQ(sound.played, QList<ResultSound>{ResultSound::Failure});
    const QStringList lines = window->LogLines();
    // At least five lines: the failed step, the verdict, a blank line and two advice lines, as the
    // next test spells out in Japanese.
    ASSERT_GE(lines.size(), 5);
    // The failed step and the verdict as the command line says them; then the advice
    // of the window (the command line advises its own command instead), in English too.
    const QStringList cli = CommandLineLines(config, Language::English, faults, 1);
    // With five trailing lines, the step is the fifth line from the end; for 20 log lines that is
    // index 15.
    const qsizetype step = lines.size() - 5;
    // The command line prints other lines around the step, so its position is found by content; -1
    // means the step line is not there.
    const qsizetype cliStep = cli.indexOf(lines.at(step));
    ASSERT_GE(cliStep, 0) << lines.at(step).toStdString();
    // The step, the verdict and the blank line match; the advice after them differs on purpose.
    EXPECT_EQ(lines.mid(step, 3), cli.mid(cliStep, 3));
    // The last two lines are the window's own Erase advice.
    EXPECT_EQ(lines.mid(step + 3), WindowAdviceLines(UpdateFailure::Erase));
    EXPECT_TRUE(window->VerdictLine().startsWith(QStringLiteral("NG (Erase)  ROM ")))
        << window->VerdictLine().toStdString();
    // After a failed update the write button stays disabled.
    EXPECT_FALSE(window->findChild<QToolButton*>(QStringLiteral("TB_Write"))->isEnabled());
}

TEST_F(WindowEndToEnd, ADeviceServerInUseByAnotherPcIsAnErrorBoxWithoutPowerCycleAdvice)
{
    // Declared before Start so it connects inside the hook, before the window tries the same
    // device server.
    QTcpSocket other;  // another PC's tool holds the device server's link
    QString boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    // Any message box is answered: its text and icon are recorded, then it is accepted so the
    // modal returns and the test can go on.
    test::WhenModalShown([](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; },
                         [&](QWidget* shown) {
                             auto* box = qobject_cast<QMessageBox*>(shown);
                             boxText = box->text();
                             boxIcon = box->icon();
                             box->accept();
                         });
    // An ASSERT inside this hook only leaves the hook, not the test.
    Start(test::SimulatedDeviceAt(38400), true, {}, [&] {
        other.connectToHost(QStringLiteral("127.0.0.2"), device->tcpPort());
        ASSERT_TRUE(other.waitForConnected(5000));
        // Waiting until the device reports the client closes the race in which the window connects
        // before the other socket is registered.
        ASSERT_TRUE(test::WaitFor([&] { return device->snapshot().clientConnected; }));
    });
    ASSERT_TRUE(WaitForTheCheck());
    // The box may come after the check has gone idle, so its text is awaited on its own.
    ASSERT_TRUE(test::WaitFor([&] { return !boxText.isEmpty(); }));

    const QString text =
        QStringLiteral(
            "デバイスサーバー（127.0.0.2:%1）は、他のPCまたはツールが使用中です。R/Wには何も送っていませ"
            "ん。その作業が終わってから、もう一度実行してください。")
            .arg(device->tcpPort());
    EXPECT_EQ(boxText, text);
    EXPECT_EQ(boxIcon, QMessageBox::Critical);
    // The busy device server must not count as a found reader.
    EXPECT_EQ(window->Session().Reader().ReaderFound, 0);
    EXPECT_TRUE(window->LogLines().contains(text));
    // No line of the log names the power, which the power-cycle advice does.
    EXPECT_FALSE(window->LogLines().join('\n').contains(QStringLiteral("電源")));
    // No UDP write reached the device.
    EXPECT_EQ(device->snapshot().counters.udpWrites, 0);
    // The other client's link is left as it was.
    EXPECT_EQ(other.state(), QAbstractSocket::ConnectedState);
}

TEST_F(WindowEndToEnd, ARefusedEraseEndsNgWithItsAdviceAndF9StillStartsTheUpdate)
{
    Start(test::SimulatedDeviceAt(38400));
    ASSERT_TRUE(WaitForTheCheck());
    ASSERT_EQ(window->Session().Reader().ReaderFound, 1);
    kx4sim::FaultSettings faults;
    // The same refusal as the English test, set after the check.
    faults.refuseBootCommand[0x59] = 0x51;
    device->faults().set(faults);

    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("TB_Write")), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return !sound.played.isEmpty() && !window->Session().Busy(); }));
    const QStringList lines = window->LogLines();
    ASSERT_GE(lines.size(), 5);
    // The last five lines: the failed step, the failure, a blank line and the two-line power-cycle
    // advice.
    EXPECT_EQ(lines.mid(lines.size() - 5),
              (QStringList{QStringLiteral("イレース   : NG"), QStringLiteral("アップデートに失敗しました。"), QString(),
                           QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。"),
                           QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。")}));
    // After the failure the write button and the MnFarm menu are disabled, yet F9 below still
    // starts an update.
    EXPECT_FALSE(window->findChild<QToolButton*>(QStringLiteral("TB_Write"))->isEnabled());
    EXPECT_FALSE(window->findChild<QMenu*>(QStringLiteral("MnFarm"))->isEnabled());

    // Key events go to the active window, so activation is awaited before F9 is sent.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F9);
    // The second update ends with a second sound; it meets the same refusal.
    ASSERT_TRUE(test::WaitFor([&] { return sound.played.size() == 2 && !window->Session().Busy(); }));
    // The failure line now appears twice: once per attempt.
    EXPECT_EQ(window->LogLines().count(QStringLiteral("アップデートに失敗しました。")), 2);
}

TEST_F(WindowEndToEnd, TheHiddenSettingsMenuWritesABackupBackIntoTheReader)
{
    QTemporaryDir backups;
    Start(test::SimulatedDeviceAt(38400), true, backups.path());
    ASSERT_TRUE(WaitForTheCheck());
    ASSERT_EQ(window->Session().Reader().ReaderFound, 1);

    // A backup of the R/W's settings as they are, but for the first word of each block.
    const kx4sim::Snapshot before = device->snapshot();
    // The backup carries this device's own address, port and ROM version, so it is taken as this
    // device server's.
    SettingsBackup backup;
    backup.serverAddress = QStringLiteral("127.0.0.2");
    backup.serverPort = device->tcpPort();
    backup.romVersion = before.romVersion;
    backup.saved = QDateTime::currentDateTime();
    // The first kBlockBytes of each snapshot block are copied, so both snapshot blocks must be at
    // least that long.
    std::copy_n(before.eepromFactory.constData(), SettingsBackup::kBlockBytes, backup.factoryBlock.begin());
    std::copy_n(before.eepromWork.constData(), SettingsBackup::kBlockBytes, backup.allBlock.begin());
    // Only the first word of each block differs from the device, so a successful restore shows in
    // exactly those two bytes.
    backup.factoryBlock[0] = 0x12;
    backup.factoryBlock[1] = 0x34;
    backup.allBlock[0] = 0x56;
    backup.allBlock[1] = 0x78;
    // The file goes into the backup folder; its path is returned so the dialog handler can type
    // its name.
    const BackupFileResult written = WriteSettingsBackup(backups.path(), backup);
    ASSERT_TRUE(written.ok) << written.error.toStdString();

    // The operator picks the file in the dialog, which opens on the backup folder.
    QString openedOn;
    // The file dialog is answered by typing the file name and pressing Return, the same as picking
    // the file.
    test::WhenModalShown([](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; },
                         [&](QWidget* modal) {
                             openedOn = qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
                             auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                             QTest::keyClicks(name, QFileInfo(written.path).fileName());
                             QTest::keyClick(name, Qt::Key_Return);
                         });
    // Triggering the action runs the file dialog and the restore; afterwards the session must go
    // idle.
    window->findChild<QAction*>(QStringLiteral("MnRestoreSettings"))->trigger();
    ASSERT_TRUE(test::WaitFor([&] { return !window->Session().Busy(); }));

    // The dialog must open on the backup folder, compared as absolute paths.
    EXPECT_EQ(openedOn, QDir(backups.path()).absolutePath());
    EXPECT_EQ(window->LogLines().last(), QStringLiteral("SETTINGS RESTORE : OK"));
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.eepromFactory.left(2), QByteArray("\x12\x34"));
    EXPECT_EQ(after.eepromWork.left(2), QByteArray("\x56\x78"));
    // Bytes 2 to 49, words 1 to 24 of the working block, must be what they were before.
    EXPECT_EQ(after.eepromWork.mid(2, 48), before.eepromWork.mid(2, 48));
}

// The operator ticks "keep the old firmware" in the environment settings (program
// page) and updates: the R/W's old firmware is in the backups folder, named by the
// log, and loads back as it was.
TEST_F(WindowEndToEnd, TheKeepOldFirmwareCheckBoxKeepsTheOldFirmwareBeforeTheErase)
{
    QTemporaryDir backups;
    Start(test::SimulatedDeviceAt(38400), true, backups.path());
    ASSERT_TRUE(WaitForTheCheck());
    ASSERT_EQ(window->Session().Reader().ReaderFound, 1);
    // The flash as it was before the update, to compare with the kept copy afterwards.
    const QByteArray oldFlash = device->snapshot().flash;

    // Page 1 is the program page; the checkbox must be there, visible and unticked before the
    // click ticks it. An ASSERT here only leaves this handler.
    test::WhenModalShown(QStringLiteral("TConfigDlg"), [](QWidget* dialog) {
        dialog->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
        auto* keep = dialog->findChild<QCheckBox*>(QStringLiteral("CBKeepOldFirmware"));
        ASSERT_NE(keep, nullptr);
        ASSERT_TRUE(keep->isVisible());
        EXPECT_FALSE(keep->isChecked()) << "off until the operator ticks it";
        QTest::mouseClick(keep, Qt::LeftButton);
        test::ClickButton(dialog, QStringLiteral("OK"));
    });
    // The dialog is modal, so the setting is read only after trigger returns, and it must be
    // stored as 1.
    window->findChild<QAction*>(QStringLiteral("MnSetConfig"))->trigger();
    ASSERT_EQ(window->Session().Settings().run.fKeepOldFirmware, 1);

    // What the progress dialog and the step title show while the gauge moves.
    QStringList shown;
    // Each move of the gauge records the step title and the progress dialog's label as
    // "title|label", once per distinct pair, and only while that dialog is visible and the value
    // is above 0. The window is the connection's context, so the slot goes when the window does.
    QObject::connect(window->findChild<QProgressBar*>(QStringLiteral("CGauge1")), &QProgressBar::valueChanged,
                     window.get(), [&](int value) {
                         const QString title = window->findChild<QLabel*>(QStringLiteral("STTitle"))->text();
                         for (QWidget* top : QApplication::topLevelWidgets()) {
                             if (top->objectName() == QStringLiteral("TConfirm1Dlg") && top->isVisible() && value > 0) {
                                 const QString line = title + QLatin1Char('|') +
                                                      top->findChild<QLabel*>(QStringLiteral("Label1"))->text();
                                 if (!shown.contains(line)) {
                                     shown << line;
                                 }
                             }
                         }
                     });
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("TB_Write")), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return !sound.played.isEmpty() && !window->Session().Busy(); }));
    EXPECT_EQ(sound.played, QList<ResultSound>{ResultSound::Success}) << window->LogLines().join('\n').toStdString();
    ASSERT_FALSE(shown.isEmpty());
    // The first pair recorded must be the read step.
    EXPECT_EQ(shown.first(), QStringLiteral("リード|リード中...")) << "the read shown like the other steps, first";
    EXPECT_TRUE(shown.contains(QStringLiteral("ライト|ライト中..."))) << shown.join(", ").toStdString();
    EXPECT_TRUE(FlashEqualsImage());

    // The copy is named after the device server's address; exactly one must exist after one
    // update.
    const QStringList copies =
        QDir(backups.path()).entryList({QStringLiteral("KX4-firmware_127.0.0.2_*.mot")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = QDir(backups.path()).filePath(copies.first());
    // The log names the copy by its full path, and the session's last update records the same
    // path.
    EXPECT_TRUE(window->LogLines().contains(QStringLiteral("元のファームウェア: ") + copy));
    EXPECT_EQ(window->Session().LastUpdate().firmwareCopyPath, copy);

    // The file loads as the old flash, byte for byte.
    FirmwareImage image;
    // The image is set to the RX231 target with the default ROM size and cleared before loading,
    // so only the file's bytes are in it.
    image.SelectTargetDevice(kCpuRX231, kDefaultRomSizeIndex);
    image.ClearImage();
    FirmwareFileLoader loader(image, {}, {});
    // The test takes a result of 1 as a load that succeeded.
    ASSERT_EQ(loader.LoadFirmwareFile(copy).result, 1);
    const auto bytes = image.Bytes();
    // Same size first, so std::equal does not read past the end of the old flash.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(oldFlash.size()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const std::uint8_t*>(oldFlash.constData())));
}

// `kx4update --device 127.0.0.2:PORT`: the dialog proposes the simulated device with
// its port, so Return alone (on whatever has the focus) finds the R/W.
TEST_F(WindowEndToEnd, DeviceOptionWithAPortFindsTheReaderWithReturnAlone)
{
    // No Start here: the options come from parsing the --device text, as the program does, instead
    // of from the fixture.
    device = std::make_unique<kx4sim::SimulatedDevice>(test::SimulatedDeviceAt(38400));
    ASSERT_TRUE(device->start());
    QString error;
    // The option carries the device's real port after the colon; on a parse failure the error text
    // is printed.
    const auto option = ParseDeviceOption(QStringLiteral("127.0.0.2:%1").arg(device->tcpPort()), error);
    ASSERT_TRUE(option.has_value()) << error.toStdString();
    MainWindowOptions options;
    options.settings.network.udpPort = device->udpPort();
    options.settings.run.ResWaitTime = 20;
    options.sound = &sound;
    options.panelOpener = &panel;
    // Fills the options from the option; the adapter table it builds is kept in
    // deviceOptionAdapters, which outlives the window.
    ApplyDeviceOption(*option, options, deviceOptionAdapters);  // as the program entry does
    int portShown = 0;
    // Records the proposal and the port shown, then presses Return on whatever has focus, or on
    // the dialog itself if nothing does.
    test::WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [&](QWidget* dialog) {
        for (const char* name : {"Ed_CIP1", "Ed_CIP2", "Ed_CIP3", "Ed_CIP4"}) {
            proposedOctets.append(dialog->findChild<QSpinBox*>(QString::fromLatin1(name))->value());
        }
        portShown = dialog->findChild<QSpinBox*>(QStringLiteral("Ed_CPortNum"))->value();
        QWidget* focus = dialog->focusWidget() != nullptr ? dialog->focusWidget() : dialog;
        QTest::keyClick(focus, Qt::Key_Return);
    });
    window = std::make_unique<MainWindow>(options);
    window->show();
    ASSERT_TRUE(WaitForTheCheck());

    // The port shown must be the one from the option, and it must also be the port the reader
    // links to.
    EXPECT_EQ(portShown, device->tcpPort()) << "not the presets' 10777";
    EXPECT_EQ(proposedOctets, (QList<int>{127, 0, 0, 2}));
    EXPECT_EQ(window->Session().Reader().LinkTarget.ClientPort, device->tcpPort());
    EXPECT_EQ(window->Session().Reader().ReaderFound, 1) << window->LogLines().join('\n').toStdString();
}

// Byte offsets of the 124 that take the running firmware's defaults in a restore.
bool TakesFreshDefault(int offset)
{
    // Two bytes per word: offset 50 and 51 are both word 25, which is true; offset 48 is word 24,
    // which is false. Of the 62 words in 124 bytes, 25 are excluded (words 25, 31 and 39, and 40
    // to 61); the other 37 are compared.
    const int word = offset / 2;
    return word == 25 || word == 31 || word == 39 || word >= 40;
}

// The R/W refuses the first EEPROM write of the settings write-back: after the NG
// verdict a question names the kept backup; yes writes it back at once.
class WindowWriteBackOffer : public WindowEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowWriteBackOffer, ARefusedEepromWriteOffersTheBackup)
{
    // Parameter true answers yes to the question and false answers no.
    const bool answerYes = GetParam();
    QTemporaryDir backups;
    Start(test::SimulatedDeviceAt(38400), true, backups.path());
    ASSERT_TRUE(WaitForTheCheck());
    ASSERT_EQ(window->Session().Reader().ReaderFound, 1);
    const kx4sim::Snapshot before = device->snapshot();
    kx4sim::FaultSettings faults;
    faults.refuseEepromWrite = 2;  // block 0 of the write-back
    device->faults().set(faults);

    QString question;
    // Starts true so that only the handler's own observation can clear it.
    bool writingWhenAsked = true;
    // The question is found by object name and answered with the button whose text, accelerator
    // marker included, matches the answer.
    test::WhenModalShown(QStringLiteral("SettingsWriteBackBox"), [&](QWidget* box) {
        question = qobject_cast<QMessageBox*>(box)->text();
        writingWhenAsked = window->Writing() || window->Session().Busy();
        test::ClickButton(box, answerYes ? QStringLiteral("はい(&Y)") : QStringLiteral("いいえ(&N)"));
    });
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("TB_Write")), Qt::LeftButton);
    // The question comes after the verdict, so both the question and an idle session are awaited.
    ASSERT_TRUE(test::WaitFor([&] { return !question.isEmpty() && !window->Session().Busy(); }));

    // Exactly one Failure sound, whichever answer is given.
    EXPECT_EQ(sound.played, QList<ResultSound>{ResultSound::Failure});
    EXPECT_FALSE(writingWhenAsked) << "asked after the verdict";
    // The settings backup taken for the update; exactly one file, whose path the question and the
    // log must name.
    const QStringList files = QDir(backups.path()).entryList({QStringLiteral("KX4-settings_*.txt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString backup = QDir(backups.path()).filePath(files.first());
    EXPECT_TRUE(question.contains(backup)) << question.toStdString();
    const QStringList lines = window->LogLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("FLASH DATA : NG")));
    EXPECT_TRUE(lines.contains(QStringLiteral("R/Wの設定のバックアップ: ") + backup));
    // The printed command carries the device's TCP port, the backup path and the UDP port, in that
    // order of arguments.
    EXPECT_TRUE(lines.contains(QStringLiteral("書き戻すには: ウィンドウのメニュー［ファイル］→［設定の書き戻し...］、"
                                              "またはコマンドライン: kx4update-cli settings-restore --host "
                                              "127.0.0.2 --port %1 --from %2 --udp-port %3")
                                   .arg(device->tcpPort())
                                   .arg(backup)
                                   .arg(device->udpPort())))
        << lines.join('\n').toStdString();

    const kx4sim::Snapshot after = device->snapshot();
    // On no, the device is left unkept and the last log line points to the menu write-back.
    if (!answerYes) {
        EXPECT_FALSE(after.eepromSettingsKept) << "left on the new firmware's defaults";
        // The advice names the write-back only: a retried update is not what brings the settings back.
        EXPECT_EQ(lines.last(),
                  QStringLiteral("R/Wの設定は書き戻されていません。"
                                 "メニュー［ファイル］→［設定の書き戻し...］でバックアップを書き戻してください。"));
        return;
    }
    // On yes, the restore is reported as the last log line.
    EXPECT_EQ(lines.last(), QStringLiteral("SETTINGS RESTORE : OK"));
    // Word by word: every saved word is back, the new firmware's defaults stay.
    for (int offset = 0; offset < 124; offset += 2) {
        if (!TakesFreshDefault(offset)) {
            EXPECT_EQ(after.eepromWork.mid(offset, 2), before.eepromWork.mid(offset, 2))
                << "working word " << offset / 2;
            EXPECT_EQ(after.eepromFactory.mid(offset, 2), before.eepromFactory.mid(offset, 2))
                << "factory word " << offset / 2;
        }
    }
    EXPECT_TRUE(after.eepromSettingsKept);
}

INSTANTIATE_TEST_SUITE_P(Answers, WindowWriteBackOffer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Test names end in Yes or No.
                             return std::string(info.param ? "Yes" : "No");
                         });

// English chosen in the options after the start: the write-back question after a
// refused EEPROM write is English, and the command printed for the write-back runs in
// English too (--lang en), as the settings now say.
TEST_F(WindowEndToEnd, AfterSwitchingToEnglishTheWriteBackQuestionAndItsCommandAreEnglish)
{
    QTemporaryDir backups;
    Start(test::SimulatedDeviceAt(38400), true, backups.path());
    ASSERT_TRUE(WaitForTheCheck());
    ASSERT_EQ(window->Session().Reader().ReaderFound, 1);
    // Down in the language box moves to the next entry; the assertion below checks that it is
    // English.
    test::WhenModalShown(QStringLiteral("TOptionsDlg"), [](QWidget* dialog) {
        auto* box = dialog->findChild<QComboBox*>(QStringLiteral("CB_Language"));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
    });
    window->findChild<QAction*>(QStringLiteral("MnOptions"))->trigger();
    // The options dialog is modal, so the setting is final when trigger returns.
    ASSERT_EQ(window->Session().Settings().language, Language::English);
    kx4sim::FaultSettings faults;
    // The same refusal as in the test above, set after the language change.
    faults.refuseEepromWrite = 2;  // block 0 of the write-back
    device->faults().set(faults);

    QString caption;
    QString question;
    // The window's buttons are now English, so no is clicked by its English text.
    test::WhenModalShown(QStringLiteral("SettingsWriteBackBox"), [&](QWidget* box) {
        caption = box->windowTitle();
        question = qobject_cast<QMessageBox*>(box)->text();
        test::ClickButton(box, QStringLiteral("&No"));
    });
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("TB_Write")), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return !question.isEmpty() && !window->Session().Busy(); }));

    const QStringList files = QDir(backups.path()).entryList({QStringLiteral("KX4-settings_*.txt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString backup = QDir(backups.path()).filePath(files.first());
    EXPECT_EQ(caption, QStringLiteral("Restore settings"));
    EXPECT_EQ(question, QStringLiteral("The R/W's settings could not be written back.\n\n"
                                       "Backup of the settings before the update:\n%1\n\n"
                                       "Write this backup into the R/W now?")
                            .arg(backup));
    // The command must end with --lang en, following the language now chosen.
    const QString command = QStringLiteral(
                                "kx4update-cli settings-restore --host 127.0.0.2 --port %1 --from %2 --udp-port %3 "
                                "--lang en")
                                .arg(device->tcpPort())
                                .arg(backup)
                                .arg(device->udpPort());
    const QStringList lines = window->LogLines();
    // The command is looked for inside a line, since the line may carry text before it.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(command); }))
        << lines.join('\n').toStdString();
    // No was answered, so the settings stay unkept.
    EXPECT_FALSE(device->snapshot().eepromSettingsKept) << "no answers yes";
}

// "設定の書き戻し..." with a backup taken through another device server: a question
// names both device servers, its default is いいえ, and only はい writes, word for word.
enum class OtherDeviceAnswer { Yes, No, Return, Escape };

class WindowOtherDeviceBackup : public WindowEndToEnd, public ::testing::WithParamInterface<OtherDeviceAnswer> {};

TEST_P(WindowOtherDeviceBackup, OnlyAYesWritesAnotherDeviceServersBackup)
{
    // Yes and No click buttons, Return presses the default button, and Escape closes the box.
    const OtherDeviceAnswer answer = GetParam();
    QTemporaryDir backups;
    Start(test::SimulatedDeviceAt(38400), true, backups.path());
    ASSERT_TRUE(WaitForTheCheck());
    ASSERT_EQ(window->Session().Reader().ReaderFound, 1);

    // Another R/W's settings: every word differs from this R/W's.
    const kx4sim::Snapshot before = device->snapshot();
    // Address and port differ from the connected device server, which is what makes the window
    // ask.
    SettingsBackup backup;
    backup.serverAddress = QStringLiteral("127.0.7.3");
    backup.serverPort = 48003;
    backup.romVersion = before.romVersion;
    backup.saved = QDateTime::currentDateTime();
    // XOR with a nonzero mask changes every byte, so each word the restore writes can be told from
    // the device's own.
    for (int i = 0; i < SettingsBackup::kBlockBytes; ++i) {
        const auto at = static_cast<std::size_t>(i);
        backup.factoryBlock[at] = static_cast<std::uint8_t>(before.eepromFactory.at(i) ^ 0x5A);
        backup.allBlock[at] = static_cast<std::uint8_t>(before.eepromWork.at(i) ^ 0xA5);
    }
    const BackupFileResult written = WriteSettingsBackup(backups.path(), backup);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    // The log before the restore, so a refused restore can be shown to add nothing.
    const QStringList linesBefore = window->LogLines();

    test::WhenModalShown([](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; },
                         [&](QWidget* modal) {
                             auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                             QTest::keyClicks(name, QFileInfo(written.path).fileName());
                             QTest::keyClick(name, Qt::Key_Return);
                         });
    QString question;
    QString caption;
    QString defaultButton;
    bool writingWhenAsked = true;
    test::WhenModalShown(QStringLiteral("OtherDeviceBackupBox"), [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        question = box->text();
        caption = box->windowTitle();
        // An empty string stands for a box with no default button, which then fails the comparison
        // below.
        defaultButton = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
        // Records whether anything was being written while the question was open.
        writingWhenAsked = window->Writing() || window->Session().Busy();
        switch (answer) {
            case OtherDeviceAnswer::Yes:
                test::ClickButton(box, QStringLiteral("はい(&Y)"));
                break;
            case OtherDeviceAnswer::No:
                test::ClickButton(box, QStringLiteral("いいえ(&N)"));
                break;
            case OtherDeviceAnswer::Return:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case OtherDeviceAnswer::Escape:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
        }
    });
    // Triggering runs the file dialog, then the question; both handlers answer them.
    window->findChild<QAction*>(QStringLiteral("MnRestoreSettings"))->trigger();
    ASSERT_TRUE(test::WaitFor([&] { return !question.isEmpty() && !window->Session().Busy(); }));

    EXPECT_EQ(caption, QStringLiteral("設定の書き戻し"));
    EXPECT_EQ(question, QStringLiteral("別のデバイスサーバーのR/Wの設定です。\n\n"
                                       "バックアップ:\n%1\n\n"
                                       "バックアップを取ったデバイスサーバー: 127.0.7.3:48003\n"
                                       "接続中のデバイスサーバー: 127.0.0.2:%2\n\n"
                                       "このバックアップを接続中のR/Wに書き戻しますか？")
                            .arg(written.path)
                            .arg(device->tcpPort()));
    // The default is no, so Return in the box does not write.
    EXPECT_EQ(defaultButton, QStringLiteral("いいえ(&N)"));
    EXPECT_FALSE(writingWhenAsked) << "asked before anything was sent";
    EXPECT_FALSE(window->Writing());
    const kx4sim::Snapshot after = device->snapshot();
    // Every answer but yes leaves the counters, both blocks and the log unchanged.
    if (answer != OtherDeviceAnswer::Yes) {
        EXPECT_EQ(after.counters.eepromWrites, before.counters.eepromWrites);
        EXPECT_EQ(after.counters.eepromInits, before.counters.eepromInits);
        EXPECT_EQ(after.eepromWork, before.eepromWork);
        EXPECT_EQ(after.eepromFactory, before.eepromFactory);
        EXPECT_EQ(window->LogLines(), linesBefore) << "nothing to report: nothing was done";
        return;
    }
    EXPECT_EQ(window->LogLines().last(), QStringLiteral("SETTINGS RESTORE : OK"));
    // At least one more EEPROM write was made for yes.
    EXPECT_GT(after.counters.eepromWrites, before.counters.eepromWrites);
    // Word by word: every word the write-back carries is the backup's.
    for (int offset = 0; offset < SettingsBackup::kBlockBytes; offset += 2) {
        if (TakesFreshDefault(offset)) {
            continue;
        }
        const auto at = static_cast<std::size_t>(offset);
        EXPECT_EQ(after.eepromWork.mid(offset, 2), QByteArray(reinterpret_cast<const char*>(&backup.allBlock[at]), 2))
            << "working word " << offset / 2;
        EXPECT_EQ(after.eepromFactory.mid(offset, 2),
                  QByteArray(reinterpret_cast<const char*>(&backup.factoryBlock[at]), 2))
            << "factory word " << offset / 2;
    }
}

std::string AnswerName(const ::testing::TestParamInfo<OtherDeviceAnswer>& info)
{
    // Covers all four answers; "Unknown" is returned only for a value outside them.
    switch (info.param) {
        case OtherDeviceAnswer::Yes:
            return "Yes";
        case OtherDeviceAnswer::No:
            return "No";
        case OtherDeviceAnswer::Return:
            return "Return";
        case OtherDeviceAnswer::Escape:
            return "Escape";
    }
    return "Unknown";
}

// All four answers, named by AnswerName.
INSTANTIATE_TEST_SUITE_P(Answers, WindowOtherDeviceBackup,
                         ::testing::Values(OtherDeviceAnswer::Yes, OtherDeviceAnswer::No, OtherDeviceAnswer::Return,
                                           OtherDeviceAnswer::Escape),
                         AnswerName);

TEST_F(WindowEndToEnd, CancellingTheNetworkDialogEndsTheProgramWithExitCodeZero)
{
    // false makes the dialog handler press Cancel.
    Start(test::SimulatedDeviceAt(38400), false);
    // The program's event loop: it ends when the main window has closed.
    QTimer::singleShot(std::chrono::seconds(60), qApp, [] { QCoreApplication::exit(1); });
    // Only the window closing after the cancel lets exec return 0.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
    // No UDP query and no TCP connect reached the device, and the log is empty.
    EXPECT_EQ(device->snapshot().counters.udpQueries, 0) << "no search after the cancel";
    EXPECT_EQ(device->snapshot().counters.tcpConnects, 0);
    EXPECT_TRUE(window->LogLines().isEmpty());
    // Released here; the reset in TearDown then finds nothing to destroy.
    window.reset();
}

// "検索..." in the network dialog: the loopback adapter's broadcast address reaches the
// eight device servers on 127.0.0.80-87 (one configuration port of their own), the list
// shows them sorted with their IDs, firmware versions and MACs, and choosing one fills
// the address the start-up check then connects to.
TEST_F(WindowEndToEnd, TheSearchListsTheDeviceServersAndFillsTheChosenAddress)
{
    // Eight device servers, started out of order so the list must sort them itself.
    std::vector<std::unique_ptr<kx4sim::SimulatedDevice>> site;
    quint16 udpPort = 0;
    for (const int host : {84, 80, 87, 81, 86, 82, 85, 83}) {
        kx4sim::DeviceConfig config = test::SimulatedDeviceAt(38400);
        config.address = QHostAddress(QStringLiteral("127.0.0.%1").arg(host));
        // The first device starts with 0; each later one is given the UDP port the one before
        // reports, so all eight share one configuration port.
        config.udpPort = udpPort;
        // Even hosts are X5 and odd ones X6; the minor version is the last digit, so 85 is X6 with
        // minor 5.
        config.deviceId = host % 2 == 0 ? "X5" : "X6";
        config.firmwareMinor = host % 10;
        site.push_back(std::make_unique<kx4sim::SimulatedDevice>(config));
        ASSERT_TRUE(site.back()->start());
        udpPort = site.back()->udpPort();
    }
    // Finds a device by its host number; it dereferences the search result, so the host must be
    // one of 80 to 87.
    const auto deviceAt = [&site](int host) -> kx4sim::SimulatedDevice& {
        return **std::find_if(site.begin(), site.end(), [host](const auto& d) {
            return d->config().address == QHostAddress(QStringLiteral("127.0.0.%1").arg(host));
        });
    };

    MainWindowOptions options;
    // The shared configuration port of the eight; local port 0.
    options.settings.network.udpPort = udpPort;
    options.settings.network.udpLocalPort = 0;
    options.settings.run.ResWaitTime = 20;
    options.sound = &sound;
    options.adapters = &adapters;  // the loopback adapter alone: 127.255.255.255
    options.panelOpener = &panel;
    QStringList listed;
    QString status;
    QList<int> filled;
    // The list handler is registered inside the dialog handler, before the search button is
    // clicked. It only matches once the list has stopped searching, so the rows are complete when
    // it reads them.
    test::WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [&](QWidget* dialog) {
        test::WhenModalShown(
            [](QWidget* modal) {
                auto* list = qobject_cast<DeviceServerListDialog*>(modal);
                return list != nullptr && !list->Searching();
            },
            [&](QWidget* list) {
                // Each row is recorded as its cells joined by spaces.
                auto* grid = list->findChild<QTableWidget*>(QStringLiteral("SGServers"));
                for (int row = 0; row < grid->rowCount(); ++row) {
                    QStringList cells;
                    for (int column = 0; column < grid->columnCount(); ++column) {
                        cells << grid->item(row, column)->text();
                    }
                    listed << cells.join(QLatin1Char(' '));
                }
                status = list->findChild<QLabel*>(QStringLiteral("STStatus"))->text();
                // The operator clicks the line of 127.0.0.85, then 選択.
                const QRect line = grid->visualItemRect(grid->item(5, 0));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, line.center());
                test::ClickButton(list, QStringLiteral("選択"));
            });
        // The click returns only after the list has been answered, so the octets read next are the
        // ones the choice filled.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BtSearch")), Qt::LeftButton);
        for (const char* name : {"Ed_CIP1", "Ed_CIP2", "Ed_CIP3", "Ed_CIP4"}) {
            filled.append(dialog->findChild<QSpinBox*>(QString::fromLatin1(name))->value());
        }
        auto* portBox = dialog->findChild<QSpinBox*>(QStringLiteral("Ed_CPortNum"));
        // The list fills the address only; the port of 85's TCP server is set by hand before
        // connecting.
        portBox->setValue(deviceAt(85).tcpPort());
        test::ClickButton(dialog, QStringLiteral("接続"));
    });
    window = std::make_unique<MainWindow>(options);
    window->show();
    ASSERT_TRUE(test::WaitFor([&] { return !filled.isEmpty() && !window->Session().Busy(); }));

    QStringList expected;
    for (int host = 80; host <= 87; ++host) {
        expected << QStringLiteral("127.0.0.%1 %2 6.%3 00-20-4A-00-00-%4")
                        .arg(host)
                        .arg(host % 2 == 0 ? "X5" : "X6")
                        .arg(host % 10)
                        .arg(host, 2, 16, QLatin1Char('0'))
                        .toUpper();
    }
    EXPECT_EQ(listed, expected);
    // The status line names all eight servers found.
    EXPECT_EQ(status, DeviceServerListDialog::FoundText(8));
    EXPECT_EQ(filled, (QList<int>{127, 0, 0, 85}));
    EXPECT_EQ(window->Session().Reader().ReaderFound, 1) << window->LogLines().join('\n').toStdString();
    EXPECT_EQ(window->Session().Reader().LinkTarget.IPAddress, QStringLiteral("127.0.0.85"));
    for (const auto& device : site) {
        SCOPED_TRACE(device->config().address.toString().toStdString());
        const kx4sim::Counters counters = device->counters();
        EXPECT_EQ(counters.udpInfoQueries, 1) << "one broadcast query";
        const bool chosen = device.get() == &deviceAt(85);
        EXPECT_EQ(counters.tcpConnects > 0, chosen) << "only the chosen one is connected to";
        EXPECT_EQ(counters.udpWrites > 0, chosen);
    }
}

// Cancelling the list while it searches stops the search at once and leaves the
// address as it was; the dialog is still there to confirm.
TEST_F(WindowEndToEnd, CancellingTheSearchLeavesTheAddressAsItWas)
{
    // No device is started; the search can only end by being cancelled.
    MainWindowOptions options;
    options.settings.network.udpPort = 1;  // nobody answers there
    options.settings.network.udpLocalPort = 0;
    options.sound = &sound;
    options.adapters = &adapters;
    options.panelOpener = &panel;
    // The address the dialog starts from, which the cancel must leave as it is.
    options.linkTarget.IPAddress = QStringLiteral("127.0.0.9");
    QList<int> before;
    QList<int> after;
    QElapsedTimer sinceCancel;
    qint64 cancelMs = -1;
    test::WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [&](QWidget* dialog) {
        // Reads the four octets currently shown in the dialog.
        const auto octets = [dialog] {
            QList<int> values;
            for (const char* name : {"Ed_CIP1", "Ed_CIP2", "Ed_CIP3", "Ed_CIP4"}) {
                values.append(dialog->findChild<QSpinBox*>(QString::fromLatin1(name))->value());
            }
            return values;
        };
        before = octets();
        // This handler matches the list only while it is still searching; it starts the timer,
        // then asks for the cancel.
        test::WhenModalShown(
            [](QWidget* modal) {
                auto* list = qobject_cast<DeviceServerListDialog*>(modal);
                return list != nullptr && list->Searching();
            },
            [&](QWidget* list) {
                // The list closes once the search has returned: the click only asks for it.
                sinceCancel.start();
                test::ClickButton(list, QStringLiteral("キャンセル"));
            });
        // The click returns after the list has closed; a cancelMs of -1 means the list handler
        // never ran.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BtSearch")), Qt::LeftButton);
        cancelMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        after = octets();
        // The network dialog is then cancelled as well.
        test::ClickButton(dialog, QStringLiteral("キャンセル"));
    });
    window = std::make_unique<MainWindow>(options);
    window->show();
    ASSERT_TRUE(test::WaitFor([&] { return !after.isEmpty(); }));
    EXPECT_EQ(before, (QList<int>{127, 0, 0, 9}));
    EXPECT_EQ(after, before);
    ASSERT_GE(cancelMs, 0) << "the search was cancelled while it ran";
    // The delay is only printed; no limit is asserted on it.
    std::cout << "[ search cancelled: the list closed " << cancelMs << " ms after キャンセル ]\n";
}

}  // namespace
}  // namespace kx4
