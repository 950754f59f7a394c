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

// The form of the settings dialog as the command line fills it: whatever the
// presets, the confirmed values are the target given on the command line.
class TargetForm final : public NetworkSettingsForm {
public:
    TargetForm(QString host, int port) : host_(std::move(host)), port_(port)
    {
        const QStringList octets = host_.split('.');
        for (int i = 0; i < 4 && i < octets.size(); ++i) {
            octets_[static_cast<std::size_t>(i)] = octets[i].toInt();
        }
    }
    void SetIpModeIndex(int) override {}
    void SetIpModeEnabled(bool) override {}
    void SetClientPort(int) override {}
    int ClientPort() const override { return port_; }
    int AddressOctet(int index) const override { return octets_.at(static_cast<std::size_t>(index)); }
    void SetAddressOctet(int, int) override {}
    bool Execute() override { return true; }
    tagTCPIPPara Confirmed() const override
    {
        tagTCPIPPara target;
        target.IPMode = 0;
        target.ClientPort = port_;
        target.IPAddress = host_;
        return target;
    }

private:
    QString host_;
    int port_;
    std::array<int, 4> octets_{};
};

class NoBusyNotice final : public BusyNotice {
public:
    void Show(const QString&, const QString&) override {}
};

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

std::unique_ptr<NetworkSettingsForm> TerminalDetectionPrompts::CreateNetworkSettingsForm(const tagTCPIPPara&)
{
    return std::make_unique<TargetForm>(host_, port_);
}

std::unique_ptr<BusyNotice> TerminalDetectionPrompts::CreateBusyNotice(bool)
{
    return std::make_unique<NoBusyNotice>();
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
