#pragma once

#include <QString>

namespace kx4 {

// What the link layer and the loaders need from the operator's surface. The
// window shows boxes and a status bar; the command line writes to stderr.
class OperatorPrompts {
public:
    virtual ~OperatorPrompts() = default;
    // Modal error box, caption "エラー", one button "はい(&Y)".
    virtual void ShowError(const QString& text) = 0;
    // Modal message with an OK button.
    virtual void ShowNotice(const QString& text) = 0;
    // Simple text of the main window's status bar.
    virtual void SetStatusText(const QString& text) = 0;
};

// For callers that have no operator (benchmarks, some tests).
class SilentPrompts final : public OperatorPrompts {
public:
    void ShowError(const QString&) override {}
    void ShowNotice(const QString&) override {}
    void SetStatusText(const QString&) override {}
};

}  // namespace kx4
