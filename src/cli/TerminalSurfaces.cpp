#include "TerminalSurfaces.h"

#include <QCoreApplication>

namespace kx4::cli {
namespace {

constexpr int kBarWidth = 30;

void WriteUtf8(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

}  // namespace

void ProgressLine::SetTitle(const QString& title)
{
    title_ = title;
    Redraw();
}

void ProgressLine::SetPercent(int percent)
{
    if (percent == percent_) {
        return;
    }
    percent_ = percent;
    Redraw();
}

void ProgressLine::SetAddress(const QString& address)
{
    address_ = address;
    Redraw();
}

void ProgressLine::Erase()
{
    if (enabled_ && shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }
}

void ProgressLine::Redraw()
{
    if (!enabled_ || title_.isEmpty()) {
        Erase();
        return;
    }
    const int filled = kBarWidth * std::clamp(percent_, 0, 100) / 100;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('.'));
    std::fputs("\r\033[K", stderr);
    WriteUtf8(stderr, QStringLiteral("%1 [%2] %3% %4").arg(title_, bar).arg(percent_, 3).arg(address_));
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Finish()
{
    title_.clear();
    Erase();
}

void TerminalLogPane::AppendLine(const QString& text)
{
    progress_.Erase();
    WriteUtf8(stdout, text);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    progress_.Redraw();
}

void TerminalPrompts::ShowError(const QString& text)
{
    progress_.Erase();
    WriteUtf8(stderr, QStringLiteral("エラー: ") + text + QLatin1Char('\n'));
    std::fflush(stderr);
    progress_.Redraw();
}

void TerminalPrompts::ShowNotice(const QString& text)
{
    ShowError(text);
}

void TerminalUpdateView::SetStepTitle(const QString& text)
{
    if (!text.isEmpty()) {
        progress_.SetPercent(0);
        progress_.SetAddress(QString());
    }
    progress_.SetTitle(text);
}

void TerminalUpdateView::ProcessEvents()
{
    QCoreApplication::processEvents();
}

}  // namespace kx4::cli
