#include "MainWindow.h"

#include "EmbeddedResources.h"
#include "InputGuard.h"
#include "MaintenanceMenu.h"
#include "NetworkSettingsDialog.h"
#include "OptionsDialog.h"
#include "ProgressDialog.h"
#include "QtTranslations.h"
#include "SettingsDialog.h"
#include "SiteDialog.h"
#include "ToolSession.h"
#include "WaveSound.h"
#include "WindowDetectionView.h"
#include "WindowFonts.h"
#include "WindowUpdateView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace kx4 {
namespace {

// The caption; the first show adds the suffix, which names the product and stays as it is.
const char* const kCaption = QT_TRANSLATE_NOOP("kx4::MainWindow", "KX4 ファームウェアアップデート");
const QString kCaptionSuffix = QStringLiteral(" for KX4X-N468");
constexpr QSize kClientArea(499, 307);
constexpr int kWindowFontPixels = 13;
constexpr int kTitleFontPixels = 24;
constexpr int kMemoFontPixels = 13;
constexpr int kToolStripHeight = 30;
// The status bar's word when the close box is pressed while the device is written.
const char* const kCloseRefused = QT_TRANSLATE_NOOP("kx4::MainWindow", "書き込みが終わるまで終了できません。");
// ... and when the Update command comes while the start-up check still runs.
const char* const kCheckStillRunning =
    QT_TRANSLATE_NOOP("kx4::MainWindow", "R/Wの確認中です。確認が終わってから書き込んでください。");
// The change of target and the options while the device is written, or while another
// exchange with it runs.
const char* const kChangeWhileWriting = QT_TRANSLATE_NOOP("kx4::MainWindow", "書き込み中は接続先を変更できません。");
const char* const kChangeWhileBusy =
    QT_TRANSLATE_NOOP("kx4::MainWindow", "R/Wと通信中です。終わってから接続先を変更してください。");
const char* const kOptionsWhileWriting =
    QT_TRANSLATE_NOOP("kx4::MainWindow", "書き込み中はオプションを変更できません。");
const char* const kOptionsWhileBusy =
    QT_TRANSLATE_NOOP("kx4::MainWindow", "R/Wと通信中です。終わってからオプションを変更してください。");
// The settings write-back's file dialog: wide enough for a backup's whole name.
constexpr QSize kBackupFileDialogSize(940, 460);
constexpr int kBackupFileSidebarWidth = 130;
// After an update that could not put the R/W's settings back.
const char* const kWriteBackCaption = QT_TRANSLATE_NOOP("kx4::MainWindow", "設定の書き戻し");
const char* const kWriteBackQuestion = QT_TRANSLATE_NOOP("kx4::MainWindow",
                                                         "R/Wの設定を書き戻せませんでした。\n\n"
                                                         "更新前の設定のバックアップ:\n%1\n\n"
                                                         "このバックアップを今すぐR/Wに書き戻しますか？");
// Before a backup taken through another device server goes into this R/W.
const char* const kOtherDeviceQuestion = QT_TRANSLATE_NOOP("kx4::MainWindow",
                                                           "別のデバイスサーバーのR/Wの設定です。\n\n"
                                                           "バックアップ:\n%1\n\n"
                                                           "バックアップを取ったデバイスサーバー: %2\n"
                                                           "接続中のデバイスサーバー: %3\n\n"
                                                           "このバックアップを接続中のR/Wに書き戻しますか？");

QString Translated(const char* source)
{
    return QCoreApplication::translate("kx4::MainWindow", source);
}

// A hint "tip|status" gives its first part as the tooltip and its second part to
// the status bar; a hint without the bar serves both.
void SetHint(QAction& action, const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action.setToolTip(bar < 0 ? hint : hint.left(bar));
    action.setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// The toolbar's write button: a chip with an arrow going into it.
QIcon WriteIcon()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(QColor(60, 60, 70));
    painter.drawRect(QRectF(6.5, 11.5, 12, 9));
    painter.setPen(QPen(QColor(160, 160, 160), 1));
    for (int x = 8; x <= 17; x += 3) {
        painter.drawLine(x, 21, x, 23);
        painter.drawLine(x, 9, x, 11);
    }
    QPainterPath arrow;
    arrow.moveTo(12.5, 14);
    arrow.lineTo(7.5, 7);
    arrow.lineTo(10.5, 7);
    arrow.lineTo(10.5, 1);
    arrow.lineTo(14.5, 1);
    arrow.lineTo(14.5, 7);
    arrow.lineTo(17.5, 7);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(0, 90, 0), 1));
    painter.setBrush(QColor(40, 170, 60));
    painter.drawPath(arrow);
    return QIcon(pixmap);
}

