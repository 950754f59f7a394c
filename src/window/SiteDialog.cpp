/*
 * Finds device servers on a network, either by an adapter's directed broadcast or by a typed
 * address range, and lists them in a table built from rows_. It runs survey, update and single-row
 * rewrite jobs through a FleetRun over chosen rows, and restores a row's settings by starting
 * program_ as a QProcess. runRows_ maps each run's target index back to its row in rows_.
 * Running(), together with the externally set shownRunning_, decides which commands are enabled.
 * The dialog will not close while anything runs.
 */
#include "SiteDialog.h"

#include "DiscoveryScope.h"
#include "EmbeddedResources.h"
#include "FirmwareFileWriter.h"
#include "FleetRun.h"
#include "PrintedCommand.h"
#include "SiteSurvey.h"
#include "ToolSession.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kx4 {
namespace {

// Port given to rows a search finds, unless the operator changes the spin box first.
constexpr int kDefaultTcpPort = 10777;

// Matches the header labels in BuildWidgets; kColumns (8) is the column count, and kActions, the
// last column, holds a widget instead of an item.
enum Column { kCheck, kAddress, kMac, kServerFirmware, kRomVersion, kModel, kState, kActions, kColumns };

// The row's buttons in the actions column.
const char* const kRewriteButton = "BT_Rewrite";
const char* const kRestoreButton = "BT_Restore";
const char* const kLogButton = "BT_Log";

// The object name lets RefreshRow find a row's buttons again with findChild.
QPushButton* PlainButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Return never starts anything here: every command is a deliberate click.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Used when the constructor gets an empty program path: the command-line tool next to the running
// executable.
QString DefaultProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kx4update-cli"));
}

// None has no problem text and falls through to an empty string.
QString RangeProblem(RangeError error)
{
    switch (error) {
        case RangeError::None:
            break;
        case RangeError::Malformed:
            return QCoreApplication::translate("kx4::SiteDialog",
                                               "範囲が正しくありません (例: 192.168.0.1-50, 192.168.0.0/24)。");
        case RangeError::TooLarge:
            return QCoreApplication::translate("kx4::SiteDialog", "範囲が広すぎます (最大 /%1)。")
                .arg(kWidestRangePrefix);
        case RangeError::NotQueryable:
            return QCoreApplication::translate("kx4::SiteDialog", "この範囲には問い合わせできません。");
    }
    return {};
}

}  // namespace

// adapters_ is kept, because the adapter combo stores indices into it, not copies of the
// addresses.
SiteDialog::SiteDialog(ToolSession& session, std::vector<AdapterAddress> adapters, QString program, QWidget* parent)
    : QDialog(parent),
      session_(session),
      program_(program.isEmpty() ? DefaultProgram() : std::move(program)),
      adapters_(std::move(adapters))
{
    setObjectName(QStringLiteral("TSiteDlg"));
    setWindowTitle(tr("複数のR/Wを更新"));
    setAcceptDrops(false);  // the image is the main window's; nothing is dropped here
    BuildWidgets(adapters_);
    // The version field starts with the loaded image's ROM version; rows are only ticked from it
    // once the field is edited or a survey ends.
    version_->setText(ImageRomVersion(session_.Image()));
    RefreshCommands();
}

// Gives a still-running restore process up to kStopGraceMs to finish before restore_ is destroyed
// with the dialog.
SiteDialog::~SiteDialog()
{
    if (restore_ && restore_->state() != QProcess::NotRunning) {
        restore_->waitForFinished(FleetRun::kStopGraceMs);
    }
}

