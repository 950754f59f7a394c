#pragma once

#include "UpdateView.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TConfirm1Dlg;
}

namespace kx4 {

enum class TextColour { Default, Blue, Red };

// The update's progress dialog `TConfirm1Dlg`: `Label2` a short line at the top
// (16 px, maroon), `Label1` the large centred text ("ＭＳ ゴシック", blue), `OKBtn`
// "確認". Non-modal and on top of everything; one per update run. Its methods are
// the progress-dialog half of UpdateView, in the order the update calls them.
class ProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit ProgressDialog(QWidget* parent = nullptr);
    ~ProgressDialog() override;

    // OK button and dialog disabled, both labels empty, Label1 at 18 pt; shown,
    // brought to the foreground, events processed so that it paints.
    void Open();  // NOLINT(bugprone-virtual-near-miss): not QDialog::open(), which would make it modal
    void SetTopText(const QString& text);  // Label2
    // Label1; Default keeps the colour it has, Blue and Red are the verdict's colours.
    void SetMainText(const QString& text, TextColour colour = TextColour::Default);
    void SetMainFontSize(int points);
    // Brought to the foreground, enabled with its OK button, then closed at once:
    // the update does not wait for the operator. The owner releases it afterwards.
    void Close();

    // Until Close(), a close request (title bar, Escape) leaves it standing: its
    // "do not switch the power off" must stay up while the device is written.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TConfirm1Dlg> ui_;
    bool closable_ = false;
};

}  // namespace kx4
