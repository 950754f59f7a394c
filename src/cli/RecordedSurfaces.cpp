#include "RecordedSurfaces.h"

#include "Print.h"
#include "TerminalSurfaces.h"

#include <QCoreApplication>
#include <QStringList>

namespace kx4::cli {
namespace {

// Each line as the terminal shows it: text from the device (a ROM version holding
// ESC [2J) cannot drive the terminal of whoever reads the log later.
void AppendLines(RunLogFile& file, const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        file.Append(TerminalText(line));
    }
}

}  // namespace

void RecordedLogPane::AppendLine(const QString& text)
{
    shown_.AppendLine(text);
    file_.Append(TerminalText(text));  // one line, as stdout prints it
}

void RecordedPrompts::ShowError(const QString& text)
{
    shown_.ShowError(text);
    AppendLines(file_, QCoreApplication::translate("kx4::cli::TerminalPrompts", "エラー: ") + text);
}

void RecordedPrompts::ShowNotice(const QString& text)
{
    shown_.ShowNotice(text);
    AppendLines(file_, QCoreApplication::translate("kx4::cli::TerminalPrompts", "エラー: ") + text);
}

void PrintRecorded(RunLogFile& file, const QString& text)
{
    Print(stderr, text);
    QString line = text;
    if (line.endsWith(QLatin1Char('\n'))) {
        line.chop(1);
    }
    AppendLines(file, line);
}

}  // namespace kx4::cli