void SiteDialog::BuildWidgets(const std::vector<AdapterAddress>& adapters)
{
    auto* layout = new QVBoxLayout(this);
    auto* where = new QGridLayout;
    where->addWidget(new QLabel(tr("検索先:"), this), 0, 0);
    adapter_ = new QComboBox(this);
    adapter_->setObjectName(QStringLiteral("CB_Adapter"));
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        // An adapter without a directed broadcast gets no item. Each item's data is the adapter's
        // index i, not its combo position, because skipped adapters leave gaps.
        const std::optional<quint32> broadcast = DirectedBroadcast(adapters[i].address, adapters[i].netmask);
        if (broadcast) {
            adapter_->addItem(QStringLiteral("%1 (%2)").arg(QHostAddress(*broadcast).toString(),
                                                            QHostAddress(adapters[i].address).toString()),
                              static_cast<int>(i));
        }
    }
    where->addWidget(adapter_, 0, 1);
    where->addWidget(new QLabel(tr("または範囲:"), this), 0, 2);
    range_ = new QLineEdit(this);
    range_->setObjectName(QStringLiteral("Ed_Range"));
    range_->setPlaceholderText(QStringLiteral("A.B.C.D-E / A.B.C.D/NN"));
    where->addWidget(range_, 0, 3);
    where->addWidget(new QLabel(tr("ポート:"), this), 0, 4);
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("Ed_Port"));
    port_->setRange(1, 65535);
    port_->setValue(kDefaultTcpPort);
    where->addWidget(port_, 0, 5);
    search_ = PlainButton(tr("検索"), "BT_Search", this);
    connect(search_, &QPushButton::clicked, this, &SiteDialog::BT_SearchClick);
    where->addWidget(search_, 0, 6);
    survey_ = PlainButton(tr("調査"), "BT_Survey", this);
    connect(survey_, &QPushButton::clicked, this, &SiteDialog::BT_SurveyClick);
    where->addWidget(survey_, 0, 7);
    where->setColumnStretch(3, 1);
    layout->addLayout(where);

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel(tr("書き込むバージョン:"), this));
    version_ = new QLineEdit(this);
    version_->setObjectName(QStringLiteral("Ed_Version"));
    // The same field is also the version the rows are ticked against (TickForVersion, TakeSurvey).
    version_->setMaxLength(9);
    version_->setToolTip(tr("このバージョンでないR/Wにチェックを付けます"));
    connect(version_, &QLineEdit::textEdited, this, &SiteDialog::OnVersionEdited);
    versionRow->addWidget(version_);
    versionRow->addStretch(1);
    layout->addLayout(versionRow);

    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("TB_Sites"));
    table_->setHorizontalHeaderLabels({QString(), tr("アドレス"), QStringLiteral("MAC"), tr("DSファーム"),
                                       tr("ROMバージョン"), tr("機種"), tr("状態"), tr("対処")});
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(kState, QHeaderView::Stretch);
    // Fires for changes made in code as well; OnItemChanged filters those out with filling_.
    connect(table_, &QTableWidget::cellChanged, this, &SiteDialog::OnItemChanged);
    layout->addWidget(table_, 1);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("ST_Summary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("ST_Message"));
    message_->setWordWrap(true);
    QPalette warning = message_->palette();
    warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
    message_->setPalette(warning);
    layout->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    update_ = PlainButton(tr("選択したR/Wを更新"), "BT_Update", this);
    connect(update_, &QPushButton::clicked, this, &SiteDialog::BT_UpdateClick);
    stop_ = PlainButton(tr("中止"), "BT_Stop", this);
    connect(stop_, &QPushButton::clicked, this, &SiteDialog::BT_StopClick);
    close_ = PlainButton(tr("閉じる"), "BT_Close", this);
    connect(close_, &QPushButton::clicked, this, &SiteDialog::reject);
    buttons->addWidget(update_);
    buttons->addWidget(stop_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    // Window size for eight rows without a scroll bar.
    resize(860, 500);  // eight rows without a scroll bar
}

QString SiteDialog::StillRunningText()
{
    return tr("実行中です。終わるまでお待ちください。");
}

QString SiteDialog::NgAdviceText()
{
    return tr("NGのR/Wは電源を入れ直してから「再書き込み」を押してください。");
}

QString SiteDialog::ReportText(const QString& reportFile)
{
    return tr("レポート: %1").arg(reportFile);
}

bool SiteDialog::Running() const
{
    // Three activities count: a search in progress, a fleet run not yet done, and a restore
    // process that has not stopped. shownRunning_ is kept apart from them.
    return searching_ || (run_ && !run_->Done()) || (restore_ && restore_->state() != QProcess::NotRunning);
}

void SiteDialog::Say(const QString& text)
{
    message_->setText(text);
}

void SiteDialog::SayCloseRefused()
{
    Say(tr("R/Wの更新中は閉じられません。「中止」を押すと、書き込み中のR/Wが終わってから止まります。"));
}

void SiteDialog::ShowRows(const QList<SiteRow>& rows)
{
    // Replaces the rows from outside and rebuilds the table before the commands are refreshed.
    rows_ = rows;
    BuildTable();
    RefreshCommands();
}

void SiteDialog::ShowSummary(const QString& summary)
{
    summary_->setText(summary);
}

void SiteDialog::ShowRunning(bool running)
{
    // A running state reported from outside, which locks the commands just as Running() does.
    shownRunning_ = running;
    RefreshCommands();
}

void SiteDialog::BuildTable()
{
    // Suppresses OnItemChanged while items are created; setRowCount(0) first drops the old items
    // and action widgets.
    filling_ = true;
    table_->setRowCount(0);
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < rows_.size(); ++row) {
        // Only the columns before kActions get items; the actions column gets the button widget
        // below.
        for (int column = 0; column < kActions; ++column) {
            table_->setItem(row, column, new QTableWidgetItem);
        }
        auto* actions = new QWidget(table_);
        auto* box = new QHBoxLayout(actions);
        box->setContentsMargins(2, 0, 2, 0);
        box->setSpacing(4);
        QPushButton* rewrite = PlainButton(tr("再書き込み"), kRewriteButton, actions);
        rewrite->setToolTip(NgAdviceText());
        // The lambdas capture the row index, which stays valid until the next rebuild replaces
        // these buttons.
        connect(rewrite, &QPushButton::clicked, this, [this, row] { RewriteRow(row); });
        QPushButton* restore = PlainButton(tr("設定の書き戻し"), kRestoreButton, actions);
        connect(restore, &QPushButton::clicked, this, [this, row] { RestoreRow(row); });
        QPushButton* log = PlainButton(tr("ログ"), kLogButton, actions);
        connect(log, &QPushButton::clicked, this, [this, row] { ShowLog(row); });
        box->addWidget(rewrite);
        box->addWidget(restore);
        box->addWidget(log);
        box->addStretch(1);
        table_->setCellWidget(row, kActions, actions);
        RefreshRow(row);
    }
    filling_ = false;
}

