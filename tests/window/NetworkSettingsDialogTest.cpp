/*
 * Tests the dialog that sets the PC side's TCP/IP connection: operating mode, client and server
 * ports, and a target address edited in four octet boxes. The NetworkDialogTest fixture builds the
 * dialog from a tagTCPIPPara with fixed ports, a list of adapter addresses, a re-write flag and a
 * recording panel opener. It also provides helpers to read the octet boxes, check the adapter
 * grid's highlight and click a grid row. Modal runs are driven by WhenModalShown handlers
 * registered before Execute, after which Confirmed() and Rewrite() are read. Proposal cases pin
 * how the starting row and the locked octets follow from the target and each adapter's netmask;
 * later tests cover the grid, ports, re-write settings, fixed texts and the device server search
 * list.
 */
#include "NetworkSettingsDialog.h"

#include "DeviceServerDefaults.h"
#include "DeviceServerListDialog.h"
#include "DialogTestHelpers.h"
#include "ModalDriver.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kx4 {
namespace {

using test::Adapter;
using test::Child;
using test::ClickButton;
using test::WhenModalShown;

using Octets = std::array<int, 4>;
using OctetLocks = std::array<bool, 4>;  // true = box enabled

// Fill colour of the selected adapter row, compared exactly by ExpectAquaRow.
const QColor kAqua(0, 255, 255);

class NetworkDialogTest : public ::testing::Test {
protected:
    // Each dialog starts with server port 5000, client port 10777 and the given mode and target;
    // rewriteMode_ is read here, so a test must set it before calling Open, and opener_ collects
    // the panel requests for the whole test.
    std::unique_ptr<NetworkSettingsDialog> Open(const QString& target, std::vector<AdapterAddress> adapters,
                                                int ipMode = 0)
    {
        tagTCPIPPara current;
        current.ServerPort = 5000;
        current.IPMode = ipMode;
        current.ClientPort = 10777;
        current.IPAddress = target;
        return std::make_unique<NetworkSettingsDialog>(current, std::move(adapters), rewriteMode_ != 0, opener_);
    }

    // Reads the four octet boxes in display order, with the first octet at index 0.
    static Octets OctetValues(const QWidget& dialog)
    {
        return {Child<QSpinBox>(dialog, "Ed_CIP1")->value(), Child<QSpinBox>(dialog, "Ed_CIP2")->value(),
                Child<QSpinBox>(dialog, "Ed_CIP3")->value(), Child<QSpinBox>(dialog, "Ed_CIP4")->value()};
    }

    // A disabled box is an octet locked by the selected adapter's netmask.
    static OctetLocks OctetsEnabled(const QWidget& dialog)
    {
        return {Child<QSpinBox>(dialog, "Ed_CIP1")->isEnabled(), Child<QSpinBox>(dialog, "Ed_CIP2")->isEnabled(),
                Child<QSpinBox>(dialog, "Ed_CIP3")->isEnabled(), Child<QSpinBox>(dialog, "Ed_CIP4")->isEnabled()};
    }

    static QTableWidget* Grid(const QWidget& dialog) { return Child<QTableWidget>(dialog, "StringGrid1"); }

    // Only the selected adapter's row (1-based; 0 = none) is filled aqua; every cell's text is black.
    static void ExpectAquaRow(const QWidget& dialog, int selectedRow)
    {
        // Only the two grid columns are checked; a missing item fails through ASSERT_NE, which
        // returns from this helper rather than dereferencing null.
        const QTableWidget* grid = Grid(dialog);
        for (int row = 0; row < grid->rowCount(); ++row) {
            for (int column = 0; column < 2; ++column) {
                const QTableWidgetItem* cell = grid->item(row, column);
                ASSERT_NE(cell, nullptr);
                // selectedRow is 1-based, so row index 0 matches selectedRow 1, and selectedRow 0
                // matches no row, leaving every row unfilled.
                if (row + 1 == selectedRow) {
                    EXPECT_EQ(cell->background().style(), Qt::SolidPattern) << "row " << row + 1;
                    EXPECT_EQ(cell->background().color(), kAqua) << "row " << row + 1;
                } else {
                    EXPECT_EQ(cell->background().style(), Qt::NoBrush) << "row " << row + 1;
                }
                EXPECT_EQ(cell->foreground().color(), QColor(Qt::black));
            }
        }
    }

