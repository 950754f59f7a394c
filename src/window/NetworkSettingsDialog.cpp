/*
 * Implements the PC-side TCP/IP dialog: the constructor lists the adapters in a grid, fills the
 * mode, port and octet boxes from the current parameters, and proposes an adapter whose netmask
 * decides which octet boxes stay editable. selectedRow_ (1-based, 0 for none) ties together the
 * grid colouring, the octet lock, the search scope and the search button's state, and a grid click
 * moves it. OKBtnClick packs the boxes into para_, which Confirmed returns; the re-write mode
 * changes through a nested dialog whether or not OK follows.
 */
#include "NetworkSettingsDialog.h"

#include "DeviceAddress.h"
#include "DeviceServerDefaults.h"
#include "DeviceServerListDialog.h"
#include "NetworkPanelOpener.h"
#include "RadioGroup.h"
#include "RewriteSettingsDialog.h"
#include "ui_NetworkSettingsDialog.h"

#include <QHeaderView>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#include <utility>

namespace kx4 {

namespace {

constexpr int kIpAddressColumnWidth = 225;
constexpr int kNetmaskColumnWidth = 175;
constexpr int kGridRowHeight = 24;
constexpr int kVisibleAdapterRows = 4;  // below the header row
constexpr int kCellTextIndent = 2;
// Item index of the client choice in RGIPMode; any other index counts as server mode in
// RGIPModeClick.
constexpr int kClientModeItem = 0;

QString FactoryDefaultText(int number, const DeviceServerDefault& factory)
{
    return QStringLiteral("Default%1:  %2(%3)").arg(number).arg(factory.Address()).arg(factory.tcpPort);
}

// Paints the adapter cells the way the grid always has: the cell's fill (aqua for
// the selected adapter, the grid's colour otherwise) and black text 2 pixels in
// from the left edge, at the top. The view's own selection and focus marks are
// not drawn; the aqua row is the selection.
class GridCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A cell without a background brush (NoBrush) falls back to the palette's base colour, so
        // unselected rows show the grid's own fill.
        const QBrush fill = index.data(Qt::BackgroundRole).value<QBrush>();
        painter->save();
        painter->fillRect(option.rect, fill.style() == Qt::NoBrush ? option.palette.base() : fill);
        painter->setFont(option.font);
        painter->setPen(QColor(Qt::black));
        painter->drawText(option.rect.adjusted(kCellTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

}  // namespace

NetworkSettingsDialog::NetworkSettingsDialog(const tagTCPIPPara& current, std::vector<AdapterAddress> adapters,
                                             bool rewrite, NetworkPanelOpener& opener, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::NetworkSettingsDialog>()),
      para_(current),
      adapters_(std::move(adapters)),
      rewriteMode_(rewrite ? 1 : 0),
      opener_(opener)
{
    ui_->setupUi(this);
    // The maxima are set before any value, so setValue below clamps a stored port above
    // kWindowMaxPort to that maximum.
    ui_->Ed_SPortNum->setMaximum(kWindowMaxPort);
    ui_->Ed_CPortNum->setMaximum(kWindowMaxPort);
    setWindowTitle(Caption());
    ipMode_ = new RadioGroup(ui_->RGIPMode);
    rsSpeed_ = new RadioGroup(ui_->RGRSSpeed);
    // The boxes are held most significant first; ShowAddress, LockOctetsOf, AddressOctet and
    // OKBtnClick all index them in this order.
    octetBoxes_ = {ui_->Ed_CIP1, ui_->Ed_CIP2, ui_->Ed_CIP3, ui_->Ed_CIP4};
    ui_->Label2->setText(FactoryDefaultText(1, kFactoryDefault1));
    ui_->Label3->setText(FactoryDefaultText(2, kFactoryDefault2));
    SetUpGrid();

    connect(ipMode_, &RadioGroup::Clicked, this, &NetworkSettingsDialog::RGIPModeClick);
    // The hidden speed group shares the handler; it has no effect of its own.
    connect(rsSpeed_, &RadioGroup::Clicked, this, &NetworkSettingsDialog::RGIPModeClick);
    connect(ui_->StringGrid1, &QTableWidget::cellClicked, this, &NetworkSettingsDialog::StringGrid1Click);
    connect(ui_->StringGrid1, &QTableWidget::currentCellChanged, this, &NetworkSettingsDialog::StringGrid1Click);
    connect(ui_->BtNetwork, &QPushButton::clicked, this, &NetworkSettingsDialog::BtNetworkClick);
    connect(ui_->MnBtErr, &QPushButton::clicked, this, &NetworkSettingsDialog::MnBtErrClick);
    connect(ui_->BtSearch, &QPushButton::clicked, this, &NetworkSettingsDialog::BtSearchClick);
    connect(ui_->OKBtn, &QPushButton::clicked, this, &NetworkSettingsDialog::OKBtnClick);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    FillGrid();

    ipMode_->SetItemIndex(para_.IPMode);
    ui_->Ed_SPortNum->setValue(para_.ServerPort);
    ui_->Ed_CPortNum->setValue(para_.ClientPort);

    // The stored address is parsed with leading zeros allowed; the proposal gives a 1-based grid
    // row (0 for none) and possibly an address to show.
    const AdapterProposal proposal = ProposeAdapter(adapters_, ParseIPv4(para_.IPAddress, LeadingZeros::Allowed));
    selectedRow_ = proposal.row;
    // Without any adapter the target (if there is one) stays proposed, all octets open.
    if (proposal.address) {
        ShowAddress(*proposal.address);
    }
    if (selectedRow_ > 0) {
        LockOctetsOf(adapters_[selectedRow_ - 1].netmask);
    }
    RepaintGrid();
    SelectGridRowQuietly();
    UpdateSearchButton();
}

NetworkSettingsDialog::~NetworkSettingsDialog() = default;

QString NetworkSettingsDialog::Caption()
{
    return tr("ＰＣ側のＴＣＰ／ＩＰの設定");
}

QString NetworkSettingsDialog::RewriteCaption()
{
    return tr("ＰＣ側のＴＣＰ／ＩＰの設定（再書込みモード）");
}

void NetworkSettingsDialog::SetUpGrid()
{
    QTableWidget* grid = ui_->StringGrid1;
    grid->setHorizontalHeaderLabels({QStringLiteral("IP Address"), QStringLiteral("NET MASK")});
    grid->setItemDelegate(new GridCellDelegate(grid));
    grid->setWordWrap(false);

    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->resizeSection(0, kIpAddressColumnWidth);
    header->resizeSection(1, kNetmaskColumnWidth);
    header->setFixedHeight(kGridRowHeight);

    QHeaderView* rows = grid->verticalHeader();
    rows->setMinimumSectionSize(kGridRowHeight);
    rows->setDefaultSectionSize(kGridRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);

    // Four adapter rows are visible; with more adapters a scroll bar reaches the rest.
    int width = kIpAddressColumnWidth + kNetmaskColumnWidth + 2 * grid->frameWidth();
    // With five or more adapters the vertical scroll bar is always shown and its width added, so
    // the two columns keep their full widths.
    if (adapters_.size() > kVisibleAdapterRows) {
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        width += grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    }
    // Height is one header row plus four adapter rows: 24 * (1 + 4) = 120 pixels, plus the frame
    // on both sides.
    grid->setFixedSize(width, kGridRowHeight * (1 + kVisibleAdapterRows) + 2 * grid->frameWidth());
}

void NetworkSettingsDialog::FillGrid()
{
    QTableWidget* grid = ui_->StringGrid1;
    grid->setRowCount(static_cast<int>(adapters_.size()));
    for (int i = 0; i < static_cast<int>(adapters_.size()); ++i) {
        const AdapterAddress& adapter = adapters_[i];
        grid->setItem(i, 0, new QTableWidgetItem(IPv4Text(adapter.address)));
        grid->setItem(i, 1, new QTableWidgetItem(IPv4Text(adapter.netmask)));
    }
}

void NetworkSettingsDialog::ShowAddress(quint32 address)
{
    for (int k = 0; k < 4; ++k) {
        octetBoxes_[k]->setValue(OctetOf(address, k));
    }
}

void NetworkSettingsDialog::LockOctetsOf(quint32 netmask)
{
    for (int k = 0; k < 4; ++k) {
        // A box is locked only where the mask octet is exactly 255; a partial octet such as 240
        // leaves the box editable.
        octetBoxes_[k]->setEnabled(OctetOf(netmask, k) != 255);
    }
}

void NetworkSettingsDialog::RepaintGrid()
{
    QTableWidget* grid = ui_->StringGrid1;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Compares with row + 1 because selectedRow_ is 1-based; with selectedRow_ 0 every row
        // gets the empty brush, which the delegate paints in the base colour.
        const QBrush fill = row + 1 == selectedRow_ ? QBrush(SelectedRowColour()) : QBrush();
        for (int column = 0; column < grid->columnCount(); ++column) {
            if (QTableWidgetItem* cell = grid->item(row, column)) {
                cell->setBackground(fill);
                cell->setForeground(QColor(Qt::black));
            }
        }
    }
    grid->viewport()->update();
}

// Makes the chosen adapter the grid's current row without running the click
// handler, so that focusing the grid does not move the selection to row 1.
void NetworkSettingsDialog::SelectGridRowQuietly()
{
    if (selectedRow_ == 0) {
        return;
    }
    QTableWidget* grid = ui_->StringGrid1;
    // Blocking signals keeps currentCellChanged from running StringGrid1Click, which would
    // overwrite a proposed address with the adapter's own address.
    const QSignalBlocker quiet(grid);
    grid->setCurrentCell(selectedRow_ - 1, 0);
    grid->scrollToItem(grid->item(selectedRow_ - 1, 0));
}

void NetworkSettingsDialog::StringGrid1Click()
{
    const int row = ui_->StringGrid1->currentRow();
    if (row < 0 || row >= static_cast<int>(adapters_.size())) {
        return;
    }
    selectedRow_ = row + 1;
    RepaintGrid();
    const AdapterAddress& adapter = adapters_[row];
    // A row click replaces all four octets with the adapter's own address, discarding whatever the
    // operator had typed there.
    ShowAddress(adapter.address);
    LockOctetsOf(adapter.netmask);
    UpdateSearchButton();
}

void NetworkSettingsDialog::RGIPModeClick()
{
    // Client mode enables only the client port box and server mode only the server port box; the
    // speed group also calls this, which just re-applies the same state.
    const bool client = ipMode_->ItemIndex() == kClientModeItem;
    ui_->Ed_CPortNum->setEnabled(client);
    ui_->Ed_SPortNum->setEnabled(!client);
}

void NetworkSettingsDialog::OKBtnClick()
{
    // Every value is taken, whatever the mode and whichever boxes are locked.
    para_.IPMode = ipMode_->ItemIndex();
    para_.ServerPort = ui_->Ed_SPortNum->value();
    para_.ClientPort = ui_->Ed_CPortNum->value();
    quint32 address = 0;
    for (const QSpinBox* octet : octetBoxes_) {
        // Packs the boxes most significant first: 192, 168, 1, 10 gives ((192<<8|168)<<8|1)<<8|10
        // = 0xC0A8010A; the cast keeps each value to its low 8 bits.
        address = (address << 8) | static_cast<quint8>(octet->value());
    }
    para_.IPAddress = IPv4Text(address);
    accept();
}

void NetworkSettingsDialog::BtNetworkClick()
{
    opener_.OpenNetworkPanel(this);
}

void NetworkSettingsDialog::MnBtErrClick()
{
    RewriteSettingsDialog rewriteSettings(this);
    rewriteSettings.SetRewrite(rewriteMode_ != 0);
    const bool confirmed = rewriteSettings.exec() == QDialog::Accepted;
    // Return should press 接続 again, not reopen this dialog from the button that
    // kept the focus.
    ui_->OKBtn->setFocus();
    if (!confirmed) {
        return;
    }
    // Takes effect at once, even if this dialog is cancelled afterwards.
    rewriteMode_ = rewriteSettings.Rewrite() ? 1 : 0;
    // The caption names the mode now in force, so the operator sees the re-write mode before
    // pressing 接続.
    setWindowTitle(rewriteMode_ != 0 ? RewriteCaption() : Caption());
}

void NetworkSettingsDialog::SetDeviceServerFinder(DeviceServerFinder finder)
{
    finder_ = std::move(finder);
    UpdateSearchButton();
}

std::optional<DiscoveryScope> NetworkSettingsDialog::SearchScope() const
{
    if (selectedRow_ < 1 || selectedRow_ > static_cast<int>(adapters_.size())) {
        return std::nullopt;
    }
    const AdapterAddress& adapter = adapters_[selectedRow_ - 1];
    return AdapterScope(adapter.address, adapter.netmask);
}

void NetworkSettingsDialog::UpdateSearchButton()
{
    // Enabled only when a finder is set and SearchScope yields a value; the constructor, row
    // clicks and SetDeviceServerFinder call this to keep it current.
    ui_->BtSearch->setEnabled(finder_ && SearchScope());
}

void NetworkSettingsDialog::BtSearchClick()
{
    const std::optional<DiscoveryScope> scope = SearchScope();
    if (!finder_ || !scope) {
        return;
    }
    DeviceServerListDialog list(
        [this, scope](const CancelToken* stop) { return finder_(DeviceServerSearch{.scopes = {*scope}}, stop); }, this);
    const bool chosen = list.exec() == QDialog::Accepted && list.ChosenAddress();
    ui_->OKBtn->setFocus();
    if (chosen) {
        // An answer counts only from the adapter's own network: the octets it fixes stay as they are.
        ShowAddress(*list.ChosenAddress());
    }
}

void NetworkSettingsDialog::ApplyStartupPresets()
{
    // Setting the index enables the client port box through RGIPModeClick; then the whole mode
    // group is disabled so the operator cannot switch to server mode.
    SetIpModeIndex(kClientModeItem);
    SetIpModeEnabled(false);
    SetClientPort(kDefaultClientPort);
    // Reads the first octet as the constructor left it; when it equals a factory default's first
    // octet, that default's last octet and port are taken, the first match winning, and the fourth
    // octet is written even when the port is kept.
    const int firstOctet = AddressOctet(0);
    for (const DeviceServerDefault& factory : {kFactoryDefault1, kFactoryDefault2}) {
        if (firstOctet == factory.FirstOctet()) {
            SetAddressOctet(3, factory.LastOctet());
            SetClientPort(factory.tcpPort);
            return;
        }
    }
}

void NetworkSettingsDialog::SetIpModeIndex(int itemIndex)
{
    ipMode_->SetItemIndex(itemIndex);
}

void NetworkSettingsDialog::SetIpModeEnabled(bool enabled)
{
    ui_->RGIPMode->setEnabled(enabled);
}

void NetworkSettingsDialog::SetClientPort(int port)
{
    if (!clientPortKept_) {
        ui_->Ed_CPortNum->setValue(port);
    }
}

int NetworkSettingsDialog::ClientPort() const
{
    return ui_->Ed_CPortNum->value();
}

int NetworkSettingsDialog::AddressOctet(int index) const
{
    return octetBoxes_.at(index)->value();
}

void NetworkSettingsDialog::SetAddressOctet(int index, int value)
{
    octetBoxes_.at(index)->setValue(value);
}

bool NetworkSettingsDialog::Execute()
{
    // Blocks until the dialog closes; within this file only OKBtnClick accepts, and it fills para_
    // first.
    return exec() == QDialog::Accepted;
}

tagTCPIPPara NetworkSettingsDialog::Confirmed() const
{
    // Holds the values passed to the constructor unless OKBtnClick ran, so a cancelled dialog
    // gives back the original parameters.
    return para_;
}

}  // namespace kx4