void SiteDialog::RefreshRow(int row)
{
    // Saves and restores filling_, so a call from inside BuildTable leaves it set.
    const bool wasFilling = filling_;
    filling_ = true;
    const SiteRow& site = rows_.at(row);
    QTableWidgetItem* check = table_->item(row, kCheck);
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // The tick can only be changed while idle; its state is still shown during a run.
    if (!Running() && !shownRunning_) {
        flags |= Qt::ItemIsUserCheckable;
    }
    check->setFlags(flags);
    check->setCheckState(site.checked ? Qt::Checked : Qt::Unchecked);
    table_->item(row, kAddress)->setText(QStringLiteral("%1:%2").arg(site.address).arg(site.port));
    table_->item(row, kMac)->setText(site.mac);
    table_->item(row, kServerFirmware)->setText(site.serverFirmware);
    table_->item(row, kRomVersion)->setText(site.romVersion);
    table_->item(row, kModel)->setText(site.model);
    table_->item(row, kState)->setText(SiteStateText(site));
    // A stopped target counts as NG: it gets the red text, the advice tooltip and the rewrite
    // button.
    const bool ng = site.state == SiteRowState::Ng || site.state == SiteRowState::Stopped;
    table_->item(row, kState)->setForeground(ng ? QColor(176, 0, 0) : palette().color(QPalette::Text));
    table_->item(row, kState)->setToolTip(ng ? NgAdviceText() : QString());
    if (QWidget* actions = table_->cellWidget(row, kActions)) {
        const bool idle = !Running() && !shownRunning_;
        auto* rewrite = actions->findChild<QPushButton*>(QString::fromLatin1(kRewriteButton));
        rewrite->setVisible(ng);
        rewrite->setEnabled(idle);
        auto* restore = actions->findChild<QPushButton*>(QString::fromLatin1(kRestoreButton));
        // The restore button appears only when a backup file exists and the settings have not been
        // restored yet.
        restore->setVisible(site.settingsNotRestored && !site.settingsBackup.isEmpty());
        restore->setEnabled(idle);
        actions->findChild<QPushButton*>(QString::fromLatin1(kLogButton))->setVisible(!site.logFile.isEmpty());
    }
    filling_ = wasFilling;
}