    // row is 1-based like SelectedRow; scrolling first matters once there are more than four rows,
    // because a row outside the viewport has a rectangle the click would miss.
    static void ClickGridRow(NetworkSettingsDialog& dialog, int row)
    {
        QTableWidget* grid = Grid(dialog);
        grid->scrollToItem(grid->item(row - 1, 0));
        const QRect cell = grid->visualItemRect(grid->item(row - 1, 0));
        // A real mouse click goes through the view's own selection handling, unlike setting the
        // current cell in code.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // 0 opens the dialog with re-write mode off; NetworkDialogRewrite sets it before Open.
    int rewriteMode_ = 0;
    test::RecordingPanelOpener opener_;
};

// --- Proposal of the target when the dialog opens -------------------------------

struct ProposalCase {
    // selectedRow is 1-based with 0 for none, octets are the values shown at open, and enabled
    // lists which boxes stay editable.
    const char* name;
    std::vector<AdapterAddress> adapters;
    const char* target;
    int selectedRow;
    Octets octets;
    OctetLocks enabled;
};

void PrintTo(const ProposalCase& c, std::ostream* os)
{
    *os << c.name;
}

class NetworkDialogProposal : public NetworkDialogTest, public ::testing::WithParamInterface<ProposalCase> {};

TEST_P(NetworkDialogProposal, SelectsAdapterShowsOctetsAndLocksTheNetworkPart)
{
    const ProposalCase& c = GetParam();
    // State is checked straight after construction, before the dialog is shown or executed.
    const auto dialog = Open(QString::fromLatin1(c.target), c.adapters);

    EXPECT_EQ(dialog->SelectedRow(), c.selectedRow);
    ExpectAquaRow(*dialog, c.selectedRow);
    EXPECT_EQ(OctetValues(*dialog), c.octets);
    EXPECT_EQ(OctetsEnabled(*dialog), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkDialogProposal,
    ::testing::Values(ProposalCase{"SecondAdapterOnTargetNetwork",
                                   {Adapter("192.0.2.10", "255.255.255.0"), Adapter("198.51.100.5", "255.255.0.0")},
                                   "198.51.7.1",
                                   2,
                                   {198, 51, 7, 1},
                                   {false, false, true, true}},
                      ProposalCase{"EmptyTargetTakesFirstAdapter",
                                   {Adapter("192.0.2.10", "255.255.255.0"), Adapter("198.51.100.5", "255.255.0.0")},
                                   "",
                                   1,
                                   {192, 0, 2, 10},
                                   {false, false, false, true}},
                      ProposalCase{"MalformedTargetTakesFirstAdapter",
                                   {Adapter("192.0.2.10", "255.255.255.0"), Adapter("198.51.100.5", "255.255.0.0")},
                                   "device-server",
                                   1,
                                   {192, 0, 2, 10},
                                   {false, false, false, true}},
                      ProposalCase{"LaterOfTwoMatchesWins",
                                   {Adapter("192.0.2.10", "255.255.255.0"), Adapter("10.0.0.1", "255.0.0.0"),
                                    Adapter("192.0.2.20", "255.255.255.0")},
                                   "192.0.2.99",
                                   3,
                                   {192, 0, 2, 99},
                                   {false, false, false, true}},
                      ProposalCase{"NetmaskZeroNeverMatches",
                                   {Adapter("203.0.113.9", "0.0.0.0")},
                                   "203.0.113.77",
                                   1,
                                   {203, 0, 113, 9},
                                   {true, true, true, true}},
                      ProposalCase{"NetmaskZeroAfterNonMatchingAdapter",
                                   {Adapter("192.0.2.10", "255.255.255.0"), Adapter("203.0.113.9", "0.0.0.0")},
                                   "203.0.113.77",
                                   1,
                                   {192, 0, 2, 10},
                                   {false, false, false, true}},
                      ProposalCase{"DifferentThirdOctetDoesNotMatch",
                                   {Adapter("192.0.2.10", "255.255.255.0")},
                                   "192.0.3.1",
                                   1,
                                   {192, 0, 2, 10},
                                   {false, false, false, true}},
                      ProposalCase{"FourthOctetIsNeverCompared",
                                   {Adapter("192.0.2.10", "255.255.255.255")},
                                   "192.0.2.200",
                                   1,
                                   {192, 0, 2, 200},
                                   {false, false, false, false}},
                      ProposalCase{"PartialNetmaskOctetIsNotCompared",
                                   {Adapter("192.0.2.10", "255.255.255.0"), Adapter("172.16.5.4", "255.255.240.0")},
                                   "172.16.9.1",
                                   2,
                                   {172, 16, 9, 1},
                                   {false, false, true, true}},
                      ProposalCase{"LoopbackAdapterProposesSimulatedDevice",
                                   {Adapter("192.0.2.10", "255.255.255.0"), Adapter("127.0.0.1", "255.0.0.0")},
                                   "127.0.0.2",
                                   2,
                                   {127, 0, 0, 2},
                                   {false, true, true, true}}),
    [](const ::testing::TestParamInfo<ProposalCase>& info) { return std::string(info.param.name); });

// --- The adapter grid -----------------------------------------------------------

TEST_F(NetworkDialogTest, GridListsAdaptersUnderItsHeaderInFourRowsOf24Pixels)
{
    const auto dialog = Open(QStringLiteral("198.51.7.1"),
                             {Adapter("192.0.2.10", "255.255.255.0"), Adapter("198.51.100.5", "255.255.0.0")});
    // Showing the dialog lays it out, so the header and viewport sizes read below are the real
    // ones.
    dialog->show();
    const QTableWidget* grid = Grid(*dialog);

    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("IP Address"));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("NET MASK"));
    EXPECT_EQ(grid->columnWidth(0), 225);
    EXPECT_EQ(grid->columnWidth(1), 175);
    EXPECT_EQ(grid->horizontalHeader()->height(), 24);
    // The viewport is sized for exactly four 24-pixel rows and both columns, whatever the number
    // of adapters.
    EXPECT_EQ(grid->viewport()->height(), 4 * 24);
    EXPECT_EQ(grid->viewport()->width(), 225 + 175);
    ASSERT_EQ(grid->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(grid->rowHeight(row), 24);
    }
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("192.0.2.10"));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("198.51.100.5"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("255.255.0.0"));
    // Cells are read-only: rows can be selected but never edited.
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(NetworkDialogTest, ClickOnAdapterRowShowsItsAddressAndLocksItsNetmaskOctets)
{
    const auto dialog = Open(QStringLiteral("198.51.7.1"),
                             {Adapter("192.0.2.10", "255.255.255.0"), Adapter("198.51.100.5", "255.255.0.0"),
                              Adapter("203.0.113.9", "255.255.255.255")});
    dialog->show();

    ClickGridRow(*dialog, 3);
    EXPECT_EQ(dialog->SelectedRow(), 3);
    ExpectAquaRow(*dialog, 3);
    EXPECT_EQ(OctetValues(*dialog), (Octets{203, 0, 113, 9}));
    EXPECT_EQ(OctetsEnabled(*dialog), (OctetLocks{false, false, false, false}));

    // Back to the second adapter: its own address, not the target, and two octets open again.
    ClickGridRow(*dialog, 2);
    EXPECT_EQ(dialog->SelectedRow(), 2);
    ExpectAquaRow(*dialog, 2);
    EXPECT_EQ(OctetValues(*dialog), (Octets{198, 51, 100, 5}));
    EXPECT_EQ(OctetsEnabled(*dialog), (OctetLocks{false, false, true, true}));
}

TEST_F(NetworkDialogTest, ClickOnTheSelectedRowResetsTheOctetsToTheAdapter)
{
    const auto dialog = Open(QStringLiteral("198.51.7.1"),
                             {Adapter("192.0.2.10", "255.255.255.0"), Adapter("198.51.100.5", "255.255.0.0")});
    dialog->show();

    ClickGridRow(*dialog, 2);
    EXPECT_EQ(dialog->SelectedRow(), 2);
    EXPECT_EQ(OctetValues(*dialog), (Octets{198, 51, 100, 5}));
}

TEST_F(NetworkDialogTest, ArrowKeysInTheGridMoveTheSelection)
{
    const auto dialog = Open(QStringLiteral("198.51.7.1"),
                             {Adapter("192.0.2.10", "255.255.255.0"), Adapter("198.51.100.5", "255.255.0.0")});
    dialog->show();
    QTableWidget* grid = Grid(*dialog);
    grid->setFocus();
    // Focusing the grid keeps the adapter chosen for the target.
    EXPECT_EQ(dialog->SelectedRow(), 2);
    EXPECT_EQ(OctetValues(*dialog), (Octets{198, 51, 7, 1}));

    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(dialog->SelectedRow(), 1);
    ExpectAquaRow(*dialog, 1);
    EXPECT_EQ(OctetValues(*dialog), (Octets{192, 0, 2, 10}));
    EXPECT_EQ(OctetsEnabled(*dialog), (OctetLocks{false, false, false, true}));
}

TEST_F(NetworkDialogTest, MoreThanFourAdaptersStayInTheGridAndCanBeChosen)
{
    std::vector<AdapterAddress> adapters;
    // The k-th adapter is 10.0.k.1: k is shifted into the third octet of 0x0A000001, e.g. k = 6
    // gives 0x0A000601.
    for (int k = 1; k <= 6; ++k) {
        adapters.push_back({0x0A000001U | (static_cast<quint32>(k) << 8), 0xFFFFFF00U});  // 10.0.k.1/24
    }
    const auto dialog = Open(QStringLiteral("10.0.6.9"), adapters);
    dialog->show();
    QTableWidget* grid = Grid(*dialog);

    ASSERT_EQ(grid->rowCount(), 6);
    EXPECT_EQ(grid->item(4, 0)->text(), QStringLiteral("10.0.5.1"));
    EXPECT_EQ(grid->item(5, 0)->text(), QStringLiteral("10.0.6.1"));
    EXPECT_EQ(grid->viewport()->height(), 4 * 24);
    EXPECT_EQ(grid->viewport()->width(), 225 + 175);
    EXPECT_EQ(dialog->SelectedRow(), 6);
    ExpectAquaRow(*dialog, 6);
    EXPECT_EQ(OctetValues(*dialog), (Octets{10, 0, 6, 9}));
    // The chosen adapter is scrolled into view.
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualItemRect(grid->item(5, 0))));

    // ClickGridRow scrolls each row into view first, so rows 5 and 1 are reachable from the
    // scrolled-down position.
    ClickGridRow(*dialog, 5);
    EXPECT_EQ(dialog->SelectedRow(), 5);
    EXPECT_EQ(OctetValues(*dialog), (Octets{10, 0, 5, 1}));
    ClickGridRow(*dialog, 1);
    EXPECT_EQ(dialog->SelectedRow(), 1);
    EXPECT_EQ(OctetValues(*dialog), (Octets{10, 0, 1, 1}));
}

