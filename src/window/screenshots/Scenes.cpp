#include "Scenes.h"

#include "AboutBox.h"
#include "AppSettings.h"
#include "BusyDialog.h"
#include "DeviceServerListDialog.h"
#include "EmbeddedResources.h"
#include "MainWindow.h"
#include "NetworkPanelOpener.h"
#include "NetworkSettingsDialog.h"
#include "OptionsDialog.h"
#include "ProgressDialog.h"
#include "RewriteSettingsDialog.h"
#include "SettingsDialog.h"
#include "SiteDialog.h"
#include "SiteRows.h"
#include "ToolSession.h"
#include "UpdateAdvice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace kx4::screenshots {
namespace {

// The sample texts a scene shows are the program's own: its update's log lines, step
// names and verdicts, in the language the run was started in.
QString Text(const char* japanese)
{
    return QCoreApplication::translate("kx4::Scenes", japanese);
}

// "書込設定   : OK": a step's label, padded to the log's column, and its result.
QString StepLine(const char* paddedLabel, bool ok)
{
    return Text(paddedLabel) + (ok ? QStringLiteral(": OK") : QStringLiteral(": NG"));
}

// The update's step labels as its log pane shows them (11 columns wide).
const char* const kSetupLabel = QT_TRANSLATE_NOOP("kx4::Scenes", "書込設定   ");
const char* const kIdCheckLabel = QT_TRANSLATE_NOOP("kx4::Scenes", "ID照合     ");
const char* const kEraseLabel = QT_TRANSLATE_NOOP("kx4::Scenes", "イレース   ");
const char* const kWriteLabel = QT_TRANSLATE_NOOP("kx4::Scenes", "ライト     ");
const char* const kVerifyLabel = QT_TRANSLATE_NOOP("kx4::Scenes", "ベリファイ ");
const char* const kDoNotSwitchOff = QT_TRANSLATE_NOOP("kx4::Scenes", "書き込み中は、電源を切らないでください");
const char* const kWriting = QT_TRANSLATE_NOOP("kx4::Scenes", "ライト中...");
const char* const kWriteTitle = QT_TRANSLATE_NOOP("kx4::Scenes", "ライト");
const char* const kFinished = QT_TRANSLATE_NOOP("kx4::Scenes", "アップデートが正常に終了しました");
const char* const kFailed = QT_TRANSLATE_NOOP("kx4::Scenes", "アップデートに失敗しました");
const char* const kFinishedLog = QT_TRANSLATE_NOOP("kx4::Scenes", "アップデートが正常に終了しました。");
const char* const kFailedLog = QT_TRANSLATE_NOOP("kx4::Scenes", "アップデートに失敗しました。");

std::unique_ptr<QWidget> SettingsPage(int page)
{
    auto dialog = std::make_unique<SettingsDialog>();
    dialog->Fill(AppSettings{});
    dialog->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(page);
    return dialog;
}

std::unique_ptr<QWidget> DetectionBusyNotice()
{
    auto dialog = std::make_unique<BusyDialog>(true);
    dialog->Show(Text(QT_TRANSLATE_NOOP("kx4::Scenes", "しばらくお待ちください")),
                 QStringLiteral("------- Check KX4 R/W ----------"));
    return dialog;
}

// The progress dialog while the write step runs.
std::unique_ptr<QWidget> ProgressWriting()
{
    auto dialog = std::make_unique<ProgressDialog>();
    dialog->Open();
    dialog->SetTopText(Text(kDoNotSwitchOff));
    dialog->SetMainText(Text(kWriting));
    return dialog;
}

// The progress dialog with the verdict, just before it closes.
std::unique_ptr<QWidget> ProgressVerdict(bool ok)
{
    auto dialog = std::make_unique<ProgressDialog>();
    dialog->Open();
    dialog->SetMainFontSize(72);
    if (ok) {
        dialog->SetTopText(Text(kFinished));
        dialog->SetMainText(QStringLiteral("OK"), TextColour::Blue);
    } else {
        dialog->SetTopText(Text(kFailed));
        dialog->SetMainText(QStringLiteral("NG"), TextColour::Red);
    }
    return dialog;
}

// --- the network settings dialog --------------------------------------------

class IdlePanelOpener final : public NetworkPanelOpener {
public:
    void OpenNetworkPanel(QWidget*) override {}
};

// Two adapters, the second on the target's network (192.0.2.0/24 and 198.51.0.0/16).
std::unique_ptr<QWidget> NetworkDialog(bool rewrite)
{
    static IdlePanelOpener opener;
    static int rewriteMode = 0;
    rewriteMode = 0;
    tagTCPIPPara target;
    target.ClientPort = 9004;
    target.IPAddress = QStringLiteral("198.51.7.1");
    auto dialog = std::make_unique<NetworkSettingsDialog>(
        target, std::vector<AdapterAddress>{{0xC000020AU, 0xFFFFFF00U}, {0xC6336405U, 0xFFFF0000U}}, rewriteMode,
        opener);
    // As in the program, where the session searches: "検索..." is on.
    dialog->SetDeviceServerFinder([](const DeviceServerSearch&, const CancelToken*) { return DiscoveryResult{}; });
    if (rewrite) {
        dialog->show();
        // Ticks "再書き込みを行う" and confirms with "設定", as the operator would.
        QTimer::singleShot(0, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->objectName() == QLatin1String("TConfErrDlg")) {
                modal->findChild<QAbstractButton*>(QStringLiteral("CBReWrite"))->click();
                modal->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
            }
        });
        dialog->MnBtErrClick();
    }
    return dialog;
}