// How the status bar names the step an update failed in.
QString StepName(UpdateStep step)
{
    switch (step) {
        case UpdateStep::Detect:
            return QCoreApplication::translate("kx4::MainWindow", "R/Wの確認");
        case UpdateStep::Image:
            return QCoreApplication::translate("kx4::MainWindow", "ROMデータ");
        case UpdateStep::Backup:
            return QCoreApplication::translate("kx4::MainWindow", "設定のバックアップ");
        case UpdateStep::Entry:
            return QCoreApplication::translate("kx4::MainWindow", "プログラムモード");
        case UpdateStep::Setup:
            return QCoreApplication::translate("kx4::MainWindow", "書込設定");
        case UpdateStep::IdCheck:
            return QCoreApplication::translate("kx4::MainWindow", "ID照合");
        case UpdateStep::Read:
            return QCoreApplication::translate("kx4::MainWindow", "リード");
        case UpdateStep::Erase:
            return QCoreApplication::translate("kx4::MainWindow", "イレース");
        case UpdateStep::Write:
            return QCoreApplication::translate("kx4::MainWindow", "ライト");
        case UpdateStep::Verify:
            return QCoreApplication::translate("kx4::MainWindow", "ベリファイ");
        case UpdateStep::Restart:
            return QCoreApplication::translate("kx4::MainWindow", "リスタート");
        case UpdateStep::OutputFile:
            return QCoreApplication::translate("kx4::MainWindow", "ファイル");
        case UpdateStep::None:
            break;
    }
    return {};
}

}  // namespace

QString TargetText(const tagTCPIPPara& target)
{
    return QStringLiteral("%1:%2").arg(target.IPAddress).arg(target.ClientPort);
}

QString VerdictText(const UpdateOutcome& update, const tagTCPIPPara& target, const QTime& at)
{
    QString verdict;
    switch (update.result) {
        case UpdateResult::Ok:
            verdict = QStringLiteral("OK");
            break;
        case UpdateResult::Ng:
        case UpdateResult::InUse: {
            const QString step = StepName(update.failingStep);
            verdict = step.isEmpty() ? QStringLiteral("NG") : QStringLiteral("NG (%1)").arg(step);
            break;
        }
        case UpdateResult::Skipped:
        case UpdateResult::NotFound:
        case UpdateResult::NotSupported:
        case UpdateResult::Busy:
            return {};
    }
    QStringList parts{verdict};
    const QString rom = update.romVersionAfter.isEmpty() ? update.romVersionBefore : update.romVersionAfter;
    if (!rom.isEmpty()) {
        parts << QStringLiteral("ROM ") + rom;
    }
    parts << TargetText(target) << at.toString(QStringLiteral("HH:mm:ss"));
    return parts.join(QStringLiteral("  "));
}

QString ConnectionText(const tagTCPIPPara& target, bool found)
{
    if (target.IPAddress.isEmpty()) {
        return {};  // no device server asked for yet
    }
    return found ? QCoreApplication::translate("kx4::MainWindow", "接続先: %1").arg(TargetText(target))
                 : QCoreApplication::translate("kx4::MainWindow", "接続先: %1（R/Wなし）").arg(TargetText(target));
}

std::unique_ptr<QFileDialog> SettingsBackupFileDialog(const QString& folder, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(
        parent, Translated(kWriteBackCaption), folder,
        QCoreApplication::translate("kx4::MainWindow",
                                    "設定のバックアップ (KX4-settings_*.txt);;すべてのファイル (*)"));
    dialog->setObjectName(QStringLiteral("SettingsBackupFileDialog"));
    // Qt's own dialog everywhere: the same look, its Japanese texts and the view set up below.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->resize(kBackupFileDialogSize);
    if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Every column takes what its texts need: the names with their address and port,
        // and the times that tell the latest backup.
        view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        view->setTextElideMode(Qt::ElideRight);
    }
    if (auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"))) {
        splitter->setSizes({kBackupFileSidebarWidth, kBackupFileDialogSize.width() - kBackupFileSidebarWidth});
    }
    return dialog;
}