TEST_F(NetworkDialogTest, WithoutAdaptersTheTargetStaysProposedAndNothingIsLocked)
{
    const auto dialog = Open(QStringLiteral("198.51.7.1"), {});
    dialog->show();
    QTableWidget* grid = Grid(*dialog);

    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(dialog->SelectedRow(), 0);
    EXPECT_EQ(OctetValues(*dialog), (Octets{198, 51, 7, 1}));
    EXPECT_EQ(OctetsEnabled(*dialog), (OctetLocks{true, true, true, true}));

    // Both a click on the empty grid and a direct call of its click handler must leave the
    // selection at 0, as there is no row to select.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    dialog->StringGrid1Click();
    EXPECT_EQ(dialog->SelectedRow(), 0);
    dialog->hide();

    // The handler finds the dialog by its object name and presses 接続, so Execute returns true and
    // Confirmed holds the untouched target.
    WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"),
                   [](QWidget* shown) { ClickButton(shown, QStringLiteral("接続")); });
    ASSERT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->Confirmed().IPAddress, QStringLiteral("198.51.7.1"));
}

TEST_F(NetworkDialogTest, WithoutAdaptersOrTargetTheAddressIsAllZero)
{
    const auto dialog = Open(QString(), {});

    // With an empty target and no adapter to fall back on, every box shows 0, and confirming
    // yields 0.0.0.0.
    EXPECT_EQ(OctetValues(*dialog), (Octets{0, 0, 0, 0}));
    WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"),
                   [](QWidget* shown) { ClickButton(shown, QStringLiteral("接続")); });
    ASSERT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->Confirmed().IPAddress, QStringLiteral("0.0.0.0"));
}