// The search's list with three device servers of the documentation network 198.51.100.0/24.
std::unique_ptr<QWidget> DeviceServerList()
{
    auto dialog = std::make_unique<DeviceServerListDialog>([](const CancelToken*) {
        DiscoveryResult result;
        const struct {
            quint32 address;
            char id1;
            std::uint8_t minor;
        } found[] = {{0xC6336414U, '5', 5}, {0xC6336415U, '5', 1}, {0xC633641EU, '6', 8}};
        for (const auto& f : found) {
            DiscoveredServer server{f.address, {}};
            server.info.id = {'X', static_cast<std::uint8_t>(f.id1)};
            server.info.firmwareMajor = 6;
            server.info.firmwareMinor = f.minor;
            server.info.mac = {0x00, 0x20, 0x4A, 0x12, 0x34, static_cast<std::uint8_t>(f.address & 0xFFU)};
            result.servers.push_back(server);
        }
        return result;
    });
    dialog->show();
    QApplication::processEvents();  // the search runs once the dialog is up
    return dialog;
}

// --- the main window -----------------------------------------------------------

class SilentSound final : public SoundPlayer {
public:
    void Play(ResultSound) override {}
};

const QStringList kDetectionLines{QStringLiteral("ROM Version : N468-1.00"), QStringLiteral("Find KX4 R/W "),
                                  QStringLiteral("Module : N468     "), QString()};

QStringList StepsUpToErase()
{
    return {QString(), StepLine(kSetupLabel, true), StepLine(kIdCheckLabel, true), StepLine(kEraseLabel, true)};
}

// The log's end after a complete update, and after one whose erase failed (with the
// window's advice for it).
QStringList OkEnding()
{
    return {StepLine(kWriteLabel, true),
            StepLine(kVerifyLabel, true),
            QStringLiteral("FLASH DATA : OK"),
            QString(),
            QStringLiteral("ROM Verision : N468-2.00"),
            Text(kFinishedLog),
            QString()};
}

QStringList NgAfterErase()
{
    return QStringList{QString(),
                       StepLine(kSetupLabel, true),
                       StepLine(kIdCheckLabel, true),
                       StepLine(kEraseLabel, false),
                       Text(kFailedLog),
                       QString()} +
           WindowAdviceLines(UpdateFailure::Erase);
}

