#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class RewriteSettingsDialog;
}

namespace kx4 {

// `TConfErrDlg`: whether the next update is a re-write (the R/W's flash was left
// half written by a failed update, so the start-up check skips the search).
// "設定" confirms, "キャンセル" leaves everything as it was.
class RewriteSettingsDialog final : public QDialog {
    Q_OBJECT

public:
    explicit RewriteSettingsDialog(QWidget* parent = nullptr);
    ~RewriteSettingsDialog() override;

    void SetRewrite(bool rewrite);  // CBReWrite
    bool Rewrite() const;

private:
    std::unique_ptr<Ui::RewriteSettingsDialog> ui_;
};

}  // namespace kx4