// --- Mode, ports and the result -------------------------------------------------

TEST_F(NetworkDialogTest, ModeDecidesWhichPortBoxIsOpen)
{
    // ipMode 0 is client mode, checking RGIPModeItem0 and enabling only the client port box; 1 is
    // server mode, the reverse; both ports keep their given values either way.
    const struct {
        int ipMode;
        bool clientItemChecked;
        bool clientPortEnabled;
    } cases[] = {{0, true, true}, {1, false, false}};
    for (const auto& c : cases) {
        // Labels any failure with the mode being checked.
        SCOPED_TRACE(c.ipMode);
        const auto dialog = Open(QStringLiteral("192.0.2.1"), {Adapter("192.0.2.10", "255.255.255.0")}, c.ipMode);
        EXPECT_EQ(Child<QRadioButton>(*dialog, "RGIPModeItem0")->isChecked(), c.clientItemChecked);
        EXPECT_EQ(Child<QRadioButton>(*dialog, "RGIPModeItem1")->isChecked(), !c.clientItemChecked);
        EXPECT_EQ(Child<QSpinBox>(*dialog, "Ed_CPortNum")->isEnabled(), c.clientPortEnabled);
        EXPECT_EQ(Child<QSpinBox>(*dialog, "Ed_SPortNum")->isEnabled(), !c.clientPortEnabled);
        EXPECT_EQ(Child<QSpinBox>(*dialog, "Ed_CPortNum")->value(), 10777);
        EXPECT_EQ(Child<QSpinBox>(*dialog, "Ed_SPortNum")->value(), 5000);
    }
}

TEST_F(NetworkDialogTest, ServerModeStillReturnsBothPortsAndTheWholeAddressOnConnect)
{
    const auto dialog = Open(QStringLiteral("198.51.7.1"),
                             {Adapter("192.0.2.10", "255.255.255.0"), Adapter("198.51.100.5", "255.255.0.0")});
    auto* serverPort = Child<QSpinBox>(*dialog, "Ed_SPortNum");
    auto* clientPort = Child<QSpinBox>(*dialog, "Ed_CPortNum");

    WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [&](QWidget* shown) {
        // Switching to server mode inside the modal run must enable the server port box and
        // disable the client one at once.
        QTest::mouseClick(Child<QRadioButton>(*shown, "RGIPModeItem1"), Qt::LeftButton);
        EXPECT_TRUE(serverPort->isEnabled());
        EXPECT_FALSE(clientPort->isEnabled());
        // selectAll first, so the typed digits replace 5000 instead of adding to it.
        serverPort->selectAll();
        QTest::keyClicks(serverPort, QStringLiteral("2001"));
        auto* lastOctet = Child<QSpinBox>(*shown, "Ed_CIP4");
        // Same for the last octet, whose 1 becomes 42.
        lastOctet->selectAll();
        QTest::keyClicks(lastOctet, QStringLiteral("42"));
        ClickButton(shown, QStringLiteral("接続"));
    });
    ASSERT_TRUE(dialog->Execute());

    const tagTCPIPPara confirmed = dialog->Confirmed();
    EXPECT_EQ(confirmed.IPMode, 1);
    EXPECT_EQ(confirmed.ServerPort, 2001);
    EXPECT_EQ(confirmed.ClientPort, 10777);                         // shown in a disabled box, returned all the same
    EXPECT_EQ(confirmed.IPAddress, QStringLiteral("198.51.7.42"));  // locked octets included
}

