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
#include "ToolSession.h"

#include <QAbstractButton>
#include <QApplication>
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
    dialog->Show(QStringLiteral("しばらくお待ちください"), QStringLiteral("------- Check KX4 R/W ----------"));
    return dialog;
}

// The progress dialog while the write step runs.
std::unique_ptr<QWidget> ProgressWriting()
{
    auto dialog = std::make_unique<ProgressDialog>();
    dialog->Open();
    dialog->SetTopText(QStringLiteral("書き込み中は、電源を切らないでください"));
    dialog->SetMainText(QStringLiteral("ライト中..."));
    return dialog;
}

// The progress dialog with the verdict, just before it closes.
std::unique_ptr<QWidget> ProgressVerdict(bool ok)
{
    auto dialog = std::make_unique<ProgressDialog>();
    dialog->Open();
    dialog->SetMainFontSize(72);
    if (ok) {
        dialog->SetTopText(QStringLiteral("アップデートが正常に終了しました"));
        dialog->SetMainText(QStringLiteral("OK"), TextColour::Blue);
    } else {
        dialog->SetTopText(QStringLiteral("アップデートに失敗しました"));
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
const QStringList kStepsUpToErase{QString(), QStringLiteral("書込設定   : OK"), QStringLiteral("ID照合     : OK"),
                                  QStringLiteral("イレース   : OK")};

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
    view.UpdateStarted(QStringLiteral("書き込み中は、電源を切らないでください"));
    if (ok) {
        view.SetProgress(100);  // where the write left the gauge
        view.VerdictReached({.ok = true, .headline = QStringLiteral("アップデートが正常に終了しました")});
    } else {
        view.VerdictReached({.ok = false, .headline = QStringLiteral("アップデートに失敗しました")});
        view.SetUpdateCommandsEnabled(false);
    }
}

std::unique_ptr<QWidget> MainWindowWriting()
{
    return MainWindowWith(kDetectionLines + kStepsUpToErase, [](UpdateView& view) {
        view.UpdateStarted(QStringLiteral("書き込み中は、電源を切らないでください"));
        view.StepStarted(
            {.step = UpdateStep::Write, .text = QStringLiteral("ライト中..."), .title = QStringLiteral("ライト")});
        view.SetAddressText(QStringLiteral("FFFDDF00"));  // STAddr: kept hidden for the life of the program
        view.SetProgress(48);
    });
}

std::unique_ptr<QWidget> MainWindowOk()
{
    return MainWindowWith(
        kDetectionLines + kStepsUpToErase +
            QStringList{QStringLiteral("ライト     : OK"), QStringLiteral("ベリファイ : OK"),
                        QStringLiteral("FLASH DATA : OK"), QString(), QStringLiteral("ROM Verision : N468-2.00"),
                        QStringLiteral("アップデートが正常に終了しました。"), QString()},
        [](UpdateView& view) { ShowVerdict(view, true); });
}

std::unique_ptr<QWidget> MainWindowNg()
{
    return MainWindowWith(
        kDetectionLines + QStringList{QString(), QStringLiteral("書込設定   : OK"), QStringLiteral("ID照合     : OK"),
                                      QStringLiteral("イレース   : NG"), QStringLiteral("アップデートに失敗しました。"),
                                      QString(), QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。"),
                                      QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。")},
        [](UpdateView& view) { ShowVerdict(view, false); });
}

// The main window after the progress dialog has gone: the verdict stays in the status bar.
std::unique_ptr<QWidget> MainWindowAfterVerdict(bool ok)
{
    const QStringList lines =
        ok ? kDetectionLines + kStepsUpToErase +
                 QStringList{QStringLiteral("ライト     : OK"),
                             QStringLiteral("ベリファイ : OK"),
                             QStringLiteral("FLASH DATA : OK"),
                             QString(),
                             QStringLiteral("ROM Verision : N468-2.00"),
                             QStringLiteral("アップデートが正常に終了しました。"),
                             QString()}
           : kDetectionLines + QStringList{QString(),
                                           QStringLiteral("書込設定   : OK"),
                                           QStringLiteral("ID照合     : OK"),
                                           QStringLiteral("イレース   : NG"),
                                           QStringLiteral("アップデートに失敗しました。"),
                                           QString(),
                                           QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。"),
                                           QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。")};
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
            row.step = i == 6 ? QStringLiteral("ライト") : QString();
            row.romVersion = i == 6 ? row.romVersion : QStringLiteral("N468-2.00");
        }
        rows << row;
    }
    dialog->ShowRows(rows);
    switch (stage) {
        case SiteStage::Idle:
            break;
        case SiteStage::Surveyed:
            dialog->ShowSummary(QStringLiteral("調査が終わりました: 検出 8台"));
            break;
        case SiteStage::Updating:
            dialog->ShowRunning(true);
            break;
        case SiteStage::Done:
            dialog->ShowSummary(
                QStringLiteral("更新が終わりました: OK 5台、NG 1台\nレポート: "
                               "/home/operator/.local/share/kx4update/settings-backups/"
                               "KX4-site_20261214-040506-078.json"));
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
