#pragma once

#include <QString>

namespace kx4 {

// The log pane the operator reads. The window draws it, the command line prints
// it, tests record it. Lines reach it through the log rule of AppendLogLine.
class LogPane {
public:
    virtual ~LogPane() = default;
    virtual int LineCount() const = 0;
    virtual void Clear() = 0;
    virtual void AppendLine(const QString& text) = 0;
};

// A pane that already holds this many lines is cleared before the next one.
inline constexpr int kLogPaneLineLimit = 1000;

}  // namespace kx4
