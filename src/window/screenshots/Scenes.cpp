#include "Scenes.h"

#include "AboutBox.h"
#include "BusyDialog.h"
#include "ProgressDialog.h"
#include "Settings.h"
#include "SettingsDialog.h"

#include <QTabWidget>

namespace kx4::screenshots {
namespace {

std::unique_ptr<QWidget> SettingsPage(int page)
{
    auto dialog = std::make_unique<SettingsDialog>();
    dialog->Fill(AppSettings{});
    dialog->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(page);
    return dialog;
}

std::unique_ptr<QWidget> DetectionBusyNotice()
{
    auto dialog = std::make_unique<BusyDialog>(true);
    dialog->Show(QStringLiteral("しばらくお待ちください"), QStringLiteral("------- Check KX4 R/W ----------"));
    return dialog;
}

// The progress dialog while the write step runs.
std::unique_ptr<QWidget> ProgressWriting()
{
    auto dialog = std::make_unique<ProgressDialog>();
    dialog->Open();
    dialog->SetTopText(QStringLiteral("書き込み中は、電源を切らないでください"));
    dialog->SetMainText(QStringLiteral("ライト中..."));
    return dialog;
}

// The progress dialog with the verdict, just before it closes.
std::unique_ptr<QWidget> ProgressVerdict(bool ok)
{
    auto dialog = std::make_unique<ProgressDialog>();
    dialog->Open();
    dialog->SetMainFontSize(72);
    if (ok) {
        dialog->SetTopText(QStringLiteral("アップデートが正常に終了しました"));
        dialog->SetMainText(QStringLiteral("OK"), TextColour::Blue);
    } else {
        dialog->SetTopText(QStringLiteral("アップデートに失敗しました"));
        dialog->SetMainText(QStringLiteral("NG"), TextColour::Red);
    }
    return dialog;
}

}  // namespace

std::vector<Scene> AllScenes()
{
    return {
        {QStringLiteral("TConfigDlg-mcu"), [] { return SettingsPage(0); }},
        {QStringLiteral("TConfigDlg-program"), [] { return SettingsPage(1); }},
        {QStringLiteral("TGuage1Dlg-detection"), DetectionBusyNotice},
        {QStringLiteral("TConfirm1Dlg-writing"), ProgressWriting},
        {QStringLiteral("TConfirm1Dlg-ok"), [] { return ProgressVerdict(true); }},
        {QStringLiteral("TConfirm1Dlg-ng"), [] { return ProgressVerdict(false); }},
        {QStringLiteral("TAboutBox"), [] { return std::make_unique<AboutBox>(); }},
    };
}

}  // namespace kx4::screenshots