std::unique_ptr<QMessageBox> OtherDeviceBackupQuestion(const RestoreOutcome& refused, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Question, Translated(kWriteBackCaption),
        Translated(kOtherDeviceQuestion).arg(refused.backupPath, refused.BackupServer(), refused.TargetServer()),
        QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("OtherDeviceBackupBox"));
    box->addButton(QMessageBox::Yes)->setText(QCoreApplication::translate("kx4::MainWindow", "はい(&Y)"));
    QPushButton* no = box->addButton(QMessageBox::No);
    no->setText(QCoreApplication::translate("kx4::MainWindow", "いいえ(&N)"));
    // Another R/W's settings are written only on a deliberate yes: Return, Esc and
    // the close box all say no.
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    return box;
}

MainWindow::MainWindow(const MainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent),
      askTarget_(options.askTarget),
      askOtherTarget_(options.askTarget),
      startupCheck_(options.startupCheck),
      linkTarget_(options.linkTarget),
      keepLinkPort_(options.keepLinkPort)
{
    setObjectName(QStringLiteral("TVADivaAppForm"));
    BuildWidgets();
    BuildMenus();
    RetranslateUi();

    log_ = std::make_unique<MemoLogPane>(*memo_);
    prompts_ = std::make_unique<WindowPrompts>(*this, *statusBar());
    SoundPlayer* sound = options.sound;
    if (sound == nullptr) {
        // Both sounds are part of the program: a missing one stops the start.
        ownSound_ = std::make_unique<WaveSoundPlayer>(SuccessSound(), FailureSound());
        sound = ownSound_.get();
    }
    view_ = std::make_unique<WindowUpdateView>(
        UpdateWidgets{*this, *title_, *address_, *gauge_, *sound, [this](bool writing) { SetWriting(writing); },
                      [this](bool allowed) { SetUpdateCommandsAllowed(allowed); }});
    if (!askTarget_) {
        adapters_ = options.adapters;
        if (adapters_ == nullptr) {
            ownAdapters_ = std::make_unique<QtAdapterTable>();
            adapters_ = ownAdapters_.get();
        }
        panelOpener_ = options.panelOpener;
        if (panelOpener_ == nullptr) {
            ownPanelOpener_ = std::make_unique<DesktopNetworkPanelOpener>();
            panelOpener_ = ownPanelOpener_.get();
        }
        askTarget_ = [this](const tagTCPIPPara& proposed, bool rewrite) {
            return AskNetworkSettings(proposed, rewrite);
        };
        askOtherTarget_ = [this](const tagTCPIPPara& current, bool rewrite) {
            return AskOtherTarget(current, rewrite);
        };
    }
    folderOpener_ = options.folderOpener;
    if (folderOpener_ == nullptr) {
        ownFolderOpener_ = std::make_unique<DesktopFolderOpener>();
        folderOpener_ = ownFolderOpener_.get();
    }
    DetectionView* detection = options.detection;
    if (detection == nullptr) {
        ownDetection_ = std::make_unique<WindowDetectionView>(*this);
        detection = ownDetection_.get();
    }
    session_ = std::make_unique<ToolSession>(options.settings,
                                             OperatorSurfaces{log_.get(), prompts_.get(), detection, view_.get()});
    session_->LoadEmbeddedImage();
    connect(session_.get(), &ToolSession::BusyChanged, this, &MainWindow::OnBusyChanged);
    connect(session_.get(), &ToolSession::CloseReady, this, [this] {
        closeReady_ = true;
        // After the running command has returned to the event loop.
        QTimer::singleShot(0, this, &QWidget::close);
    });
}

MainWindow::~MainWindow()
{
    session_.reset();  // before the surfaces it writes to
}

UpdateView& MainWindow::View()
{
    return *view_;
}