// The main window after its first show, with what the log pane holds; `arrange`
// puts it into the state to show through the same view the update drives.
std::unique_ptr<QWidget> MainWindowWith(const QStringList& lines, const std::function<void(UpdateView&)>& arrange)
{
    static SilentSound sound;
    MainWindowOptions options;
    options.sound = &sound;
    options.startupCheck = false;
    auto window = std::make_unique<MainWindow>(options);
    window->show();
    QApplication::processEvents();  // the first show appends the caption suffix
    for (const QString& line : lines) {
        window->Session().Log().AddLog(line, true);
    }
    if (arrange) {
        arrange(window->View());
    }
    return window;
}

void ShowVerdict(UpdateView& view, bool ok)
{
    view.UpdateStarted(Text(kDoNotSwitchOff));
    if (ok) {
        view.SetProgress(100);  // where the write left the gauge
        view.VerdictReached({.ok = true, .headline = Text(kFinished)});
    } else {
        view.VerdictReached({.ok = false, .headline = Text(kFailed)});
        view.SetUpdateCommandsEnabled(false);
    }
}

std::unique_ptr<QWidget> MainWindowWriting()
{
    return MainWindowWith(kDetectionLines + StepsUpToErase(), [](UpdateView& view) {
        view.UpdateStarted(Text(kDoNotSwitchOff));
        view.StepStarted({.step = UpdateStep::Write, .text = Text(kWriting), .title = Text(kWriteTitle)});
        view.SetAddressText(QStringLiteral("FFFDDF00"));  // STAddr: kept hidden for the life of the program
        view.SetProgress(48);
    });
}

std::unique_ptr<QWidget> MainWindowOk()
{
    return MainWindowWith(kDetectionLines + StepsUpToErase() + OkEnding(),
                          [](UpdateView& view) { ShowVerdict(view, true); });
}

std::unique_ptr<QWidget> MainWindowNg()
{
    return MainWindowWith(kDetectionLines + NgAfterErase(), [](UpdateView& view) { ShowVerdict(view, false); });
}

// The main window after the progress dialog has gone: the verdict stays in the status bar.
std::unique_ptr<QWidget> MainWindowAfterVerdict(bool ok)
{
    const QStringList lines = ok ? kDetectionLines + StepsUpToErase() + OkEnding() : kDetectionLines + NgAfterErase();
    auto window = MainWindowWith(lines, [ok](UpdateView& view) {
        ShowVerdict(view, ok);
        view.UpdateEnded();
    });
    UpdateOutcome outcome;
    outcome.result = ok ? UpdateResult::Ok : UpdateResult::Ng;
    outcome.failingStep = ok ? UpdateStep::None : UpdateStep::Erase;
    outcome.romVersionBefore = QStringLiteral("N468-1.00");
    outcome.romVersionAfter = ok ? QStringLiteral("N468-2.00") : QString();
    static_cast<MainWindow&>(*window).ShowVerdict(outcome, ClientTargetAt(QStringLiteral("192.0.2.1"), 10777),
                                                  QTime(14, 3, 9));
    return window;
}

class IdleFolderOpener final : public FolderOpener {
public:
    void OpenFolder(const QString&, QWidget*) override {}
};

std::unique_ptr<QWidget> OptionsDialogScene()
{
    static IdleFolderOpener opener;
    auto dialog = std::make_unique<OptionsDialog>(opener);
    dialog->Fill(AppSettings{}, QStringLiteral("/home/operator/.local/share/kx4update/settings-backups"));
    return dialog;
}

