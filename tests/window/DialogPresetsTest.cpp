// The start-up check presets the real network dialog before showing it.
#include "DeviceServerDefaults.h"
#include "DialogTestHelpers.h"
#include "ModalDriver.h"
#include "NetworkSettingsDialog.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kx4 {
namespace {

using test::Adapter;
using test::Child;

// One row of the parameterised table: the PC's single adapter, and the last octet, client port and
// confirmed address that the presets must produce for it.
struct PresetCase {
    const char* name;
    AdapterAddress adapter;
    int lastOctet;
    int clientPort;
    QString confirmedAddress;
};

// GoogleTest uses PrintTo to show a parameter in failure messages. Printing only the case name
// keeps those messages short.
void PrintTo(const PresetCase& c, std::ostream* os)
{
    *os << c.name;
}

class DialogPresets : public ::testing::TestWithParam<PresetCase> {};

// Guards the ground the table rows stand on: the two factory defaults sit on networks with first
// octets 192 and 198, with ports 10777 and 9004.
TEST(DialogPresetsTable, FactoryDefaultsAreOnTheNetworksTheCasesUse)
{
    EXPECT_EQ(kFactoryDefault1.FirstOctet(), 192);
    EXPECT_EQ(kFactoryDefault2.FirstOctet(), 198);
    EXPECT_EQ(kFactoryDefault1.tcpPort, 10777);
    EXPECT_EQ(kFactoryDefault2.tcpPort, 9004);
}

// The dialog opens in server mode with another port; the presets put it back to a
// locked client mode and fill in the factory default that fits the PC's adapter.
TEST_P(DialogPresets, ClientModeLockedAndFactoryDefaultOfTheAdaptersNetwork)
{
    const PresetCase& c = GetParam();
    // Mode 1 and ports 5555 and 6000 differ from every expected value. So each check below shows
    // that the presets changed the field, not that it kept its start value.
    tagTCPIPPara current;
    current.IPMode = 1;
    current.ClientPort = 5555;
    current.ServerPort = 6000;
    test::RecordingPanelOpener opener;
    // The recording opener only records panel requests, so the ネットワーク接続 button opens nothing
    // outside the test.
    NetworkSettingsDialog dialog(current, {c.adapter}, false, opener);

    dialog.ApplyStartupPresets();

    EXPECT_TRUE(Child<QRadioButton>(dialog, "RGIPModeItem0")->isChecked());
    EXPECT_FALSE(Child<QGroupBox>(dialog, "RGIPMode")->isEnabled());
    EXPECT_TRUE(Child<QSpinBox>(dialog, "Ed_CPortNum")->isEnabled());
    EXPECT_FALSE(Child<QSpinBox>(dialog, "Ed_SPortNum")->isEnabled());
    EXPECT_EQ(Child<QSpinBox>(dialog, "Ed_CPortNum")->value(), c.clientPort);
    EXPECT_EQ(Child<QSpinBox>(dialog, "Ed_CIP4")->value(), c.lastOctet);

    // Clicking 接続 on TSetIPAddr1Dlg accepts the dialog. Execute then returns true and Confirmed
    // holds the dialog's values.
    test::WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"),
                         [](QWidget* shown) { test::ClickButton(shown, QStringLiteral("接続")); });
    ASSERT_TRUE(dialog.Execute());
    const tagTCPIPPara confirmed = dialog.Confirmed();
    EXPECT_EQ(confirmed.IPMode, 0);
    EXPECT_EQ(confirmed.ClientPort, c.clientPort);
    // The server port keeps its 6000: the presets touch only the mode, the client port and the
    // address.
    EXPECT_EQ(confirmed.ServerPort, 6000);
    EXPECT_EQ(confirmed.IPAddress, c.confirmedAddress);
}

// `kx4update --device ADDR:PORT`: the port the operator gave stays in the box while
// the other presets still apply.
TEST(DialogPresetsKeptPort, AGivenPortStandsAgainstTheFactoryPort)
{
    tagTCPIPPara current;
    current.ClientPort = 20777;
    test::RecordingPanelOpener opener;
    NetworkSettingsDialog dialog(current, {Adapter("198.51.100.5", "255.255.0.0")}, false, opener);
    // KeepClientPort is called before ApplyStartupPresets, so the 20777 from current survives. The
    // last octet is still preset from the adapter's 198 network.
    dialog.KeepClientPort();

    dialog.ApplyStartupPresets();

    EXPECT_EQ(Child<QSpinBox>(dialog, "Ed_CPortNum")->value(), 20777);
    EXPECT_EQ(Child<QSpinBox>(dialog, "Ed_CIP4")->value(), kFactoryDefault2.LastOctet());
    EXPECT_FALSE(Child<QGroupBox>(dialog, "RGIPMode")->isEnabled());
    // The operator may still change it.
    Child<QSpinBox>(dialog, "Ed_CPortNum")->setValue(9004);
    test::WhenModalShown(QStringLiteral("TSetIPAddr1Dlg"),
                         [](QWidget* shown) { test::ClickButton(shown, QStringLiteral("接続")); });
    ASSERT_TRUE(dialog.Execute());
    // The confirmed port is the value entered last, 9004, not the kept 20777.
    EXPECT_EQ(dialog.Confirmed().ClientPort, 9004);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogPresets,
    ::testing::Values(
        PresetCase{"FirstFactoryNetwork", Adapter("192.0.2.10", "255.255.255.0"), kFactoryDefault1.LastOctet(), 10777,
                   QStringLiteral("192.0.2.%1").arg(kFactoryDefault1.LastOctet())},
        PresetCase{"SecondFactoryNetwork", Adapter("198.51.100.5", "255.255.0.0"), kFactoryDefault2.LastOctet(), 9004,
                   QStringLiteral("198.51.100.%1").arg(kFactoryDefault2.LastOctet())},
        // Only the first octet decides, whatever the others.
        PresetCase{"FirstOctetOfTheFirstFactoryDefault", Adapter("192.168.1.50", "255.255.255.0"),
                   kFactoryDefault1.LastOctet(), 10777,
                   QStringLiteral("192.168.1.%1").arg(kFactoryDefault1.LastOctet())},
        PresetCase{"OtherNetworkOnlyPort", Adapter("10.1.2.3", "255.0.0.0"), 3, 10777, QStringLiteral("10.1.2.3")},
        PresetCase{"LoopbackOnlyPort", Adapter("127.0.0.2", "255.0.0.0"), 2, 10777, QStringLiteral("127.0.0.2")}),
    [](const ::testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx4