void MainWindow::BuildWidgets()
{
    QFont windowFont(kSystemFamily);
    windowFont.setPixelSize(kWindowFontPixels);
    setFont(windowFont);
    setAcceptDrops(true);

    toolBar_ = addToolBar(QStringLiteral("ToolBar1"));
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setFixedHeight(kToolStripHeight);
    writeAction_ = toolBar_->addAction(WriteIcon(), QString());
    writeAction_->setObjectName(QStringLiteral("TB_Write"));
    Translate(writeAction_, QT_TR_NOOP("ファームアップデート"), QT_TR_NOOP("ファームアップデート"));
    connect(writeAction_, &QAction::triggered, this, &MainWindow::TB_WriteClick);
    toolBar_->widgetForAction(writeAction_)->setObjectName(QStringLiteral("TB_Write"));
    toolBar_->addSeparator();
    address_ = new QLabel(toolBar_);
    address_->setObjectName(QStringLiteral("STAddr"));
    toolBar_->addWidget(address_)->setVisible(false);  // hidden for the life of the program

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    title_ = new QLabel(panel);
    title_->setObjectName(QStringLiteral("STTitle"));
    title_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont titleFont(kMinchoFamily);
    titleFont.setPixelSize(kTitleFontPixels);
    title_->setFont(titleFont);
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::black);
    title_->setPalette(titlePalette);
    title_->setMinimumHeight(titleFont.pixelSize() + 12);
    layout->addWidget(title_);

    gauge_ = new QProgressBar(panel);
    gauge_->setObjectName(QStringLiteral("CGauge1"));
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    QPalette gaugePalette = gauge_->palette();
    gaugePalette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    gaugePalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    gauge_->setPalette(gaugePalette);
    layout->addWidget(gauge_);

    memo_ = new QPlainTextEdit(panel);
    memo_->setObjectName(QStringLiteral("SPTMemo"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont memoFont(kMinchoFamily);
    memoFont.setPixelSize(kMemoFontPixels);
    memo_->setFont(memoFont);
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopupMenu(memo_->viewport()->mapToGlobal(at)); });
    layout->addWidget(memo_, 1);
    setCentralWidget(panel);

    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(false);
    // Beneath the hints and the waits' texts, which cover it while they show.
    verdict_ = new QLabel(statusBar());
    verdict_->setObjectName(QStringLiteral("STVerdict"));
    statusBar()->addWidget(verdict_, 1);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopupMenu(mapToGlobal(at)); });
}