// The settings write-back's file dialog on a folder of backups with long names.
std::unique_ptr<QWidget> SettingsBackupFiles()
{
    static QTemporaryDir folder;
    for (const char* name : {"KX4-settings_192.0.2.101_10777_20250102-030405-678.txt",
                             "KX4-settings_192.0.2.102_10777_20250102-031522-014.txt",
                             "KX4-settings_198.51.100.250_10777_20250103-101010-999.txt"}) {
        QFile file(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("00 00\n");
        }
    }
    std::unique_ptr<QFileDialog> dialog = SettingsBackupFileDialog(folder.path());
    dialog->show();
    // The folder is read in the background: wait for it (at most a few seconds).
    if (auto* model = dialog->findChild<QFileSystemModel*>()) {
        QEventLoop loop;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        QApplication::processEvents();
    }
    return dialog;
}

// The question before a backup of another device server is written into the R/W.
std::unique_ptr<QWidget> OtherDeviceBackup()
{
    RestoreOutcome refused{.result = RestoreResult::OtherDevice,
                           .backupPath = QStringLiteral("/home/operator/.local/share/kx4update/settings-backups/"
                                                        "KX4-settings_192.0.2.3_10777_20250102-030405-678.txt"),
                           .serverAddress = QStringLiteral("192.0.2.3"),
                           .serverPort = 10777,
                           .targetAddress = QStringLiteral("192.0.2.1"),
                           .targetPort = 10777};
    std::unique_ptr<QMessageBox> box = OtherDeviceBackupQuestion(refused);
    box->show();
    return box;
}

// --- the site dialog -------------------------------------------------------------

enum class SiteStage { Idle, Surveyed, Updating, Done };

// `count` children of a run that ended with `result`, for the summary under the table.
QList<TargetRun> Ended(int count, TargetResult result)
{
    QList<TargetRun> runs(count);
    for (TargetRun& run : runs) {
        run.started = true;
        run.result = result;
    }
    return runs;
}

// Eight device servers of the documentation network 198.51.100.0/24 in the stage asked
// for: found, surveyed (two already current), updating four at once, at the end (one NG).
std::unique_ptr<QWidget> SiteDialogAt(SiteStage stage)
{
    static SilentSound sound;
    MainWindowOptions options;
    options.sound = &sound;
    options.startupCheck = false;
    auto window = std::make_unique<MainWindow>(options);
    const std::vector<AdapterAddress> adapters{{0xC6336405U, 0xFFFFFF00U}};
    auto dialog = std::make_unique<SiteDialog>(window->Session(), adapters);
    // The session the dialog reads goes with it.
    QObject::connect(dialog.get(), &QObject::destroyed, [owned = window.release()] { delete owned; });
    QList<SiteRow> rows;
    for (int i = 0; i < 8; ++i) {
        SiteRow row;
        row.address = QStringLiteral("198.51.100.%1").arg(21 + i);
        row.port = 10777;
        row.mac = QStringLiteral("00-20-4A-12-34-%1").arg(0x15 + i, 2, 16, QLatin1Char('0')).toUpper();
        row.serverFirmware = QStringLiteral("6.5");
        const bool current = i == 1 || i == 4;
        if (stage != SiteStage::Idle) {
            row.romVersion = current ? QStringLiteral("N468-2.00") : QStringLiteral("N468-1.00");
            row.model = QStringLiteral("N468");
            row.readerSpeed = 38400;
            row.state = current ? SiteRowState::Current : SiteRowState::NeedsUpdate;
            row.checked = !current;
            row.logFile = QStringLiteral("/tmp/%1_10777.log").arg(row.address);
        }
        if (stage == SiteStage::Updating && !current) {
            // Four at once: the first done, one erasing, three writing, the last waiting.
            const int order = i - (i > 4 ? 2 : i > 1 ? 1 : 0);
            row.state = order == 0 ? SiteRowState::Ok : order < 5 ? SiteRowState::Running : SiteRowState::Pending;
            row.checked = order != 0;
            row.romVersion = order == 0 ? QStringLiteral("N468-2.00") : row.romVersion;
            row.step = order == 1 ? QStringLiteral("erase") : QStringLiteral("write");
            row.percent = order == 1 ? -1 : 20 * order;
        }
        if (stage == SiteStage::Done && !current) {
            row.checked = false;
            row.state = i == 6 ? SiteRowState::Ng : SiteRowState::Ok;
            row.step = i == 6 ? SiteStepTitle(UpdateStep::Write) : QString();
            row.romVersion = i == 6 ? row.romVersion : QStringLiteral("N468-2.00");
        }
        rows << row;
    }
    dialog->ShowRows(rows);
    switch (stage) {
        case SiteStage::Idle:
            break;
        case SiteStage::Surveyed:
            dialog->ShowSummary(SiteSummary(Ended(8, TargetResult::Found), true, false));
            break;
        case SiteStage::Updating:
            dialog->ShowRunning(true);
            break;
        case SiteStage::Done:
            dialog->ShowSummary(
                SiteSummary(Ended(5, TargetResult::Ok) + Ended(1, TargetResult::Ng), false, false) + QLatin1Char('\n') +
                SiteDialog::ReportText(QStringLiteral("/home/operator/.local/share/kx4update/"
                                                      "settings-backups/KX4-site_20261214-040506-078.json")));
            break;
    }
    dialog->show();
    return dialog;
}

}  // namespace

