#pragma once

#include "LogPane.h"
#include "OperatorPrompts.h"
#include "RunLogFile.h"

#include <QString>

#include <cstdio>

namespace kx4::cli {

// `--log FILE`: the run's surfaces, each also writing what it shows into the log file,
// time-stamped: the log pane's lines as stdout prints them (control characters shown
// as \xNN), a message box as "エラー: " and its text, and the command line's own stderr
// lines. stdout and stderr stay as they were.
class RecordedLogPane final : public LogPane {
public:
    RecordedLogPane(LogPane& shown, RunLogFile& file) : shown_(shown), file_(file) {}
    int LineCount() const override { return shown_.LineCount(); }
    void Clear() override { shown_.Clear(); }  // the file keeps every line
    void AppendLine(const QString& text) override;

private:
    LogPane& shown_;
    RunLogFile& file_;
};

class RecordedPrompts final : public OperatorPrompts {
public:
    RecordedPrompts(OperatorPrompts& shown, RunLogFile& file) : shown_(shown), file_(file) {}
    void ShowError(const QString& text) override;
    void ShowNotice(const QString& text) override;
    void SetStatusText(const QString& text) override { shown_.SetStatusText(text); }

private:
    OperatorPrompts& shown_;
    RunLogFile& file_;
};

// A line of the command line's own on stderr (TEXT ends with a newline), and in the log file.
void PrintRecorded(RunLogFile& file, const QString& text);

}  // namespace kx4::cli
