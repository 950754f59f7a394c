// The PC network dialog and the device server list in English: every text a person
// reads, the re-write caption, the list's status lines. What the device sent and the
// factory defaults' line stay as they are.
#include "DeviceServerDefaults.h"
#include "DeviceServerListDialog.h"
#include "DialogTestHelpers.h"
#include "EnglishTexts.h"
#include "ModalDriver.h"
#include "NetworkSettingsDialog.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kx4 {
namespace {

using test::Adapter;
using test::Child;
using test::ClickButton;
using test::WhenModalShown;

// The fixture is built afresh for each test. english_ is constructed first, before any dialog that
// Open builds. opener_ is handed to each dialog and outlives it within the test.
class NetworkDialogsInEnglish : public ::testing::Test {
protected:
    std::unique_ptr<NetworkSettingsDialog> Open(const QString& target, std::vector<AdapterAddress> adapters)
    {
        // Only the port and target address are set; the rest of the settings keep their defaults.
        tagTCPIPPara current;
        current.ClientPort = 10777;
        current.IPAddress = target;
        return std::make_unique<NetworkSettingsDialog>(current, std::move(adapters), false, opener_);
    }

    test::EnglishTexts english_;
    test::RecordingPanelOpener opener_;
};

// Reads the caption a person sees. For a group box that is its title; for a label, its text;
// otherwise the control is taken to be a button. The texts table lists only these three kinds.
QString Shown(const QWidget& dialog, const char* name)
{
    const QWidget* widget = Child<QWidget>(dialog, name);
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    return qobject_cast<const QAbstractButton*>(widget)->text();
}

TEST_F(NetworkDialogsInEnglish, EveryControlOfTheNetworkDialog)
{
    // An empty target and no adapters are enough, since only static captions are read.
    const auto dialog = Open(QString(), {});
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("PC TCP/IP settings"));
    const struct {
        const char* control;
        const char* english;
    } texts[] = {
        {"Label1", "PC TCP/IP settings"},
        {"BtNetwork", "Network connections..."},
        {"RGIPMode", "TCP/IP mode (PC side)"},
        {"RGIPModeItem0", "Client"},
        {"RGIPModeItem1", "Server"},
        {"GroupBox1", "Connect to"},
        {"Label4", "IP address"},
        {"Label5", "Port"},
        {"Label6", "Port"},
        {"Label7", ":"},
        {"RGRSSpeed", "R/W serial speed"},
        {"RGRSSpeedItem0", "9600bps"},
        {"RGRSSpeedItem1", "19.2kbps"},
        {"RGRSSpeedItem2", "38.4kbps"},
        {"MnBtErr", "Re-write settings..."},
        {"BtSearch", "Search..."},
        {"OKBtn", "Connect"},
        {"CancelBtn", "Cancel"},
    };
    for (const auto& text : texts) {
        // Streaming the control name makes a failing line say which control differs.
        EXPECT_EQ(Shown(*dialog, text.control), QString::fromUtf8(text.english)) << text.control;
    }
    // The factory defaults' line and the grid's header are the same in both languages.
    EXPECT_EQ(Shown(*dialog, "Label2"),
              QStringLiteral("Default1:  ") + kFactoryDefault1.Address() + QStringLiteral("(10777)"));
    const QTableWidget* grid = Child<QTableWidget>(*dialog, "StringGrid1");
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("IP Address"));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("NET MASK"));
}

TEST_F(NetworkDialogsInEnglish, TheRewriteModeCaption)
{
    // The dialog is shown so that the mouse click below lands on a visible button.
    const auto dialog = Open(QStringLiteral("192.0.2.1"), {Adapter("192.0.2.10", "255.255.255.0")});
    dialog->show();
    // Ticks the re-write box of the re-write settings and confirms them.
    WhenModalShown(QStringLiteral("TConfErrDlg"), [](QWidget* modal) {
        Child<QAbstractButton>(*modal, "CBReWrite")->click();
        Child<QAbstractButton>(*modal, "OKBtn")->click();
    });
    QTest::mouseClick(Child<QPushButton>(*dialog, "MnBtErr"), Qt::LeftButton);
    // Once that modal returns, the settings dialog reports re-write mode and switches its caption.
    // The static RewriteCaption gives the same text.
    EXPECT_TRUE(dialog->Rewrite());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("PC TCP/IP settings (re-write mode)"));
    EXPECT_EQ(NetworkSettingsDialog::RewriteCaption(), QStringLiteral("PC TCP/IP settings (re-write mode)"));
}