TEST_F(NetworkDialogTest, SwitchingBackToClientReopensTheClientPort)
{
    const auto dialog = Open(QStringLiteral("192.0.2.1"), {Adapter("192.0.2.10", "255.255.255.0")});
    dialog->show();
    // Server and then client: the enable state must follow the last choice, not the first.
    QTest::mouseClick(Child<QRadioButton>(*dialog, "RGIPModeItem1"), Qt::LeftButton);
    QTest::mouseClick(Child<QRadioButton>(*dialog, "RGIPModeItem0"), Qt::LeftButton);

    EXPECT_TRUE(Child<QSpinBox>(*dialog, "Ed_CPortNum")->isEnabled());
    EXPECT_FALSE(Child<QSpinBox>(*dialog, "Ed_SPortNum")->isEnabled());
}

TEST_F(NetworkDialogTest, EnterConfirmsThroughTheDefaultButton)
{
    const auto dialog = Open(QStringLiteral("198.51.7.1"), {Adapter("198.51.100.5", "255.255.0.0")});

    WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"),
                   [](QWidget* shown) { QTest::keyClick(Child<QSpinBox>(*shown, "Ed_CIP4"), Qt::Key_Return); });
    ASSERT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->Confirmed().IPAddress, QStringLiteral("198.51.7.1"));
}

TEST_F(NetworkDialogTest, CancelLeavesTheGivenValues)
{
    const auto dialog = Open(QStringLiteral("198.51.7.1"), {Adapter("198.51.100.5", "255.255.0.0")});

    // Edits made before キャンセル must not reach Confirmed, which keeps the values the dialog was
    // given: mode 0 and ports 5000 and 10777.
    WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [](QWidget* shown) {
        Child<QSpinBox>(*shown, "Ed_CIP4")->setValue(99);
        Child<QSpinBox>(*shown, "Ed_CPortNum")->setValue(1234);
        ClickButton(shown, QStringLiteral("キャンセル"));
    });
    EXPECT_FALSE(dialog->Execute());

    const tagTCPIPPara confirmed = dialog->Confirmed();
    EXPECT_EQ(confirmed.IPAddress, QStringLiteral("198.51.7.1"));
    EXPECT_EQ(confirmed.ClientPort, 10777);
    EXPECT_EQ(confirmed.ServerPort, 5000);
    EXPECT_EQ(confirmed.IPMode, 0);
}

TEST_F(NetworkDialogTest, NumericBoxesKeepTheirRanges)
{
    // An empty target and no adapters show that the ranges do not depend on the given data: octets
    // 0 to 255, ports 0 to 64000.
    const auto dialog = Open(QString(), {});
    for (const char* octet : {"Ed_CIP1", "Ed_CIP2", "Ed_CIP3", "Ed_CIP4"}) {
        SCOPED_TRACE(octet);
        EXPECT_EQ(Child<QSpinBox>(*dialog, octet)->minimum(), 0);
        EXPECT_EQ(Child<QSpinBox>(*dialog, octet)->maximum(), 255);
    }
    for (const char* port : {"Ed_CPortNum", "Ed_SPortNum"}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(Child<QSpinBox>(*dialog, port)->minimum(), 0);
        EXPECT_EQ(Child<QSpinBox>(*dialog, port)->maximum(), 64000);
    }
}

TEST_F(NetworkDialogTest, NetworkButtonAsksTheOpenerForThePanel)
{
    const auto dialog = Open(QString(), {});
    dialog->show();
    // The click hands the dialog itself to the opener as parent, recorded once per click.
    ClickButton(dialog.get(), QStringLiteral("ネットワーク接続..."));

    ASSERT_EQ(opener_.parents.size(), 1U);
    EXPECT_EQ(opener_.parents.front(), dialog.get());
}

// --- Re-write settings from the dialog --------------------------------------------

struct RewriteCase {
    // rewriteBefore is the fixture's rewriteMode_ at Open, rewriteAfter the expected Rewrite()
    // after the dialog closes, and rewriteCaption whether the title carries the re-write suffix
    // once the settings close.
    const char* name;
    int rewriteBefore;
    const char* confirmButton;  // of TConfErrDlg
    int rewriteAfter;
    bool rewriteCaption;
};

