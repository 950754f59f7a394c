#include "RecordedSurfaces.h"

#include "Print.h"

#include <QStringList>

namespace kx4::cli {
namespace {

void AppendLines(RunLogFile& file, const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        file.Append(line);
    }
}

}  // namespace

void RecordedLogPane::AppendLine(const QString& text)
{
    shown_.AppendLine(text);
    file_.Append(text);
}

void RecordedPrompts::ShowError(const QString& text)
{
    shown_.ShowError(text);
    AppendLines(file_, QStringLiteral("エラー: ") + text);
}

void RecordedPrompts::ShowNotice(const QString& text)
{
    shown_.ShowNotice(text);
    AppendLines(file_, QStringLiteral("エラー: ") + text);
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