void SiteDialog::RefreshCommands()
{
    const bool idle = !Running() && !shownRunning_;
    search_->setEnabled(idle);
    survey_->setEnabled(idle && !rows_.isEmpty());
    update_->setEnabled(idle && !rows_.isEmpty());
    // Stop stays enabled while a run is still starting targets. Once it has been interrupted, a
    // second stop has nothing left to do.
    stop_->setEnabled(shownRunning_ || (run_ && !run_->Done() && !run_->Interrupted()));
    adapter_->setEnabled(idle);
    range_->setEnabled(idle);
    port_->setEnabled(idle);
    version_->setEnabled(idle);
    // Bounded by both counts, since rows_ may differ from the table until the next BuildTable.
    for (int row = 0; row < rows_.size() && row < table_->rowCount(); ++row) {
        RefreshRow(row);
    }
}

void SiteDialog::OnItemChanged(int row, int column)
{
    // Only user ticks in the check column of an existing row reach rows_.
    if (filling_ || column != kCheck || row < 0 || row >= rows_.size()) {
        return;
    }
    rows_[row].checked = table_->item(row, kCheck)->checkState() == Qt::Checked;
}

void SiteDialog::OnVersionEdited(const QString& version)
{
    if (Running()) {
        return;
    }
    // Ticks rows against the trimmed version text; it is ignored during a run so that ticks stay
    // unchanged.
    TickForVersion(rows_, version.trimmed());
    RefreshCommands();
}

void SiteDialog::BT_SearchClick()
{
    if (Running()) {
        Say(StillRunningText());
        return;
    }
    DeviceServerSearch search;
    search.timeout = Millis(session_.Settings().site.searchMs);
    const QString range = range_->text().trimmed();
    // A typed range takes precedence over the adapter choice.
    if (!range.isEmpty()) {
        const RangeParse parsed = ParseAddressRange(range);
        if (parsed.error != RangeError::None) {
            Say(RangeProblem(parsed.error));
            return;
        }
        search.scopes.push_back(parsed.scope);
    } else {
        const int index = adapter_->currentData().toInt();
        // With no adapter item, currentData() is invalid and toInt() gives 0, which would pass the
        // index test; hence the currentIndex check.
        if (adapter_->currentIndex() < 0 || index < 0 || static_cast<std::size_t>(index) >= adapters_.size()) {
            Say(tr("検索先のネットワークがありません。範囲を入力してください。"));
            return;
        }
        const AdapterAddress& adapter = adapters_[static_cast<std::size_t>(index)];
        search.scopes.push_back(*AdapterScope(adapter.address, adapter.netmask));
    }
    // Set before the search so that Running() is true and a close request cancels it through
    // searchStop_.
    searching_ = true;
    searchStop_ = std::make_unique<CancelToken>();
    Say(tr("検索中..."));
    summary_->clear();
    // Commands are disabled before the search call.
    RefreshCommands();
    const DiscoveryResult found = session_.FindDeviceServers(search, searchStop_.get());
    searching_ = false;
    // The earlier rows stay when the UDP port cannot be bound.
    if (found.end == DiscoveryEnd::CannotBind) {
        Say(tr("検索できませんでした (UDPポートを開けません)。"));
        RefreshCommands();
        return;
    }
    // The found servers replace every row, all at the port the spin box shows now.
    rows_ = RowsFromSearch(found, port_->value());
    BuildTable();
    Say(rows_.isEmpty() ? tr("デバイスサーバーが見つかりませんでした。")
                        : tr("%1台のデバイスサーバーが見つかりました。").arg(rows_.size()));
    RefreshCommands();
}

