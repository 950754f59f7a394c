#pragma once

#include "AdapterTable.h"
#include "CancelToken.h"
#include "SiteRows.h"
#include "SiteRun.h"

#include <QDialog>
#include <QList>
#include <QProcess>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kx4 {

class FleetRun;
class ToolSession;

// The site dialog `TSiteDlg`: finds the device servers of a network (the selected
// adapter's broadcast address or a range), surveys their R/Ws (nothing written), and
// updates the ticked ones with the image the main window holds, several at once, each
// R/W by a command-line child of its own. While a run goes on it cannot be closed.
class SiteDialog : public QDialog {
    Q_OBJECT

public:
    // `program`: the command-line program the children run; empty: kx4update-cli
    // beside this program.
    SiteDialog(ToolSession& session, std::vector<AdapterAddress> adapters, QString program = {},
               QWidget* parent = nullptr);
    ~SiteDialog() override;
    SiteDialog(const SiteDialog&) = delete;
    SiteDialog& operator=(const SiteDialog&) = delete;

    // A search, a survey, an update or a settings write-back runs.
    bool Running() const;
    const QList<SiteRow>& Rows() const { return rows_; }
    // The rows as they stand (screenshots).
    void ShowRows(const QList<SiteRow>& rows);
    void ShowSummary(const QString& summary);
    // The commands as while a run goes on (screenshots).
    void ShowRunning(bool running);
    // Says that the dialog (or the window) cannot close now.
    void SayCloseRefused();
    // The word while a run goes on, the advice for NG rows, the summary's line that
    // names the report written (screenshots show them as the dialog does).
    static QString StillRunningText();
    static QString NgAdviceText();
    static QString ReportText(const QString& reportFile);
    // The last run's report file; empty when none was written.
    const QString& ReportFile() const { return reportFile_; }

    // --- handlers -------------------------------------------------------------
    void BT_SearchClick();
    void BT_SurveyClick();
    void BT_UpdateClick();
    void BT_StopClick();
    void RewriteRow(int row);
    void RestoreRow(int row);
    void ShowLog(int row);

    // Esc, the close button: refused (with a word) while a run goes on.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWidgets(const std::vector<AdapterAddress>& adapters);
    void BuildTable();
    void RefreshRow(int row);
    void RefreshCommands();
    void Say(const QString& text);
    // Starts a run of `job` over the rows given; false (with a word why) when it cannot.
    bool StartRun(SiteJob job, const QList<int>& rows);
    void TakeRunState(int index);
    void RunDone();
    // The image file the children write: empty for the built-in firmware, else the held
    // image written into the run's log folder; nullopt (with a word why) when none.
    std::optional<QString> ImageFileFor(const QString& logDir);
    void OnVersionEdited(const QString& version);
    void OnItemChanged(int row, int column);

    ToolSession& session_;
    QString program_;
    QComboBox* adapter_ = nullptr;   // CB_Adapter
    QLineEdit* range_ = nullptr;     // Ed_Range
    QSpinBox* port_ = nullptr;       // Ed_Port
    QLineEdit* version_ = nullptr;   // Ed_Version
    QTableWidget* table_ = nullptr;  // TB_Sites
    QLabel* summary_ = nullptr;      // ST_Summary
    QLabel* message_ = nullptr;      // ST_Message
    QPushButton* search_ = nullptr;
    QPushButton* survey_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* close_ = nullptr;
    std::vector<AdapterAddress> adapters_;

    QList<SiteRow> rows_;
    std::unique_ptr<FleetRun> run_;
    SiteJob job_ = SiteJob::Survey;
    QList<int> runRows_;  // the run's target i is the row runRows_[i]
    QString reportFile_;
    std::unique_ptr<QProcess> restore_;
    int restoreRow_ = -1;
    bool searching_ = false;
    bool filling_ = false;
    bool shownRunning_ = false;
    std::unique_ptr<CancelToken> searchStop_;  // the running search's
};

}  // namespace kx4
