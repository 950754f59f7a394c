/*
 * Runs a device server search once the dialog is shown, lists the servers found in a read-only
 * single-row grid, and accepts with the chosen row's address. RunSearch calls the search with the
 * dialog's stop token. While it runs, searching_ holds off choosing, and a close asked for
 * meanwhile cancels the search and rejects only after it returns. Grid rows and servers_ share one
 * order, so the current row indexes servers_ directly.
 */
#include "DeviceServerListDialog.h"

#include "DeviceAddress.h"
#include "LogLines.h"
#include "XPortProtocol.h"
#include "ui_DeviceServerListDialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTimer>

namespace kx4 {

DeviceServerListDialog::DeviceServerListDialog(Search search, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DeviceServerListDialog>()), search_(std::move(search))
{
    ui_->setupUi(this);
    setWindowTitle(Caption());
    QTableWidget* grid = ui_->SGServers;
    grid->setHorizontalHeaderLabels({QStringLiteral("IP Address"), QStringLiteral("ID"), QStringLiteral("Firmware"),
                                     QStringLiteral("MAC Address")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // OK stays disabled until a row is selected outside a search; double-click and OK both go
    // through Choose, which checks the same conditions.
    ui_->OKBtn->setEnabled(false);

    connect(ui_->OKBtn, &QPushButton::clicked, this, &DeviceServerListDialog::Choose);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &DeviceServerListDialog::reject);
    connect(grid, &QTableWidget::cellDoubleClicked, this, &DeviceServerListDialog::Choose);
    connect(grid, &QTableWidget::itemSelectionChanged, this,
            [this] { ui_->OKBtn->setEnabled(!searching_ && ui_->SGServers->currentRow() >= 0); });
}

DeviceServerListDialog::~DeviceServerListDialog() = default;

QString DeviceServerListDialog::Caption()
{
    return tr("デバイスサーバーの検索");
}

QString DeviceServerListDialog::SearchingText()
{
    return tr("検索しています...");
}

QString DeviceServerListDialog::FoundText(int count)
{
    return tr("%1 台のデバイスサーバーが見つかりました。接続先を選んでください。").arg(count);
}

QString DeviceServerListDialog::NoneFoundText()
{
    return tr("デバイスサーバーが見つかりませんでした。");
}

void DeviceServerListDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // started_ keeps a second show of the dialog from running the search again.
    if (!started_) {
        started_ = true;
        // From the dialog's own event loop, once it is up.
        QTimer::singleShot(0, this, &DeviceServerListDialog::RunSearch);
    }
}

void DeviceServerListDialog::RunSearch()
{
    // The search runs to its end inside this call; stop_ is passed so that reject can ask it to
    // stop.
    searching_ = true;
    ui_->STStatus->setText(SearchingText());
    const DiscoveryResult result = search_(&stop_);
    searching_ = false;
    // Stopped by the operator, or by the program closing: nothing is chosen.
    if (closeWanted_ || result.end == DiscoveryEnd::Cancelled) {
        QDialog::reject();
        return;
    }
    servers_ = result.servers;
    ShowServers();
}

void DeviceServerListDialog::ShowServers()
{
    QTableWidget* grid = ui_->SGServers;
    grid->setRowCount(static_cast<int>(servers_.size()));
    for (int row = 0; row < static_cast<int>(servers_.size()); ++row) {
        const DiscoveredServer& server = servers_[static_cast<std::size_t>(row)];
        // The device's own bytes: controls shown escaped, a version only when it is digits.
        const QStringList cells{IPv4Text(server.address), EscapeControls(xport::DeviceIdText(server.info)),
                                xport::FirmwareVersionText(server.info).value_or(QStringLiteral("-")),
                                xport::MacText(server.info)};
        for (int column = 0; column < cells.size(); ++column) {
            grid->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        }
    }
    ui_->STStatus->setText(servers_.empty() ? NoneFoundText() : FoundText(static_cast<int>(servers_.size())));
    if (!servers_.empty()) {
        // Selecting the first row fires itemSelectionChanged after searching_ has been cleared, so
        // OK becomes enabled at once.
        grid->selectRow(0);
        grid->setFocus();
    }
}

void DeviceServerListDialog::Choose()
{
    const int row = ui_->SGServers->currentRow();
    // A click while searching or with no current row does nothing, and the bound check keeps row
    // inside servers_.
    if (searching_ || row < 0 || row >= static_cast<int>(servers_.size())) {
        return;
    }
    chosen_ = servers_[static_cast<std::size_t>(row)].address;
    accept();
}

void DeviceServerListDialog::reject()
{
    if (searching_) {
        // The dialog cannot close under the running search, so the request is recorded and the
        // search asked to stop; RunSearch then rejects.
        closeWanted_ = true;
        stop_.Cancel();
        return;  // closes when the search has returned
    }
    QDialog::reject();
}

}  // namespace kx4