void SiteDialog::BT_SurveyClick()
{
    if (Running()) {
        Say(StillRunningText());
        return;
    }
    // A survey covers every row, ticked or not.
    QList<int> all;
    for (int row = 0; row < rows_.size(); ++row) {
        all << row;
    }
    StartRun(SiteJob::Survey, all);
}

void SiteDialog::BT_UpdateClick()
{
    if (Running()) {
        Say(StillRunningText());
        return;
    }
    QList<int> ticked;
    for (int row = 0; row < rows_.size(); ++row) {
        if (rows_[row].checked) {
            ticked << row;
        }
    }
    if (ticked.isEmpty()) {
        Say(tr("更新するR/Wにチェックを付けてください。"));
        return;
    }
    StartRun(SiteJob::Update, ticked);
}

void SiteDialog::RewriteRow(int row)
{
    if (Running()) {
        Say(StillRunningText());
        return;
    }
    if (row >= 0 && row < rows_.size()) {
        // A rewrite runs one row only and, in StartRun, always with a single job.
        StartRun(SiteJob::Rewrite, {row});
    }
}

void SiteDialog::BT_StopClick()
{
    if (run_ && !run_->Done()) {
        Say(tr("中止します。書き込み中のR/Wが終わるまでお待ちください。"));
        // Stops only the starting of further targets; targets already being written run to their
        // end.
        run_->StopStarting();
        RefreshCommands();
    }
}

// Returns nullopt after saying why, an empty string when the loaded image equals the built-in
// firmware, or else the path of the image written as image.mot into the run's log folder.
std::optional<QString> SiteDialog::ImageFileFor(const QString& logDir)
{
    const FirmwareImage& image = session_.Image();
    if (!image.ImageLoaded()) {
        Say(tr("書き込むファームウェアがありません。ファームウェアのファイルを読み込んでください。"));
        return std::nullopt;
    }
    // The built-in firmware is every child's own: no file needed.
    FirmwareImage builtIn;
    // Builds the built-in firmware for the same MCU and ROM size as the loaded image, so that the
    // two byte spans are comparable.
    builtIn.SelectTargetDevice(image.CpuType(), image.RomSizeIndex());
    builtIn.ClearImage();
    const QByteArray raw = EmbeddedFirmwareImage();
    builtIn.WriteAt(0, {reinterpret_cast<const std::uint8_t*>(raw.constData()), static_cast<std::size_t>(raw.size())});
    if (std::ranges::equal(builtIn.Bytes(), image.Bytes())) {
        return QString();
    }
    // A dropped file (or files laid over each other): the image as the window holds it.
    const QString path = QDir(logDir).filePath(QStringLiteral("image.mot"));
    const FileWriteResult written = WriteFirmwareFile(
        path, FlashWindow{.startAddress = image.RomStartAddress(), .bytes = image.Bytes()},
        FirmwareFileOrigin{.romVersion = ImageRomVersion(image).toLatin1(), .read = QDateTime::currentDateTime()},
        ExistingFile::Keep);
    if (!written.ok) {
        Say(tr("ファームウェアを書き出せません: %1").arg(written.error));
        return std::nullopt;
    }
    return path;
}