std::vector<Scene> AllScenes()
{
    return {
        {QStringLiteral("TVADivaAppForm-idle"), [] { return MainWindowWith(kDetectionLines, {}); }},
        {QStringLiteral("TVADivaAppForm-writing"), MainWindowWriting},
        // The close box pressed during the write: refused, with a word in the status bar.
        {QStringLiteral("TVADivaAppForm-writing-close-refused"),
         [] {
             std::unique_ptr<QWidget> window = MainWindowWriting();
             window->close();
             return window;
         }},
        {QStringLiteral("TVADivaAppForm-ok"), MainWindowOk},
        {QStringLiteral("TVADivaAppForm-ng"), MainWindowNg},
        {QStringLiteral("TVADivaAppForm-verdict-ok"), [] { return MainWindowAfterVerdict(true); }},
        {QStringLiteral("TVADivaAppForm-verdict-ng"), [] { return MainWindowAfterVerdict(false); }},
        {QStringLiteral("TOptionsDlg"), OptionsDialogScene},
        {QStringLiteral("SettingsBackupFileDialog"), SettingsBackupFiles},
        {QStringLiteral("TSetIPAddr1Dlg"), [] { return NetworkDialog(false); }},
        {QStringLiteral("TSetIPAddr1Dlg-rewrite"), [] { return NetworkDialog(true); }},
        {QStringLiteral("TDeviceServerListDlg"), DeviceServerList},
        {QStringLiteral("TConfErrDlg"), [] { return std::make_unique<RewriteSettingsDialog>(); }},
        {QStringLiteral("TConfigDlg-mcu"), [] { return SettingsPage(0); }},
        {QStringLiteral("TConfigDlg-program"), [] { return SettingsPage(1); }},
        {QStringLiteral("TGuage1Dlg-detection"), DetectionBusyNotice},
        {QStringLiteral("OtherDeviceBackupBox"), OtherDeviceBackup},
        {QStringLiteral("TConfirm1Dlg-writing"), ProgressWriting},
        {QStringLiteral("TConfirm1Dlg-ok"), [] { return ProgressVerdict(true); }},
        {QStringLiteral("TConfirm1Dlg-ng"), [] { return ProgressVerdict(false); }},
        {QStringLiteral("TSiteDlg-idle"), [] { return SiteDialogAt(SiteStage::Idle); }},
        {QStringLiteral("TSiteDlg-surveyed"), [] { return SiteDialogAt(SiteStage::Surveyed); }},
        {QStringLiteral("TSiteDlg-updating"), [] { return SiteDialogAt(SiteStage::Updating); }},
        {QStringLiteral("TSiteDlg-done"), [] { return SiteDialogAt(SiteStage::Done); }},
        {QStringLiteral("TAboutBox"),
         [] { return std::make_unique<AboutBox>(nullptr, [] { return ProductVersion(); }); }},
    };
}

}  // namespace kx4::screenshots