void MainWindow::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QString());
    file->setObjectName(QStringLiteral("File1"));
    Translate(file->menuAction(), QT_TR_NOOP("ファイル(&F)"), QT_TR_NOOP("ファイル関連のコマンド"));
    QAction* changeTarget = AddMenuItem(*file, "MnChangeTarget", QString());
    Translate(changeTarget, QT_TR_NOOP("接続先の変更..."),
              QT_TR_NOOP("接続先の変更|別のデバイスサーバーのR/Wに接続する"));
    connect(changeTarget, &QAction::triggered, this, &MainWindow::MnChangeTargetClick);
    QAction* site = AddMenuItem(*file, "MnSite", QString());
    Translate(site, QT_TR_NOOP("複数のR/Wを更新..."),
              QT_TR_NOOP("複数のR/Wを更新|ネットワーク上のR/Wを探して、まとめて更新する"));
    connect(site, &QAction::triggered, this, &MainWindow::MnSiteClick);
    // Where a settings write-back cut short by a failed update can be done again.
    QAction* restore = AddMenuItem(*file, "MnRestoreSettings", QString());
    Translate(restore, QT_TR_NOOP("設定の書き戻し..."),
              QT_TR_NOOP("設定の書き戻し|バックアップしたR/Wの設定をR/Wに書き戻す"));
    connect(restore, &QAction::triggered, this, &MainWindow::MnRestoreSettingsClick);
    QAction* options = AddMenuItem(*file, "MnOptions", QString());
    Translate(options, QT_TR_NOOP("オプション..."),
              QT_TR_NOOP("オプション|元のファームウェアの保存、バックアップフォルダ、複数のR/Wの更新"));
    connect(options, &QAction::triggered, this, &MainWindow::MnOptionsClick);
    file->addSeparator();
    QAction* exit = AddMenuItem(*file, "FileExitItem", QString());
    Translate(exit, QT_TR_NOOP("終了(&X)"), QT_TR_NOOP("終了|アプリケーションの終了"));
    connect(exit, &QAction::triggered, this, &MainWindow::FileExit1Execute);

    commandMenu_ = bar->addMenu(QString());
    commandMenu_->setObjectName(QStringLiteral("MnCmd"));
    Translate(commandMenu_->menuAction(), QT_TR_NOOP("コマンド"));
    // The commands live in the session; the items map to them; each click finds it through `this`.
    AddCommandMenuItems(*commandMenu_, [this]() -> BootMenuCommands& { return session_->Maintenance(); });
    commandMenu_->menuAction()->setVisible(false);

    configMenu_ = bar->addMenu(QString());
    configMenu_->setObjectName(QStringLiteral("MnConfig"));
    Translate(configMenu_->menuAction(), QT_TR_NOOP("設定"));
    BuildConfigMenu(*configMenu_);
    configMenu_->menuAction()->setVisible(false);

    farmMenu_ = bar->addMenu(QString());
    farmMenu_->setObjectName(QStringLiteral("MnFarm"));
    Translate(farmMenu_->menuAction(), QT_TR_NOOP("ファーム(&E)"));
    QAction* update = AddMenuItem(*farmMenu_, "N2", QString());
    update->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    Translate(update, QT_TR_NOOP("アップデート"), QT_TR_NOOP("ファームアップデート"));
    connect(update, &QAction::triggered, this, &MainWindow::TB_WriteClick);

    QMenu* help = bar->addMenu(QString());
    help->setObjectName(QStringLiteral("Help1"));
    Translate(help->menuAction(), QT_TR_NOOP("ヘルプ(&H)"), QT_TR_NOOP("ヘルプトピック"));
    QAction* about = AddMenuItem(*help, "HelpAboutItem", QString());
    Translate(about, QT_TR_NOOP("バージョン情報(&A)..."),
              QT_TR_NOOP("バージョン情報|プログラム情報，バージョン番号，著作権の表示"));
    connect(about, &QAction::triggered, this, &MainWindow::HelpAbout1Execute);

    // The popup menu of the window and the log pane; its shortcuts work anywhere
    // in the window.
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* clear = AddMenuItem(*popupMenu_, "MnClear", QString());
    Translate(clear, QT_TR_NOOP("クリア"));
    clear->setShortcut(QKeySequence(Qt::Key_F4));
    connect(clear, &QAction::triggered, this, &MainWindow::MnClearClick);
    popupMenu_->addSeparator();
    programAction_ = AddMenuItem(*popupMenu_, "MnProgram", QString());
    Translate(programAction_, QT_TR_NOOP("書込"));
    programAction_->setShortcut(QKeySequence(Qt::Key_F9));
    connect(programAction_, &QAction::triggered, this, &MainWindow::TB_WriteClick);
    addAction(clear);
    addAction(programAction_);
}

void MainWindow::BuildConfigMenu(QMenu& menu)
{
    QAction* setConfig = AddMenuItem(menu, "MnSetConfig", QString());
    Translate(setConfig, QT_TR_NOOP("環境設定..."));
    connect(setConfig, &QAction::triggered, this, &MainWindow::MnSetConfigClick);
    AddConfigMenuItems(menu, [this]() -> BootMenuCommands& { return session_->Maintenance(); });
}

void MainWindow::ShowPopupMenu(const QPoint& globalPosition)
{
    popupMenu_->popup(globalPosition);
}

void MainWindow::SetUpdateCommandsAllowed(bool allowed)
{
    updateCommandsAllowed_ = allowed;
    RefreshCommands();
}

