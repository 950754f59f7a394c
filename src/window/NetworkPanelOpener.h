#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kx4 {

// Opens the operating system's network connections panel (the dialog's
// "ネットワーク接続..." button).
class NetworkPanelOpener {
public:
    virtual ~NetworkPanelOpener() = default;
    // parent: the window a notice belongs to when the panel cannot be opened.
    virtual void OpenNetworkPanel(QWidget* parent) = 0;
};

// A network settings program of a Linux desktop with its fixed arguments.
struct PanelProgram {
    QString name;  // as looked up in PATH
    QStringList arguments;
    QString path;  // absolute path found in PATH (empty in the candidate list)
};

// Starts the first usual network settings program found in PATH, detached:
// nm-connection-editor, GNOME's and KDE's settings pages, Cinnamon's. When none
// is installed (or it does not start) an information box says so. Arguments are
// fixed; nothing the operator typed reaches the command.
class DesktopNetworkPanelOpener final : public NetworkPanelOpener {
public:
    void OpenNetworkPanel(QWidget* parent) override;

    // The programs tried, in order.
    static const QList<PanelProgram>& Candidates();
    // The first candidate in PATH, with its absolute path filled in.
    static std::optional<PanelProgram> FindPanelProgram();
    // Text of the notice when no candidate is installed.
    static QString NotFoundNotice();
};

}  // namespace kx4