bool SiteDialog::StartRun(SiteJob job, const QList<int>& rows)
{
    if (rows.isEmpty()) {
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString backups = session_.BackupFolder();
    SiteRunRequest request;
    request.job = job;
    request.settings = session_.Settings();
    request.program = program_;
    // Other jobs use the configured parallel count clamped to [kMinJobs, kMaxJobs].
    request.jobs = job == SiteJob::Rewrite
                       ? 1
                       : std::clamp(request.settings.site.jobs, SiteSettings::kMinJobs, SiteSettings::kMaxJobs);
    // An empty path means the folder could not be made, and nothing is started.
    request.logDir = MakeFleetLogDir(SiteLogDir(backups, now));
    if (request.logDir.isEmpty()) {
        Say(tr("記録用のフォルダを作れません: %1").arg(SiteLogDir(backups, now)));
        return false;
    }
    // A survey writes no firmware and so needs neither an image file nor a report.
    if (job != SiteJob::Survey) {
        const std::optional<QString> image = ImageFileFor(request.logDir);
        if (!image) {
            return false;
        }
        request.imageFile = *image;
        request.reportFile = SiteReportFile(backups, now);
    }
    QList<FleetTarget> targets;
    for (int row : rows) {
        // The row indices must be valid in rows_; every caller builds them from rows_.
        targets << rows_[row].Target();
    }
    FleetRunSetup setup = SiteRunSetup(request);
    setup.info.toolVersion = ProductVersion();
    // Four upper-case hex digits, zero-padded: a checksum of 0x3a gives "003A". Surveys leave it
    // empty.
    setup.info.imageCrc =
        job == SiteJob::Survey
            ? QString()
            : QStringLiteral("%1").arg(session_.Image().ImageChecksum(), 4, 16, QLatin1Char('0')).toUpper();
    // Replaces and destroys any earlier run; Running() has already ruled out one still going.
    run_ = std::make_unique<FleetRun>(targets, std::move(setup));
    job_ = job;
    runRows_ = rows;
    reportFile_.clear();
    // Shows each target's initial state before anything starts.
    for (int index = 0; index < runRows_.size(); ++index) {
        TakeRunState(index);
    }
    // These signals carry the target's index into runRows_, the same index TakeRunState expects.
    connect(run_.get(), &FleetRun::TargetStarted, this, &SiteDialog::TakeRunState);
    connect(run_.get(), &FleetRun::TargetProgressed, this, &SiteDialog::TakeRunState);
    connect(run_.get(), &FleetRun::TargetEnded, this, &SiteDialog::TakeRunState);
    connect(run_.get(), &FleetRun::AllDone, this, &SiteDialog::RunDone);
    summary_->clear();
    Say(job == SiteJob::Survey ? tr("調査中...") : tr("更新中..."));
    // Started only after the signals are connected, so no early report is missed.
    run_->Start();
    RefreshCommands();
    return true;
}

void SiteDialog::TakeRunState(int index)
{
    if (!run_ || index < 0 || index >= runRows_.size()) {
        return;
    }
    const TargetRun& run = run_->Runs().at(index);
    SiteRow& row = rows_[runRows_[index]];
    // Survey results are judged against the version field's text. Running survey targets, and
    // every update or rewrite target, take TakeUpdate.
    if (job_ == SiteJob::Survey && run.result != TargetResult::None) {
        TakeSurvey(row, run, version_->text().trimmed());
    } else {
        TakeUpdate(row, run);
    }
    RefreshRow(runRows_[index]);
}

void SiteDialog::RunDone()
{
    // A final pass, so each row shows its target's last state even if a signal was missed.
    for (int index = 0; index < runRows_.size(); ++index) {
        TakeRunState(index);
    }
    const QList<TargetRun>& runs = run_->Runs();
    QString summary = SiteSummary(runs, job_ == SiteJob::Survey, run_->Interrupted());
    if (job_ != SiteJob::Survey) {
        // The exit code is 0 only when every target succeeded and the run was not interrupted; it
        // is 1 otherwise.
        run_->Complete(FleetSucceeded(runs) && !run_->Interrupted() ? 0 : 1);
        const FileWriteResult written = run_->WriteReport();
        if (written.ok) {
            reportFile_ = run_->Setup().reportFile;
            summary += QLatin1Char('\n') + ReportText(reportFile_);
        } else {
            summary += QLatin1Char('\n') + tr("レポートを書けません: %1").arg(written.error);
        }
    }
    summary_->setText(summary);
    // Checks every row, not just those in this run, so an NG left over from an earlier run keeps
    // the advice shown.
    const bool anyNg = std::any_of(rows_.begin(), rows_.end(), [](const SiteRow& row) {
        return row.state == SiteRowState::Ng || row.state == SiteRowState::Stopped;
    });
    Say(anyNg ? NgAdviceText() : QString());
    RefreshCommands();
}

void SiteDialog::RestoreRow(int row)
{
    if (Running()) {
        Say(StillRunningText());
        return;
    }
    if (row < 0 || row >= rows_.size() || rows_[row].settingsBackup.isEmpty()) {
        return;
    }
    const SiteRow& site = rows_[row];
    const PrintedRun printed{.host = site.address, .port = site.port, .settings = session_.Settings()};
    QStringList arguments = SettingsRestoreArguments(printed, site.settingsBackup);
    if (!site.logFile.isEmpty()) {
        const QFileInfo log(site.logFile);
        // The restore log sits beside the row's log: a log "run/a.log" gives
        // "run/a_settings-restore.log", because completeBaseName drops only the last suffix.
        arguments << QStringLiteral("--log")
                  << log.dir().filePath(log.completeBaseName() + QStringLiteral("_settings-restore.log"));
    }
    // Replaces the previous restore process, which has stopped, since Running() was false.
    restore_ = std::make_unique<QProcess>();
    restoreRow_ = row;
    connect(restore_.get(), &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        const bool ok = status == QProcess::NormalExit && exitCode == 0;
        // restoreRow_ is checked against rows_ again before the row is marked restored; a failed
        // restore leaves the restore button visible.
        if (restoreRow_ >= 0 && restoreRow_ < rows_.size() && ok) {
            rows_[restoreRow_].settingsNotRestored = false;
        }
        Say(ok ? tr("設定を書き戻しました。") : tr("設定の書き戻しに失敗しました。ログを確認してください。"));
        RefreshCommands();
    });
    connect(restore_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failure to start is reported here; every other ending is left to the finished
        // handler.
        if (error == QProcess::FailedToStart) {
            Say(tr("設定の書き戻しを始められません: %1").arg(restore_->errorString()));
            RefreshCommands();
        }
    });
    Say(tr("設定を書き戻しています..."));
    restore_->start(program_, arguments);
    // Called after start(), so the restore already counts as running and the commands are locked.
    RefreshCommands();
}