void MainWindow::SetWriting(bool writing)
{
    if (writing == Writing()) {
        return;
    }
    // One guard for all input, instead of disabling control by control: the log
    // pane and the step title stay in their colours, and the window keeps no way
    // in (keys, shortcuts, popup menu, drops) that a disabled control would miss.
    if (writing) {
        inputGuard_ = std::make_unique<InputGuard>(*this, memo_);
        // A verdict of an earlier run is not this one's.
        const tagTCPIPPara target = session_->Reader().LinkTarget;
        SetVerdictLine([target] { return ConnectionText(target, true); });
    } else {
        inputGuard_.reset();
        // The refusal held only while the device was written; the verdict shows again.
        if (statusBar()->currentMessage() == tr(kCloseRefused)) {
            statusBar()->clearMessage();
        }
    }
    // Greyed so that the operator sees there is nothing to choose now.
    menuBar()->setEnabled(!writing);
    toolBar_->setEnabled(!writing);
}

void MainWindow::OnBusyChanged(bool busy)
{
    busy_ = busy;
    RefreshCommands();
}

void MainWindow::RefreshCommands()
{
    const bool allowed = updateCommandsAllowed_ && !busy_ && !askingTarget_;
    writeAction_->setEnabled(allowed);
    farmMenu_->setEnabled(allowed);
    farmMenu_->menuAction()->setEnabled(allowed);
}

void MainWindow::TB_WriteClick()
{
    if (session_->Busy()) {
        // F9 and 書込 are not greyed; say why nothing starts.
        statusBar()->showMessage(tr(kCheckStillRunning));
        return;
    }
    const tagTCPIPPara target = session_->Reader().LinkTarget;
    ShowVerdict(session_->Update(), target, QTime::currentTime());
    OfferSettingsWriteBack();
}

void MainWindow::ShowVerdict(const UpdateOutcome& update, const tagTCPIPPara& target, const QTime& at)
{
    if (!VerdictText(update, target, at).isEmpty()) {
        SetVerdictLine([update, target, at] { return VerdictText(update, target, at); });
    }
}

QString MainWindow::VerdictLine() const
{
    return verdict_->text();
}

bool MainWindow::RefusedWhileBusy(const char* whileWriting, const char* whileBusy)
{
    if (Writing()) {
        statusBar()->showMessage(tr(whileWriting));
        return true;
    }
    if (session_->Busy() || askingTarget_) {
        statusBar()->showMessage(tr(whileBusy));
        return true;
    }
    return false;
}

void MainWindow::MnChangeTargetClick()
{
    if (RefusedWhileBusy(kChangeWhileWriting, kChangeWhileBusy)) {
        return;
    }
    askingTarget_ = true;
    RefreshCommands();
    const std::optional<ConfirmedTarget> confirmed =
        askOtherTarget_(session_->Reader().LinkTarget, session_->Reader().RewriteMode != 0);
    askingTarget_ = false;
    RefreshCommands();
    // A cancel keeps the device server and its verdict as they were.
    if (confirmed && !closeRequested_) {
        DetectTarget(*confirmed);
    }
}

void MainWindow::MnOptionsClick()
{
    if (RefusedWhileBusy(kOptionsWhileWriting, kOptionsWhileBusy)) {
        return;
    }
    AppSettings settings = session_->Settings();
    if (!kx4::MnOptionsClick(this, settings, session_->BackupFolder(), *folderOpener_)) {
        return;
    }
    // Every widget is told (LanguageChange): this window, its menus and the version
    // dialog retranslate themselves; the log pane keeps what it says. Catalogues that
    // cannot be loaded leave the language as it was.
    if (settings.language != CurrentLanguage() &&
        !UseWindowLanguage(*QCoreApplication::instance(), settings.language)) {
        settings.language = CurrentLanguage();
    }
    // The settings carry the language to the commands the tool prints and to the site's children.
    session_->ApplySettings(settings);
}

void MainWindow::DetectTarget(const ConfirmedTarget& confirmed)
{
    const tagTCPIPPara target = confirmed.target;
    SetVerdictLine([target] { return ConnectionText(target, true); });
    // Its verdict stays in the session for the Update command.
    const DetectionOutcome outcome = session_->Detect(confirmed.target, confirmed.rewrite);
    if (outcome.result == DetectionResult::Busy || outcome.result == DetectionResult::Cancelled) {
        return;
    }
    const bool found = outcome.Found();
    SetVerdictLine([target, found] { return ConnectionText(target, found); });
    if (outcome.Found()) {
        // A R/W found anew is a fresh start: the update commands an NG run turned off come back.
        SetUpdateCommandsAllowed(true);
    }
}