void PrintTo(const RewriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class NetworkDialogRewrite : public NetworkDialogTest, public ::testing::WithParamInterface<RewriteCase> {};

// The operator toggles "再書き込みを行う", leaves the re-write settings with a button
// and then cancels the network dialog itself.
TEST_P(NetworkDialogRewrite, ConfirmedSettingIsTheDialogsResultEvenWhenTheDialogIsCancelled)
{
    const RewriteCase& c = GetParam();
    rewriteMode_ = c.rewriteBefore;
    const auto dialog = Open(QStringLiteral("198.51.7.1"), {Adapter("198.51.100.5", "255.255.0.0")});
    QString captionAfterRewriteSettings;
    bool boxShownTicked = false;

    WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [&](QWidget* shown) {
        // Registered inside the outer handler, right before the click that shows the re-write
        // settings.
        WhenModalShown(QStringLiteral("TConfErrDlg"), [&](QWidget* rewriteSettings) {
            auto* box = Child<QAbstractButton>(*rewriteSettings, "CBReWrite");
            boxShownTicked = box->isChecked();
            // The click lands 8 pixels from the left edge at mid-height, on the check box's
            // indicator, to toggle it.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            ClickButton(rewriteSettings, QString::fromUtf8(c.confirmButton));
        });
        ClickButton(shown, QStringLiteral("再書込み設定..."));
        // The caption is read while the network dialog is still open, after the re-write settings
        // have closed.
        captionAfterRewriteSettings = shown->windowTitle();
        ClickButton(shown, QStringLiteral("キャンセル"));
    });
    // The network dialog itself is cancelled, yet Rewrite() must still reflect what the re-write
    // settings confirmed.
    EXPECT_FALSE(dialog->Execute());

    EXPECT_EQ(boxShownTicked, c.rewriteBefore != 0);
    EXPECT_EQ(dialog->Rewrite(), c.rewriteAfter != 0);
    EXPECT_EQ(captionAfterRewriteSettings, c.rewriteCaption
                                               ? QStringLiteral("ＰＣ側のＴＣＰ／ＩＰの設定（再書込みモード）")
                                               : QStringLiteral("ＰＣ側のＴＣＰ／ＩＰの設定"));
}

// Only 設定 applies the toggle; キャンセル keeps rewriteBefore. The suffix appears only in
// TickAndConfirm: in UntickAndCancel re-write stays on while the caption after the settings close
// is the plain one.
INSTANTIATE_TEST_SUITE_P(Cases, NetworkDialogRewrite,
                         ::testing::Values(RewriteCase{"TickAndConfirm", 0, "設定", 1, true},
                                           RewriteCase{"UntickAndConfirm", 1, "設定", 0, false},
                                           RewriteCase{"TickAndCancel", 0, "キャンセル", 0, false},
                                           RewriteCase{"UntickAndCancel", 1, "キャンセル", 1, false}),
                         [](const ::testing::TestParamInfo<RewriteCase>& info) {
                             return std::string(info.param.name);
                         });

