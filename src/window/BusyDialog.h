#pragma once

#include "DetectionView.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TGuage1Dlg;
}

namespace kx4 {

// The busy dialog `TGuage1Dlg` as the start-up detection uses it: a non-modal
// window without system menu or close box that shows a caption and the line in
// `Label1`; `Panel2` with `ProgressBar1` and `Button1` ("&Cancel") stay hidden.
// Destroying it hides and closes it.
class BusyDialog : public QWidget, public BusyNotice {
    Q_OBJECT

public:
    // Created hidden; the detection's search notice stays on top of the other.
    explicit BusyDialog(bool stayOnTop, QWidget* parent = nullptr);
    ~BusyDialog() override;

    void Show(const QString& caption, const QString& label) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TGuage1Dlg> ui_;
};

}  // namespace kx4