void SiteDialog::ShowLog(int row)
{
    if (row < 0 || row >= rows_.size()) {
        return;
    }
    const QString path = rows_[row].logFile;
    QDialog view(this);
    view.setObjectName(QStringLiteral("SiteLogView"));
    view.setWindowTitle(tr("ログ - %1").arg(QFileInfo(path).fileName()));
    auto* layout = new QVBoxLayout(&view);
    auto* name = new QLabel(path, &view);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(name);
    auto* text = new QPlainTextEdit(&view);
    text->setObjectName(QStringLiteral("SiteLogText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFile file(path);
    // The whole log is read as UTF-8; if the file cannot be opened, the reason is shown in its
    // place.
    text->setPlainText(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                      : tr("ログを開けません: %1").arg(file.errorString()));
    layout->addWidget(text);
    QPushButton* close = PlainButton(tr("閉じる"), "BT_LogClose", &view);
    connect(close, &QPushButton::clicked, &view, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    view.resize(640, 420);
    // The viewer is modal and destroyed on return; its widgets are children of it.
    view.exec();
}

void SiteDialog::closeEvent(QCloseEvent* event)
{
    if (Running()) {
        event->ignore();
        // Only a search can be cancelled here; a fleet run or restore keeps going, and the close
        // stays refused.
        if (searchStop_) {
            searchStop_->Cancel();  // a search only listens: it may end at once
        }
        SayCloseRefused();
        return;
    }
    QDialog::closeEvent(event);
}

void SiteDialog::reject()
{
    // Escape and the 閉じる button take this path and are refused on the same terms as closeEvent.
    if (Running()) {
        if (searchStop_) {
            searchStop_->Cancel();
        }
        SayCloseRefused();
        return;
    }
    QDialog::reject();
}

}  // namespace kx4