// After the re-write settings close, by either button, Return presses 接続: the
// focus does not stay on "再書込み設定...", which would open them again.
class NetworkDialogAfterRewrite : public NetworkDialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NetworkDialogAfterRewrite, ReturnConnects)
{
    const auto dialog = Open(QStringLiteral("198.51.7.1"), {Adapter("198.51.100.5", "255.255.0.0")});
    int rewriteDialogsShown = 0;
    QString focusAfter;
    WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"), [&](QWidget* shown) {
        WhenModalShown(QStringLiteral("TConfErrDlg"), [&](QWidget* rewriteSettings) {
            ++rewriteDialogsShown;
            // GetParam() picks 設定 or キャンセル; either way the settings close once.
            ClickButton(rewriteSettings, QString::fromUtf8(GetParam()));
        });
        ClickButton(shown, QStringLiteral("再書込み設定..."));
        ASSERT_NE(shown->focusWidget(), nullptr);
        focusAfter = shown->focusWidget()->objectName();
        // Return goes to whatever widget holds focus, so the expectations below learn which button
        // it pressed.
        QTest::keyClick(shown->focusWidget(), Qt::Key_Return);
    });
    EXPECT_TRUE(dialog->Execute());
    // A second TConfErrDlg run would mean Return reopened the settings.
    EXPECT_EQ(rewriteDialogsShown, 1);
    EXPECT_EQ(focusAfter, QStringLiteral("OKBtn"));
    EXPECT_EQ(dialog->Confirmed().IPAddress, QStringLiteral("198.51.7.1"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, NetworkDialogAfterRewrite, ::testing::Values("設定", "キャンセル"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names come from the index, because gtest names accept only
                             // letters, digits and underscores and the parameter strings are
                             // Japanese.
                             return std::string(info.index == 0 ? "Set" : "Cancel");
                         });

// --- Fixed texts ----------------------------------------------------------------

TEST_F(NetworkDialogTest, CaptionsAndTextsOfEveryControl)
{
    const auto dialog = Open(QString(), {});
    const QWidget& d = *dialog;

    EXPECT_EQ(d.objectName(), QStringLiteral("TSetIPAddr1Dlg"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("ＰＣ側のＴＣＰ／ＩＰの設定"));
    EXPECT_EQ(Child<QGroupBox>(d, "RGIPMode")->title(), QStringLiteral("TCP/IP動作モード（PC側）"));
    EXPECT_EQ(Child<QRadioButton>(d, "RGIPModeItem0")->text(), QStringLiteral("クライアント"));
    EXPECT_EQ(Child<QRadioButton>(d, "RGIPModeItem1")->text(), QStringLiteral("サーバー"));
    EXPECT_EQ(Child<QGroupBox>(d, "GroupBox1")->title(), QStringLiteral("接続先"));
    EXPECT_EQ(Child<QLabel>(d, "Label1")->text(), QStringLiteral("ＰＣのTCP/IPの設定"));
    EXPECT_EQ(Child<QLabel>(d, "Label4")->text(), QStringLiteral("IPアドレス"));
    EXPECT_EQ(Child<QLabel>(d, "Label5")->text(), QStringLiteral("ポート番号"));
    EXPECT_EQ(Child<QLabel>(d, "Label6")->text(), QStringLiteral("ポート番号"));
    for (const char* separator : {"Label7", "Label8", "Label9"}) {
        EXPECT_EQ(Child<QLabel>(d, separator)->text(), QStringLiteral(":"));
    }
    // The default labels embed the factory defaults' addresses, followed by fixed port texts of
    // 10777 and 9004.
    EXPECT_EQ(Child<QLabel>(d, "Label2")->text(),
              QStringLiteral("Default1:  ") + kFactoryDefault1.Address() + QStringLiteral("(10777)"));
    EXPECT_EQ(Child<QLabel>(d, "Label3")->text(),
              QStringLiteral("Default2:  ") + kFactoryDefault2.Address() + QStringLiteral("(9004)"));
    EXPECT_EQ(Child<QPushButton>(d, "BtNetwork")->text(), QStringLiteral("ネットワーク接続..."));
    EXPECT_EQ(Child<QPushButton>(d, "MnBtErr")->text(), QStringLiteral("再書込み設定..."));
    EXPECT_EQ(Child<QPushButton>(d, "OKBtn")->text(), QStringLiteral("接続"));
    // OKBtn is the default button, which EnterConfirmsThroughTheDefaultButton relies on.
    EXPECT_TRUE(Child<QPushButton>(d, "OKBtn")->isDefault());
    EXPECT_EQ(Child<QPushButton>(d, "CancelBtn")->text(), QStringLiteral("キャンセル"));

    const auto* speed = Child<QGroupBox>(d, "RGRSSpeed");
    // The speed group exists with all its texts but stays hidden.
    EXPECT_TRUE(speed->isHidden());
    EXPECT_EQ(speed->title(), QStringLiteral("RWの通信スピード"));
    EXPECT_EQ(Child<QRadioButton>(d, "RGRSSpeedItem0")->text(), QStringLiteral("9600bps"));
    EXPECT_EQ(Child<QRadioButton>(d, "RGRSSpeedItem1")->text(), QStringLiteral("19.2kbps"));
    EXPECT_EQ(Child<QRadioButton>(d, "RGRSSpeedItem2")->text(), QStringLiteral("38.4kbps"));
}

// "検索..." searches the selected adapter's network only (its broadcast address, answers
// from its hosts), is off without a search or without such an adapter, and the line
// chosen in the list becomes the target address.
TEST_F(NetworkDialogTest, SearchAsksTheSelectedAdaptersNetworkAndFillsTheChosenAddress)
{
    const AdapterAddress lan = Adapter("192.0.2.10", "255.255.255.0");
    const AdapterAddress hostRoute = Adapter("198.51.100.5", "255.255.255.255");  // no broadcast address
    auto dialog = Open(QStringLiteral("192.0.2.1"), {lan, hostRoute});
    auto* search = Child<QPushButton>(*dialog, "BtSearch");
    EXPECT_EQ(search->text(), QStringLiteral("検索..."));
    EXPECT_FALSE(search->isEnabled()) << "no search given";

    std::vector<DeviceServerSearch> asked;
    DiscoveryResult answer;
    // Only the servers' addresses matter here; Adapter merely parses the dotted text, and its
    // netmask is not used.
    answer.servers.push_back({Adapter("192.0.2.77", "0.0.0.0").address, {}});
    answer.servers.push_back({Adapter("192.0.2.200", "0.0.0.0").address, {}});
    dialog->SetDeviceServerFinder([&](const DeviceServerSearch& request, const CancelToken*) {
        asked.push_back(request);
        return answer;
    });
    EXPECT_TRUE(search->isEnabled());

    WhenModalShown(
        [](QWidget* modal) {
            auto* list = qobject_cast<DeviceServerListDialog*>(modal);
            return list != nullptr && !list->Searching();
        },
        [](QWidget* list) {
            QTableWidget* grid = Child<QTableWidget>(*list, "SGServers");
            grid->selectRow(1);
            ClickButton(list, QStringLiteral("選択"));
        });
    // Results are checked right after the click returns, once the list has closed.
    QTest::mouseClick(search, Qt::LeftButton);

    ASSERT_EQ(asked.size(), 1U);
    ASSERT_EQ(asked[0].scopes.size(), 1U);
    // Only the selected adapter's scope is asked for, built by AdapterScope from its address and
    // netmask.
    EXPECT_EQ(asked[0].scopes[0], *AdapterScope(lan.address, lan.netmask));
    // The chosen line replaces all four octets, including those locked by the /24 netmask.
    EXPECT_EQ(OctetValues(*dialog), (Octets{192, 0, 2, 200}));

    // The adapter without a broadcast address has nothing to search.
    Grid(*dialog)->setCurrentCell(1, 0);
    EXPECT_FALSE(search->isEnabled());
}

// The list shows what a device server sent safely: its ID's control characters escaped
// (9B would be a terminal's CSI), a firmware version only when its bytes are digits.
TEST_F(NetworkDialogTest, TheListShowsTheDeviceServersTextSafely)
{
    DiscoveryResult answer;
    DiscoveredServer odd{Adapter("192.0.2.77", "0.0.0.0").address, {}};
    // Bytes 0x9B and 0x32: the first is shown escaped as \x9B, the second as the plain character
    // 2.
    odd.info.id = {0x9B, 0x32};
    // Major and minor of 15 are not single digits, so the version column shows a dash, while 6 and
    // 5 give 6.5.
    odd.info.firmwareMajor = 15;
    odd.info.firmwareMinor = 15;
    DiscoveredServer plain{Adapter("192.0.2.78", "0.0.0.0").address, {}};
    plain.info.id = {'X', '5'};
    plain.info.firmwareMajor = 6;
    plain.info.firmwareMinor = 5;
    answer.servers = {odd, plain};
    // The list runs its finder itself once shown; the test waits until the search ends and both
    // rows are filled.
    DeviceServerListDialog list([&](const CancelToken*) { return answer; });
    list.show();
    auto* grid = Child<QTableWidget>(list, "SGServers");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.Searching() && grid->rowCount() == 2; }, 10000));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("\\x9B2"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("-"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("X5"));
    EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("6.5"));
    // Closes the list without a choice.
    list.reject();
}