// The search's list: caption, status line with the count, buttons by their English
// names (the choice is made with "Select"); the device's own texts unchanged.
TEST_F(NetworkDialogsInEnglish, TheDeviceServerListFoundAndNoneFound)
{
    auto dialog = Open(QStringLiteral("192.0.2.1"), {Adapter("192.0.2.10", "255.255.255.0")});
    DiscoveryResult answer;
    DiscoveredServer first{Adapter("192.0.2.77", "0.0.0.0").address, {}};
    first.info.id = {'X', '5'};
    first.info.firmwareMajor = 6;
    first.info.firmwareMinor = 5;
    // Two servers come back: the first with an id and firmware 6.5, the second with only its
    // address, so row 1 holds 192.0.2.200.
    answer.servers = {first, {Adapter("192.0.2.200", "0.0.0.0").address, {}}};
    // answer is captured by reference, so the clearing further down changes what the second search
    // returns.
    dialog->SetDeviceServerFinder([&](const DeviceServerSearch&, const CancelToken*) { return answer; });

    QString title;
    QString status;
    QStringList headers;
    QString cancel;
    // The predicate also waits for Searching() to turn false, so the status line read below is the
    // result, not the searching text.
    WhenModalShown(
        [](QWidget* modal) {
            auto* list = qobject_cast<DeviceServerListDialog*>(modal);
            return list != nullptr && !list->Searching();
        },
        [&](QWidget* list) {
            title = list->windowTitle();
            status = Child<QLabel>(*list, "STStatus")->text();
            const QTableWidget* grid = Child<QTableWidget>(*list, "SGServers");
            for (int column = 0; column < grid->columnCount(); ++column) {
                headers << grid->horizontalHeaderItem(column)->text();
            }
            cancel = Child<QPushButton>(*list, "CancelBtn")->text();
            // Selecting row 1 makes the check AddressOctet(3) == 200 prove that Select used the
            // selected row, not the first one.
            Child<QTableWidget>(*list, "SGServers")->selectRow(1);
            ClickButton(list, QStringLiteral("Select"));
        });
    QTest::mouseClick(Child<QPushButton>(*dialog, "BtSearch"), Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("Find device servers"));
    EXPECT_EQ(status, QStringLiteral("Device servers found: 2. Choose the one to connect to."));
    EXPECT_EQ(headers, (QStringList{QStringLiteral("IP Address"), QStringLiteral("ID"), QStringLiteral("Firmware"),
                                    QStringLiteral("MAC Address")}));
    EXPECT_EQ(cancel, QStringLiteral("Cancel"));
    EXPECT_EQ(dialog->AddressOctet(3), 200) << "the row chosen with Select";

    // With no servers, the second search takes the "none found" path of the same list dialog.
    answer.servers.clear();
    WhenModalShown(
        [](QWidget* modal) {
            auto* list = qobject_cast<DeviceServerListDialog*>(modal);
            return list != nullptr && !list->Searching();
        },
        [&](QWidget* list) {
            status = Child<QLabel>(*list, "STStatus")->text();
            // Cancel closes the list, so the search click below returns.
            ClickButton(list, QStringLiteral("Cancel"));
        });
    QTest::mouseClick(Child<QPushButton>(*dialog, "BtSearch"), Qt::LeftButton);
    EXPECT_EQ(status, QStringLiteral("No device server found."));
    // The searching text is checked through its static accessor, since the driver only acts once
    // searching has ended.
    EXPECT_EQ(DeviceServerListDialog::SearchingText(), QStringLiteral("Searching..."));
}

}  // namespace
}  // namespace kx4
