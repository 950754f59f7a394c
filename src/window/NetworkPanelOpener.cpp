/*
 * Finds and starts a desktop network settings program for the dialog's network button.
 * OpenNetworkPanel asks FindPanelProgram for the first entry of the fixed candidate list that
 * QStandardPaths finds in PATH, then starts it detached with its fixed arguments. When none is
 * found, or the start fails, an information box under the shared caption tells the operator.
 */
#include "NetworkPanelOpener.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace kx4 {

namespace {

QString NoticeCaption()
{
    return QCoreApplication::translate("kx4::DesktopNetworkPanelOpener", "ネットワーク接続");
}

}  // namespace

const QList<PanelProgram>& DesktopNetworkPanelOpener::Candidates()
{
    static const QList<PanelProgram> candidates{
        {QStringLiteral("nm-connection-editor"), {}, {}},
        {QStringLiteral("gnome-control-center"), {QStringLiteral("network")}, {}},
        {QStringLiteral("kcmshell6"), {QStringLiteral("kcm_networkmanagement")}, {}},
        {QStringLiteral("kcmshell5"), {QStringLiteral("kcm_networkmanagement")}, {}},
        {QStringLiteral("cinnamon-settings"), {QStringLiteral("network")}, {}},
    };
    return candidates;
}

std::optional<PanelProgram> DesktopNetworkPanelOpener::FindPanelProgram()
{
    // Iterates by value, so the shared static list keeps its empty paths; only the returned copy
    // gets its path filled in.
    for (PanelProgram candidate : Candidates()) {
        candidate.path = QStandardPaths::findExecutable(candidate.name);
        if (!candidate.path.isEmpty()) {
            return candidate;
        }
    }
    return std::nullopt;
}

QString DesktopNetworkPanelOpener::NotFoundNotice()
{
    QStringList names;
    for (const PanelProgram& candidate : Candidates()) {
        names << candidate.name;
    }
    // Lists every candidate name joined by ", ", e.g. "nm-connection-editor, gnome-control-center,
    // ...", so the operator sees which programs were looked for.
    return QCoreApplication::translate("kx4::DesktopNetworkPanelOpener",
                                       "ネットワーク設定のプログラムが見つかりませんでした。\n(%1)")
        .arg(names.join(QStringLiteral(", ")));
}

void DesktopNetworkPanelOpener::OpenNetworkPanel(QWidget* parent)
{
    const std::optional<PanelProgram> program = FindPanelProgram();
    if (!program) {
        QMessageBox::information(parent, NoticeCaption(), NotFoundNotice());
        return;
    }
    if (!QProcess::startDetached(program->path, program->arguments)) {
        QMessageBox::information(
            parent, NoticeCaption(),
            QCoreApplication::translate("kx4::DesktopNetworkPanelOpener", "%1 を起動できませんでした。")
                .arg(program->name));
    }
}

}  // namespace kx4
