#pragma once

#include "AppSettings.h"

#include <QDialog>

#include <memory>

class QButtonGroup;

namespace Ui {
class TConfigDlg;
}

namespace kx4 {

// The environment settings dialog `TConfigDlg`: the MCU group and the window
// group of the settings on two pages. It takes the settings in (Fill) and gives
// them back (Confirm); handing them on to the controller is the caller's job.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    void Fill(const AppSettings& settings);
    // Writes what the dialog holds into `settings`; fields the dialog does not
    // show (fCpuProg, the keys, the network group) are left alone.
    void Confirm(AppSettings& settings) const;

    // RGProgSpeed's item index, -1 when no speed is chosen.
    int SpeedIndex() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetSpeedIndex(int index);

    std::unique_ptr<Ui::TConfigDlg> ui_;
    QButtonGroup* speedButtons_ = nullptr;
};

// The "環境設定..." command: shows the dialog filled from `settings` and, when
// the operator confirms with "OK", writes the dialog back into `settings` and
// returns true. "キャンセル" leaves `settings` untouched and returns false.
bool MnSetConfigClick(QWidget* parent, AppSettings& settings);

}  // namespace kx4
