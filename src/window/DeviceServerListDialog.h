#pragma once

#include "CancelToken.h"
#include "DeviceDiscovery.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class DeviceServerListDialog;
}

namespace kx4 {

// "デバイスサーバーの検索": runs one search for device servers as soon as it is shown
// (busy for at most the search's time-out, "キャンセル" stops it) and lists what
// answered; "選択" or a double click chooses one.
class DeviceServerListDialog final : public QDialog {
    Q_OBJECT

public:
    // The search to run; a set token ends it early.
    using Search = std::function<DiscoveryResult(const CancelToken* stop)>;

    explicit DeviceServerListDialog(Search search, QWidget* parent = nullptr);
    ~DeviceServerListDialog() override;

    // The device server the operator chose (after the dialog was accepted).
    std::optional<quint32> ChosenAddress() const { return chosen_; }
    bool Searching() const { return searching_; }

    // Cancel, Escape or the close box: stops a running search first; the dialog
    // closes once the search has returned.
    void reject() override;

    static QString Caption();
    static QString SearchingText();
    static QString FoundText(int count);
    static QString NoneFoundText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RunSearch();
    void ShowServers();
    void Choose();

    std::unique_ptr<Ui::DeviceServerListDialog> ui_;
    Search search_;
    CancelToken stop_;
    std::vector<DiscoveredServer> servers_;
    std::optional<quint32> chosen_;
    bool started_ = false;
    bool searching_ = false;
    bool closeWanted_ = false;
};

}  // namespace kx4