void MainWindow::Translate(QAction* action, const char* text, const char* hint)
{
    translatedActions_.push_back({action, text, hint});
}

void MainWindow::SetVerdictLine(std::function<QString()> line)
{
    verdictLine_ = std::move(line);
    verdict_->setText(verdictLine_());
}

void MainWindow::RetranslateCaption()
{
    setWindowTitle(tr(kCaption) + (captionSuffixed_ ? kCaptionSuffix : QString()));
}

void MainWindow::RetranslateUi()
{
    RetranslateCaption();
    for (const TranslatedAction& item : translatedActions_) {
        if (item.action.isNull()) {
            continue;
        }
        item.action->setText(tr(item.text));
        if (item.hint != nullptr) {
            SetHint(*item.action, tr(item.hint));
        }
    }
    RetranslateMaintenanceItems(*commandMenu_);
    RetranslateMaintenanceItems(*configMenu_);
    if (verdictLine_) {
        verdict_->setText(verdictLine_());
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::FileExit1Execute()
{
    close();
}

void MainWindow::HelpAbout1Execute()
{
    if (!about_.isNull()) {
        about_->exec();
    }
}

void MainWindow::MnSetConfigClick()
{
    AppSettings settings = session_->Settings();
    if (kx4::MnSetConfigClick(this, settings)) {
        session_->ApplySettings(settings);
    }
}

void MainWindow::MnRestoreSettingsClick()
{
    const std::unique_ptr<QFileDialog> dialog = SettingsBackupFileDialog(session_->BackupFolder(), this);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return;
    }
    WriteBackSettings(dialog->selectedFiles().first());
}

void MainWindow::MnSiteClick()
{
    if (session_->Busy() || Writing()) {
        statusBar()->showMessage(tr(kCheckStillRunning));
        return;
    }
    QtAdapterTable systemAdapters;
    const AdapterTable& adapters = adapters_ != nullptr ? *adapters_ : systemAdapters;
    SiteDialog dialog(*session_, adapters.IPv4Adapters(), {}, this);
    site_ = &dialog;
    dialog.exec();
    // A close refused while the site's R/Ws were written said so here; it is over.
    if (statusBar()->currentMessage() == tr(kCloseRefused)) {
        statusBar()->clearMessage();
    }
}

void MainWindow::OfferSettingsWriteBack()
{
    const UpdateOutcome& update = session_->LastUpdate();
    if (update.settings != SettingsRestoreState::NotRestored || update.settingsBackupPath.isEmpty() ||
        closeRequested_) {
        return;
    }
    const QString backupPath = update.settingsBackupPath;
    QMessageBox box(QMessageBox::Question, tr(kWriteBackCaption), tr(kWriteBackQuestion).arg(backupPath),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("SettingsWriteBackBox"));
    QPushButton* yes = box.addButton(tr("はい(&Y)"), QMessageBox::YesRole);
    box.addButton(tr("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == yes) {
        WriteBackSettings(backupPath);
    }
}

void MainWindow::WriteBackSettings(const QString& backupPath)
{
    const RestoreOutcome outcome = RestoreGuarded(backupPath, {});
    // Nothing was sent: the operator decides whether these settings are meant for this R/W.
    if (outcome.result == RestoreResult::OtherDevice && AllowOtherDeviceBackup(outcome)) {
        RestoreGuarded(backupPath, {.allowOtherDevice = true});
    }
}

RestoreOutcome MainWindow::RestoreGuarded(const QString& backupPath, const RestoreOptions& options)
{
    if (session_->Busy()) {
        return {.result = RestoreResult::Busy, .backupPath = backupPath};
    }
    SetWriting(true);
    const auto writtenBack = qScopeGuard([this] { SetWriting(false); });
    return session_->RestoreSettings(backupPath, options);
}

bool MainWindow::AllowOtherDeviceBackup(const RestoreOutcome& refused)
{
    const std::unique_ptr<QMessageBox> box = OtherDeviceBackupQuestion(refused, this);
    box->exec();
    return box->clickedButton() == box->button(QMessageBox::Yes);
}

void MainWindow::MnClearClick()
{
    log_->Clear();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        resize(kClientArea.width(),
               kClientArea.height() + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
        // After the show has been painted, from the event loop.
        QTimer::singleShot(0, this, &MainWindow::FormShow);
    }
}

void MainWindow::FormShow()
{
    QCoreApplication::processEvents();
    raise();
    activateWindow();
    captionSuffixed_ = true;
    RetranslateCaption();
    if (startupCheck_ && !closeRequested_) {
        CheckReaderWriter();
    }
}

void MainWindow::CheckReaderWriter()
{
    // The update commands stay greyed from the question to the verdict, as while the search runs.
    askingTarget_ = true;
    RefreshCommands();
    const std::optional<ConfirmedTarget> confirmed = askTarget_(linkTarget_, session_->Reader().RewriteMode != 0);
    askingTarget_ = false;
    RefreshCommands();
    if (!confirmed) {
        // Cancelling the network settings ends the program, before anything is sent.
        close();
        return;
    }
    DetectTarget(*confirmed);
}

std::optional<ConfirmedTarget> MainWindow::AskNetworkSettings(const tagTCPIPPara& proposed, bool rewrite)
{
    NetworkSettingsDialog dialog(proposed, adapters_->IPv4Adapters(), rewrite, *panelOpener_, this);
    if (keepLinkPort_) {
        dialog.KeepClientPort();
    }
    dialog.SetDeviceServerFinder([this](const DeviceServerSearch& search, const CancelToken* stop) {
        return session_->FindDeviceServers(search, stop);
    });
    dialog.ApplyStartupPresets();
    if (!dialog.Execute()) {
        return std::nullopt;
    }
    return ConfirmedTarget{.target = dialog.Confirmed(), .rewrite = dialog.Rewrite()};
}

std::optional<ConfirmedTarget> MainWindow::AskOtherTarget(const tagTCPIPPara& current, bool rewrite)
{
    NetworkSettingsDialog dialog(current, adapters_->IPv4Adapters(), rewrite, *panelOpener_, this);
    dialog.SetDeviceServerFinder([this](const DeviceServerSearch& search, const CancelToken* stop) {
        return session_->FindDeviceServers(search, stop);
    });
    // The PC stays the client, as at the start; the port is the current one.
    dialog.SetIpModeIndex(0);
    dialog.SetIpModeEnabled(false);
    dialog.SetClientPort(current.ClientPort);
    if (!dialog.Execute()) {
        return std::nullopt;
    }
    return ConfirmedTarget{.target = dialog.Confirmed(), .rewrite = dialog.Rewrite()};
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (site_ != nullptr && site_->Running()) {
        // The site's R/Ws are being written by children that report to the dialog.
        event->ignore();
        statusBar()->showMessage(tr(kCloseRefused));
        site_->SayCloseRefused();
        return;
    }
    if (site_ != nullptr) {
        site_->reject();
    }
    if (Writing()) {
        // A close now would leave the R/W in its boot program, half written, and its
        // advice lines in a pane that is gone.
        event->ignore();
        statusBar()->showMessage(tr(kCloseRefused));
        return;
    }
    if (closeReady_ || !session_->Busy()) {
        closeRequested_ = true;
        prompts_->SetClosing();
        event->accept();
        return;
    }
    // An exchange is running: it is cancelled and unwinds through its closing
    // steps; the window closes once it has (CloseReady).
    event->ignore();
    if (!closeRequested_) {
        closeRequested_ = true;
        prompts_->SetClosing();
        session_->RequestClose();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile() && !session_->Busy() &&
        site_ == nullptr) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    event->acceptProposedAction();
    DropFiles(paths);
}

void MainWindow::DropFiles(const QStringList& paths)
{
    raise();
    activateWindow();
    // Only the first file counts; the image does not change under a running exchange,
    // nor under the site dialog, whose version box and runs hold the image it opened with.
    if (paths.isEmpty() || session_->Busy() || site_ != nullptr) {
        return;
    }
    session_->LoadDroppedFile(paths.first());
}

}  // namespace kx4
