#pragma once

#include "LogPane.h"
#include "OperatorPrompts.h"

#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace kx4 {

// The log pane `SPTMemo`: a read-only text field, one line per entry.
class MemoLogPane final : public LogPane {
public:
    explicit MemoLogPane(QPlainTextEdit& memo) : memo_(memo) {}
    int LineCount() const override { return lines_; }
    void Clear() override;
    void AppendLine(const QString& text) override;
    // The lines as the operator reads them.
    QStringList Lines() const;

private:
    QPlainTextEdit& memo_;
    int lines_ = 0;
};

// Message boxes owned by the main window and its status bar. Once the window is
// closing, boxes are no longer shown: an exchange cancelled by the close must not
// stop the program with a message about its own failure.
class WindowPrompts final : public OperatorPrompts {
public:
    WindowPrompts(QWidget& owner, QStatusBar& statusBar) : owner_(&owner), statusBar_(&statusBar) {}
    // Modal box, caption "エラー", error icon, one button "はい(&Y)".
    void ShowError(const QString& text) override;
    // Modal box with an OK button.
    void ShowNotice(const QString& text) override;
    void SetStatusText(const QString& text) override;
    void SetClosing() { closing_ = true; }

private:
    QPointer<QWidget> owner_;
    QPointer<QStatusBar> statusBar_;
    bool closing_ = false;
};

}  // namespace kx4
