#pragma once

#include "AdapterTable.h"
#include "AppSettings.h"
#include "DetectionView.h"
#include "FolderOpener.h"
#include "NetworkPanelOpener.h"
#include "SoundPlayer.h"
#include "UpdateView.h"
#include "WindowSurfaces.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QToolBar;

namespace kx4 {

class InputGuard;
class SiteDialog;
class ToolSession;
class WindowUpdateView;
struct RestoreOptions;
struct RestoreOutcome;
struct UpdateOutcome;

// What the operator confirmed before the start-up check: the device server and the
// re-write mode.
struct ConfirmedTarget {
    tagTCPIPPara target;
    bool rewrite = false;
};
// Asks for the device server, starting from `proposed` and the re-write mode;
// nothing when the operator cancelled.
using TargetQuestion = std::function<std::optional<ConfirmedTarget>(const tagTCPIPPara& proposed, bool rewrite)>;

struct MainWindowOptions {
    AppSettings settings;
    // Where the start-up check asks for the device server; null: the window's own
    // network settings dialog.
    TargetQuestion askTarget;
    // What the start-up check shows while it runs; null: the window's busy notices.
    DetectionView* detection = nullptr;
    // The PC's adapters the network dialog lists; null: the system's table.
    const AdapterTable* adapters = nullptr;
    // The network dialog's "ネットワーク接続..."; null: the desktop's settings program.
    NetworkPanelOpener* panelOpener = nullptr;
    // Null: the embedded sounds on the default audio output.
    SoundPlayer* sound = nullptr;
    // The options dialog's "開く" on the backups folder; null: the desktop's file manager.
    FolderOpener* folderOpener = nullptr;
    // The start-up check as the last step of the first show.
    bool startupCheck = true;
    // The device server's address and port the network dialog starts from.
    tagTCPIPPara linkTarget;
    // The operator gave the port (`--device ADDR:PORT`): it stands in the dialog's
    // port box instead of the start-up presets' factory port.
    bool keepLinkPort = false;
};

// The question before a settings backup taken through another device server (as the
// refused restore names it) is written into the R/W; its default button is いいえ.
std::unique_ptr<QMessageBox> OtherDeviceBackupQuestion(const RestoreOutcome& refused, QWidget* parent = nullptr);

// The file dialog of the settings write-back: Qt's own (in Japanese with Qt's
// translations), in the backups folder, wide enough and with a name column that
// follows the names, so that a backup's address and port are never cut off.
std::unique_ptr<QFileDialog> SettingsBackupFileDialog(const QString& folder, QWidget* parent = nullptr);

// "ADDR:PORT" of a device server.
QString TargetText(const tagTCPIPPara& target);
// The status bar's line after an update: "OK" or "NG (step)", the ROM version the R/W
// runs (as read back, else as found before), the device server and the time of the
// verdict, e.g. "OK  ROM 1.20  127.0.0.2:10777  14:03:12". Empty for an update that
// did not run (no R/W found, refused while busy).
QString VerdictText(const UpdateOutcome& update, const tagTCPIPPara& target, const QTime& at);
// The status bar's line after a start-up check: "接続先: ADDR:PORT", marked when no R/W
// this tool may update answered there.
QString ConnectionText(const tagTCPIPPara& target, bool found);

// The main window `TVADivaAppForm`: tool strip with `TB_Write` and the hidden
// `STAddr`, the step title `STTitle`, the gauge `CGauge1`, the log pane `SPTMemo`,
// the status bar, the menus (with the hidden maintenance menus `MnCmd` and
// `MnConfig`) and the popup menu. It owns the session, which it creates after its
// widgets; closing it ends the program, once a running exchange has unwound.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(const MainWindowOptions& options, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    ToolSession& Session() { return *session_; }
    // What the update shows on this window (for the screenshots).
    UpdateView& View();
    // The version dialog, created by the program entry after this window.
    void SetAboutBox(QDialog* about) { about_ = about; }
    // The lines of the log pane.
    QStringList LogLines() const { return log_->Lines(); }
    // The device is being written: the window takes no input and refuses to close.
    bool Writing() const { return inputGuard_ != nullptr; }