// Stray keys while the list searches: Return chooses nothing (there is nothing to
// choose yet), Escape stops the search at once and closes the list; the address stays.
TEST_F(NetworkDialogTest, ReturnAndEscapeWhileTheListSearches)
{
    auto dialog = Open(QStringLiteral("192.0.2.1"), {Adapter("192.0.2.10", "255.255.255.0")});
    bool stopSeen = false;
    QElapsedTimer searching;
    dialog->SetDeviceServerFinder([&](const DeviceServerSearch&, const CancelToken* stop) {
        // A search that answers nothing and runs until it is stopped (at most 20 s).
        searching.start();
        // processEvents every 10 ms keeps the list responsive to the keys sent below while the
        // finder holds the thread.
        while (!IsCancelled(stop) && searching.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // Records whether the loop ended by cancellation rather than by the 20 s limit.
        stopSeen = IsCancelled(stop);
        DiscoveryResult result;
        result.end = stopSeen ? DiscoveryEnd::Cancelled : DiscoveryEnd::Finished;
        return result;
    });
    bool stillSearchingAfterReturn = false;
    WhenModalShown(
        [](QWidget* modal) {
            auto* list = qobject_cast<DeviceServerListDialog*>(modal);
            return list != nullptr && list->Searching();
        },
        [&](QWidget* list) {
            QTest::keyClick(list, Qt::Key_Return);
            // Read between the two keys: after Return the list must still be visible and
            // searching.
            stillSearchingAfterReturn = list->isVisible() && qobject_cast<DeviceServerListDialog*>(list)->Searching();
            QTest::keyClick(list, Qt::Key_Escape);
        });
    QTest::mouseClick(Child<QPushButton>(*dialog, "BtSearch"), Qt::LeftButton);

    EXPECT_TRUE(stillSearchingAfterReturn);
    EXPECT_TRUE(stopSeen) << "Escape stopped the search";
    // Escape must end the loop well before the 20 s cap.
    EXPECT_LT(searching.elapsed(), 20000);
    // Nothing was chosen, so the octets still show the target 192.0.2.1.
    EXPECT_EQ(OctetValues(*dialog), (Octets{192, 0, 2, 1}));
}

}  // namespace
}  // namespace kx4