    // --- handlers -------------------------------------------------------------
    void TB_WriteClick();
    void FileExit1Execute();
    void HelpAbout1Execute();
    void MnSetConfigClick();
    // Asks for a settings backup file and writes it back into the R/W.
    void MnRestoreSettingsClick();
    // Another device server without a restart: the network dialog again, then the
    // start-up check for it. A cancel keeps the current one. Refused while an
    // exchange with the device runs.
    void MnChangeTargetClick();
    // The options dialog; refused while an exchange with the device runs.
    void MnOptionsClick();
    // What the status bar keeps between commands: the verdict of the last update, or
    // the device server of the last start-up check.
    QString VerdictLine() const;
    // Puts an update's verdict into the status bar (nothing for an update that did not run).
    void ShowVerdict(const UpdateOutcome& update, const tagTCPIPPara& target, const QTime& at);
    // The site dialog: many R/Ws found, surveyed and updated.
    void MnSiteClick();
    void MnClearClick();
    // The first show: caption suffix, then the start-up check.
    void FormShow();
    // The start-up check: the device server asked for (a cancel closes the window),
    // then searched.
    void CheckReaderWriter();
    // A file dropped on the window: the first one is loaded as firmware.
    void DropFiles(const QStringList& paths);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // QEvent::LanguageChange: the window's texts in the language now in use.
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildWidgets();
    void BuildMenus();
    void BuildConfigMenu(QMenu& menu);
    void ShowPopupMenu(const QPoint& globalPosition);
    // TB_Write and MnFarm: off after an NG update for good; greyed while busy.
    void SetUpdateCommandsAllowed(bool allowed);
    // From the first step of a write to its verdict: the input guard on, the menu
    // bar and tool bar greyed; the log pane keeps its colours.
    void SetWriting(bool writing);
    // After an update whose settings write-back failed: offers to write the kept
    // backup back at once.
    void OfferSettingsWriteBack();
    // The network settings dialog with the start-up presets.
    std::optional<ConfirmedTarget> AskNetworkSettings(const tagTCPIPPara& proposed, bool rewrite);
    // The dialog as the change of target shows it: the current device server proposed as it is.
    std::optional<ConfirmedTarget> AskOtherTarget(const tagTCPIPPara& current, bool rewrite);
    // The write-back of a settings backup, guarded like an update; a backup of another
    // device server only after the operator said yes.
    void WriteBackSettings(const QString& backupPath);
    RestoreOutcome RestoreGuarded(const QString& backupPath, const RestoreOptions& options);
    // "Write this other device server's backup into this R/W?"; true for はい.
    bool AllowOtherDeviceBackup(const RestoreOutcome& refused);
    void RefreshCommands();
    void OnBusyChanged(bool busy);
    // The start-up check for `confirmed`; the status bar names the device server.
    void DetectTarget(const ConfirmedTarget& confirmed);
    // Says in the status bar why a command is not taken now; true when it is refused.
    bool RefusedWhileBusy(const char* whileWriting, const char* whileBusy);
    // An action (or a menu's action) whose text and hint ("tip|status") follow the
    // language; the sources are this class's texts (QT_TR_NOOP).
    void Translate(QAction* action, const char* text, const char* hint = nullptr);
    // The status bar's verdict line, made again when the language changes.
    void SetVerdictLine(std::function<QString()> line);
    void RetranslateCaption();
    void RetranslateUi();

    QToolBar* toolBar_ = nullptr;
    QAction* writeAction_ = nullptr;    // TB_Write
    QLabel* address_ = nullptr;         // STAddr
    QLabel* title_ = nullptr;           // STTitle
    QProgressBar* gauge_ = nullptr;     // CGauge1
    QPlainTextEdit* memo_ = nullptr;    // SPTMemo
    QMenu* farmMenu_ = nullptr;         // MnFarm
    QMenu* commandMenu_ = nullptr;      // MnCmd
    QMenu* configMenu_ = nullptr;       // MnConfig
    QMenu* popupMenu_ = nullptr;        // PopupMenu1
    QAction* programAction_ = nullptr;  // MnProgram
    QLabel* verdict_ = nullptr;         // STVerdict, in the status bar
    QPointer<QDialog> about_;
    QPointer<SiteDialog> site_;  // open while the site dialog runs
    struct TranslatedAction {
        QPointer<QAction> action;
        const char* text;
        const char* hint;
    };
    std::vector<TranslatedAction> translatedActions_;
    std::function<QString()> verdictLine_;
    bool captionSuffixed_ = false;  // after the first show

    std::unique_ptr<MemoLogPane> log_;
    std::unique_ptr<WindowPrompts> prompts_;
    std::unique_ptr<SoundPlayer> ownSound_;
    std::unique_ptr<AdapterTable> ownAdapters_;
    std::unique_ptr<NetworkPanelOpener> ownPanelOpener_;
    std::unique_ptr<DetectionView> ownDetection_;
    std::unique_ptr<FolderOpener> ownFolderOpener_;
    FolderOpener* folderOpener_ = nullptr;
    const AdapterTable* adapters_ = nullptr;
    NetworkPanelOpener* panelOpener_ = nullptr;
    TargetQuestion askTarget_;
    TargetQuestion askOtherTarget_;  // the change of target's question
    std::unique_ptr<WindowUpdateView> view_;
    std::unique_ptr<ToolSession> session_;
    std::unique_ptr<InputGuard> inputGuard_;

    bool startupCheck_;
    tagTCPIPPara linkTarget_;  // proposed in the network dialog of the start-up check
    bool keepLinkPort_;
    bool shown_ = false;
    bool updateCommandsAllowed_ = true;
    bool busy_ = false;
    bool askingTarget_ = false;  // the start-up check's network dialog is open
    bool closeRequested_ = false;
    bool closeReady_ = false;
};

}  // namespace kx4
