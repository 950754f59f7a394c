// The environment settings dialog `TConfigDlg`: its layout and texts, filling it
// from the settings, giving them back, and the "環境設定..." command around it.
#include "AppSettings.h"
#include "DialogTestSupport.h"
#include "NumberEdit.h"
#include "SettingsDialog.h"
#include "SpeedIndex.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace kx4 {
namespace {

using test::Child;
using test::ClickAsOperator;
using test::TypeInto;
using test::WhenModalShown;

// Lists the combo box's item texts in index order, so a whole list can be compared in one
// expectation.
QStringList Items(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i) {
        items << box.itemText(i);
    }
    return items;
}

// Collects the texts of every QLabel below parent at any depth, since findChildren searches
// recursively; callers only test membership, so the order does not matter.
QStringList LabelTexts(const QWidget& parent)
{
    QStringList texts;
    for (const QLabel* label : parent.findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

// Settings with every field away from its default, so a fill or a confirm that
// forgets a field shows.
AppSettings UnusualSettings()
{
    AppSettings settings;
    // BpsMode 2 selects the third speed item, RGProgSpeed2, which FillShowsEveryField checks.
    settings.mcu.BpsMode = 2;
    settings.mcu.teibai1 = 3;
    settings.mcu.teibai2 = 5;
    // With two decimals in EdFreq, this shows as "12.50".
    settings.mcu.freq = 12.5F;
    settings.mcu.BPSspeed = 57600;
    // Type code 7 shows as RX63T; the defaults give 5, which shows as RX231.
    settings.mcu.fCPUType = 7;
    // The ROM size is a list index: 16 is "1M" in the CBRomSize list of 19 items, where 0 is "4K"
    // and 18 is "2M".
    settings.mcu.fROMSize = 16;
    settings.run.ResWaitTime = 250;
    // The dialog does not show fCpuProg, entryCode or udpPort, so
    // ConfirmLeavesTheFieldsTheDialogDoesNotShow uses these values to see that Confirm leaves them
    // alone.
    settings.run.fCpuProg = 0;
    settings.run.fDispDebugInfo = 1;
    settings.run.fDispTxInfo = 0;
    settings.run.fDispRecInfo = 1;
    settings.run.fInit = 0;
    settings.run.fInitScanMode = 1;
    settings.run.fKeepOldFirmware = 1;
    settings.keys.entryCode = QByteArrayLiteral("123");
    settings.network.udpPort = 40000;
    return settings;
}

// Compares every setting the tests touch, one expectation per field, so a failure names the field.
// UnusualSettings does not change the two id codes, so those only show that Confirm does not
// disturb them.
void ExpectSameSettings(const AppSettings& actual, const AppSettings& expected)
{
    EXPECT_EQ(actual.mcu.BpsMode, expected.mcu.BpsMode);
    EXPECT_EQ(actual.mcu.teibai1, expected.mcu.teibai1);
    EXPECT_EQ(actual.mcu.teibai2, expected.mcu.teibai2);
    EXPECT_EQ(actual.mcu.freq, expected.mcu.freq);
    EXPECT_EQ(actual.mcu.BPSspeed, expected.mcu.BPSspeed);
    EXPECT_EQ(actual.mcu.fCPUType, expected.mcu.fCPUType);
    EXPECT_EQ(actual.mcu.fROMSize, expected.mcu.fROMSize);
    EXPECT_EQ(actual.run.ResWaitTime, expected.run.ResWaitTime);
    EXPECT_EQ(actual.run.fCpuProg, expected.run.fCpuProg);
    EXPECT_EQ(actual.run.fDispDebugInfo, expected.run.fDispDebugInfo);
    EXPECT_EQ(actual.run.fDispTxInfo, expected.run.fDispTxInfo);
    EXPECT_EQ(actual.run.fDispRecInfo, expected.run.fDispRecInfo);
    EXPECT_EQ(actual.run.fInit, expected.run.fInit);
    EXPECT_EQ(actual.run.fInitScanMode, expected.run.fInitScanMode);
    EXPECT_EQ(actual.run.fKeepOldFirmware, expected.run.fKeepOldFirmware);
    EXPECT_EQ(actual.keys.primaryIdCode, expected.keys.primaryIdCode);
    EXPECT_EQ(actual.keys.fallbackIdCode, expected.keys.fallbackIdCode);
    EXPECT_EQ(actual.keys.entryCode, expected.keys.entryCode);
    EXPECT_EQ(actual.network.udpPort, expected.network.udpPort);
}

// Reads the text a NumberEdit shows through the first QLineEdit found inside it, so the displayed
// formatting, such as the decimals, is what gets compared.
QString FieldText(const QWidget& dialog, const char* name)
{
    return Child<QWidget>(dialog, name)->findChild<QLineEdit*>()->text();
}

TEST(SettingsDialog, LayoutCaptionsAndItems)
{
    SettingsDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("TConfigDlg"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("環境設定"));
    EXPECT_EQ(dialog.size(), QSize(468, 249));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed dialog border";

    auto* pages = Child<QTabWidget>(dialog, "PageControl1");
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("マイコン設定"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("プログラム設定"));
    for (int page = 0; page < 2; ++page) {
        // Each page paints its own cream colour; without autoFillBackground, Qt would not paint
        // the palette's Window colour behind a child widget.
        EXPECT_EQ(pages->widget(page)->palette().color(QPalette::Window), QColor(255, 251, 240)) << "cream page";
        EXPECT_TRUE(pages->widget(page)->autoFillBackground());
    }

    const QWidget& mcuPage = *pages->widget(0);
    auto* cpu = Child<QComboBox>(mcuPage, "CBSelCPU");
    // The item order is not the order of the type codes: index 0 is code 6, index 1 is 7 and index
    // 2 is 5, as SettingsDialogCombo shows.
    EXPECT_EQ(Items(*cpu), (QStringList{"RX630", "RX63T", "RX231"}));
    auto* romSize = Child<QComboBox>(mcuPage, "CBRomSize");
    EXPECT_EQ(Items(*romSize), (QStringList{"4K", "8K", "12K", "16K", "24K", "32K", "48K", "64K", "96K", "128K", "192K",
                                            "256K", "320K", "384K", "512K", "768K", "1M", "1.5M", "2M"}));
    for (QComboBox* box : {cpu, romSize}) {
        EXPECT_TRUE(box->isEditable()) << "the combo boxes accept typed text";
        EXPECT_EQ(box->insertPolicy(), QComboBox::NoInsert) << "typed text never becomes an item";
    }
    const QStringList mcuLabels = LabelTexts(mcuPage);
    for (const char* text : {"マイコン", "ROMサイズ", "入力周波数", "MHz", "逓倍比１", "逓倍比２", "通信スピード",
                             "リセット後の待ち時間"}) {
        EXPECT_TRUE(mcuLabels.contains(QString::fromUtf8(text))) << text;
    }
    for (const char* field : {"EdFreq", "EdTeibai1", "EdTeibai2", "EdSpeed", "EdResTime"}) {
        EXPECT_NE(Child<NumberEdit>(mcuPage, field), nullptr);
    }
    // Only the frequency keeps two decimals; the other four fields show whole numbers.
    EXPECT_EQ(Child<NumberEdit>(mcuPage, "EdFreq")->decimals(), 2);
    for (const char* field : {"EdTeibai1", "EdTeibai2", "EdSpeed", "EdResTime"}) {
        EXPECT_EQ(Child<NumberEdit>(mcuPage, field)->decimals(), 0) << field;
    }

    const QWidget& programPage = *pages->widget(1);
    auto* speed = Child<QGroupBox>(programPage, "RGProgSpeed");
    EXPECT_EQ(speed->title(), QStringLiteral("R/Wスピード"));
    const QStringList speeds{"9600bps", "19.2kbps", "38.4kbps", "56.7kbps", "115.2kbps"};
    // findChildren returns the buttons in the order they became children, and the loop takes that
    // as the item order.
    const QList<QRadioButton*> speedItems = speed->findChildren<QRadioButton*>();
    ASSERT_EQ(speedItems.size(), speeds.size());
    for (int i = 0; i < speeds.size(); ++i) {
        EXPECT_EQ(speedItems[i]->text(), speeds[i]) << "item " << i;
        EXPECT_EQ(speedItems[i]->y(), speedItems[0]->y()) << "five columns in one row";
    }
    const struct {
        const char* name;
        const char* text;
    } checkBoxes[] = {{"CBDispDebugInfo", "デバッグ用表示"},
                      {"CBDispTxInfo", "送信ログの表示"},
                      {"CBDispRecInfo", "受信ログの表示"},
                      {"CBInit", "初期化"},
                      {"CBInitScanMode", "初期化（ScanMode　N468PC）"}};
    for (const auto& box : checkBoxes) {
        EXPECT_EQ(Child<QCheckBox>(programPage, box.name)->text(), QString::fromUtf8(box.text));
    }
    // Yields the title of the group box that directly holds the named check box. It yields an
    // empty string when the parent is not a group box, so a box outside any group fails the
    // comparison instead of dereferencing null.
    const auto groupTitle = [&](const char* box) {
        const auto* group = qobject_cast<const QGroupBox*>(Child<QCheckBox>(programPage, box)->parentWidget());
        return group != nullptr ? group->title() : QString();
    };
    for (const char* box : {"CBDispDebugInfo", "CBDispTxInfo", "CBDispRecInfo"}) {
        EXPECT_EQ(groupTitle(box), QStringLiteral("デバッグ表示")) << box;
    }
    for (const char* box : {"CBInit", "CBInitScanMode"}) {
        EXPECT_EQ(groupTitle(box), QStringLiteral("User　Bootモード時")) << box;
    }

    auto* ok = Child<QPushButton>(dialog, "OKBtn");
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(Child<QPushButton>(dialog, "CancelBtn")->text(), QStringLiteral("キャンセル"));
}

// The default settings give fCPUType 5 (RX231), ROM index 11 ("256K") and BpsMode 4, which is the
// fifth speed item, 115.2kbps.
TEST(SettingsDialog, FillShowsTheDefaults)
{
    SettingsDialog dialog;
    dialog.Fill(AppSettings{});

    EXPECT_EQ(Child<QComboBox>(dialog, "CBSelCPU")->currentText(), QStringLiteral("RX231"));
    EXPECT_EQ(Child<QComboBox>(dialog, "CBRomSize")->currentText(), QStringLiteral("256K"));
    EXPECT_EQ(FieldText(dialog, "EdFreq"), QStringLiteral("13.56"));
    EXPECT_EQ(FieldText(dialog, "EdTeibai1"), QStringLiteral("4"));
    EXPECT_EQ(FieldText(dialog, "EdTeibai2"), QStringLiteral("2"));
    EXPECT_EQ(FieldText(dialog, "EdSpeed"), QStringLiteral("115200"));
    EXPECT_EQ(FieldText(dialog, "EdResTime"), QStringLiteral("1000"));
    EXPECT_EQ(dialog.SpeedIndex(), 4);
    EXPECT_TRUE(Child<QRadioButton>(dialog, "RGProgSpeed4")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "CBDispDebugInfo")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "CBDispTxInfo")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "CBDispRecInfo")->isChecked());
    // Only CBInit starts ticked, which is why EachCheckBoxAndSpeedItemSetsItsOwnSetting clears
    // fInit before filling.
    EXPECT_TRUE(Child<QCheckBox>(dialog, "CBInit")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "CBInitScanMode")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "CBKeepOldFirmware")->isChecked()) << "off by default";
}

TEST(SettingsDialog, FillShowsEveryField)
{
    SettingsDialog dialog;
    dialog.Fill(UnusualSettings());

    EXPECT_EQ(Child<QComboBox>(dialog, "CBSelCPU")->currentText(), QStringLiteral("RX63T"));
    EXPECT_EQ(Child<QComboBox>(dialog, "CBRomSize")->currentText(), QStringLiteral("1M"));
    EXPECT_EQ(FieldText(dialog, "EdFreq"), QStringLiteral("12.50"));
    EXPECT_EQ(FieldText(dialog, "EdTeibai1"), QStringLiteral("3"));
    EXPECT_EQ(FieldText(dialog, "EdTeibai2"), QStringLiteral("5"));
    EXPECT_EQ(FieldText(dialog, "EdSpeed"), QStringLiteral("57600"));
    EXPECT_EQ(FieldText(dialog, "EdResTime"), QStringLiteral("250"));
    // BpsMode 2 picks the third item, and SpeedIndex reports the same number.
    EXPECT_EQ(dialog.SpeedIndex(), 2);
    EXPECT_TRUE(Child<QRadioButton>(dialog, "RGProgSpeed2")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "CBDispDebugInfo")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "CBDispTxInfo")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "CBDispRecInfo")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "CBInit")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "CBInitScanMode")->isChecked());
}

// Only codes 6 and 7 have their own items; every other code, whether 5, 0, 8 or negative, shows
// RX231.
TEST(SettingsDialog, FillChoosesTheMcuByTypeCode)
{
    const struct {
        std::int32_t cpuType;
        const char* shown;
    } cases[] = {{5, "RX231"}, {6, "RX630"}, {7, "RX63T"}, {0, "RX231"}, {8, "RX231"}, {-1, "RX231"}};
    for (const auto& c : cases) {
        SettingsDialog dialog;
        AppSettings settings;
        settings.mcu.fCPUType = c.cpuType;
        dialog.Fill(settings);
        EXPECT_EQ(Child<QComboBox>(dialog, "CBSelCPU")->currentText(), QString::fromLatin1(c.shown))
            << "fCPUType " << c.cpuType;
    }
}

TEST(SettingsDialog, FillWithoutSuchRomSizeOrSpeedChoosesNothingAndConfirmKeepsItThatWay)
{
    // -1 is below both lists; 19 is one past the last ROM index 18 and well past the five speeds;
    // 1000 is far out. Each of them leaves both choices empty.
    for (const std::int32_t index : {-1, 19, 1000}) {
        SettingsDialog dialog;
        AppSettings settings;
        settings.mcu.fROMSize = index;
        settings.mcu.BpsMode = index;
        dialog.Fill(settings);
        EXPECT_EQ(Child<QComboBox>(dialog, "CBRomSize")->currentText(), QString()) << index;
        EXPECT_EQ(dialog.SpeedIndex(), -1) << index;

        AppSettings confirmed;
        // For an empty choice, Confirm writes -1 rather than the out-of-range number that was
        // filled in.
        dialog.Confirm(confirmed);
        EXPECT_EQ(confirmed.mcu.fROMSize, -1) << index;
        EXPECT_EQ(confirmed.mcu.BpsMode, -1) << index;
    }
}

// A fill followed by a confirm, with nothing touched, must lose nothing, both for the defaults and
// for the settings with every field changed.
TEST(SettingsDialog, ConfirmGivesBackWhatFillTook)
{
    for (const AppSettings& original : {AppSettings{}, UnusualSettings()}) {
        SettingsDialog dialog;
        dialog.Fill(original);
        // confirmed starts as a copy, so the fields the dialog does not own already match.
        AppSettings confirmed = original;
        dialog.Confirm(confirmed);
        ExpectSameSettings(confirmed, original);
    }
}

// Confirm writes only what the dialog shows: target keeps UnusualSettings' hidden values, while
// fCPUType drops from 7 to the dialog's 5.
TEST(SettingsDialog, ConfirmLeavesTheFieldsTheDialogDoesNotShow)
{
    SettingsDialog dialog;
    dialog.Fill(AppSettings{});
    AppSettings target = UnusualSettings();
    dialog.Confirm(target);
    EXPECT_EQ(target.run.fCpuProg, 0);
    EXPECT_EQ(target.keys.entryCode, QByteArrayLiteral("123"));
    EXPECT_EQ(target.network.udpPort, 40000);
    EXPECT_EQ(target.mcu.fCPUType, 5) << "but the shown ones come from the dialog";
}

// A number typed into one field and what the setting holds after "OK".
struct TypedNumberCase {
    const char* field;
    const char* typed;
    std::int64_t stored;  // freq: the stored value times 1000
};

// Lets gtest name each parameter as "field = typed" in its failure output, instead of printing raw
// bytes.
void PrintTo(const TypedNumberCase& c, std::ostream* out)
{
    *out << c.field << " = " << c.typed;
}

// Maps a field name to the setting that Confirm fills from it; any name not matched is taken as
// EdFreq.
std::int64_t Stored(const AppSettings& settings, const QString& field)
{
    if (field == QLatin1String("EdTeibai1")) {
        return settings.mcu.teibai1;
    }
    if (field == QLatin1String("EdTeibai2")) {
        return settings.mcu.teibai2;
    }
    if (field == QLatin1String("EdSpeed")) {
        return settings.mcu.BPSspeed;
    }
    if (field == QLatin1String("EdResTime")) {
        return settings.run.ResWaitTime;
    }
    // The float frequency times 1000, rounded to the nearest integer. 13.567 is not exact as a
    // float, yet llround still yields 13567, so the comparison needs no tolerance.
    return static_cast<std::int64_t>(std::llround(static_cast<double>(settings.mcu.freq) * 1000));
}

class SettingsDialogTypedNumber : public ::testing::TestWithParam<TypedNumberCase> {};

TEST_P(SettingsDialogTypedNumber, IsTruncatedTowardZeroOnConfirm)
{
    const TypedNumberCase& c = GetParam();
    SettingsDialog dialog;
    dialog.Fill(AppSettings{});
    dialog.show();
    TypeInto(*Child<QWidget>(dialog, c.field), QString::fromLatin1(c.typed));

    AppSettings settings;
    // settings starts at its defaults, and Stored reads only the typed field's setting.
    dialog.Confirm(settings);
    EXPECT_EQ(Stored(settings, QString::fromLatin1(c.field)), c.stored);
}

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Worked cases: 260 is 256 + 4, so it stores 4; 513 is 2 × 256 + 1, so 1; -1 keeps the low 8 bits
// 255; -4.9 truncates to -4, whose low 8 bits are 252; 0.7 gives 0. EdSpeed and EdResTime drop the
// fraction toward zero (-5.5 gives -5), and EdSpeed clamps to the int32 range beyond it.
INSTANTIATE_TEST_SUITE_P(Fields, SettingsDialogTypedNumber,
                         ::testing::Values(
                             // The ratios keep the low 8 bits of the whole number.
                             TypedNumberCase{"EdTeibai1", "4.9", 4}, TypedNumberCase{"EdTeibai1", "260", 4},
                             TypedNumberCase{"EdTeibai1", "255.99", 255}, TypedNumberCase{"EdTeibai1", "-1", 255},
                             TypedNumberCase{"EdTeibai1", "-4.9", 252}, TypedNumberCase{"EdTeibai1", "0.7", 0},
                             TypedNumberCase{"EdTeibai2", "8.5", 8}, TypedNumberCase{"EdTeibai2", "513", 1},
                             TypedNumberCase{"EdSpeed", "115200.7", 115200}, TypedNumberCase{"EdSpeed", "-5.5", -5},
                             TypedNumberCase{"EdSpeed", "99999999999", kInt32Max},
                             TypedNumberCase{"EdSpeed", "-99999999999", kInt32Min},
                             TypedNumberCase{"EdResTime", "1000.9", 1000},
                             TypedNumberCase{"EdResTime", "-1000.9", -1000}, TypedNumberCase{"EdResTime", "0", 0},
                             // The frequency is not truncated.
                             TypedNumberCase{"EdFreq", "13.567", 13567}, TypedNumberCase{"EdFreq", "-1", -1000},
                             TypedNumberCase{"EdFreq", "20", 20000}));

struct ComboCase {
    const char* box;
    int chosenIndex;    // chosen from the list, or
    const char* typed;  // typed when chosenIndex is -1
    std::int32_t stored;
};

void PrintTo(const ComboCase& c, std::ostream* out)
{
    *out << c.box << (c.chosenIndex >= 0 ? " item " + std::to_string(c.chosenIndex) : std::string(" typed ") + c.typed);
}

class SettingsDialogCombo : public ::testing::TestWithParam<ComboCase> {};

TEST_P(SettingsDialogCombo, StoresTheChosenItemOrNoSelection)
{
    const ComboCase& c = GetParam();
    SettingsDialog dialog;
    dialog.Fill(AppSettings{});
    dialog.show();
    auto* box = Child<QComboBox>(dialog, c.box);
    // A list choice goes straight through setCurrentIndex; typed text goes in as keystrokes, which
    // can leave the box with no current item.
    if (c.chosenIndex >= 0) {
        box->setCurrentIndex(c.chosenIndex);
    } else {
        TypeInto(*box, QString::fromUtf8(c.typed));
    }

    AppSettings settings;
    dialog.Confirm(settings);
    // CPU cases compare the type code, and ROM cases compare the list index.
    const bool cpu = QLatin1String(c.box) == QLatin1String("CBSelCPU");
    EXPECT_EQ(cpu ? settings.mcu.fCPUType : settings.mcu.fROMSize, c.stored);
    EXPECT_EQ(box->count(), cpu ? 3 : 19) << "typing adds no item";
}

// Typed text picks the item that matches it regardless of case: "rx63t" gives 7 and "1.5m" gives
// 17. Text that matches no item, including empty text, gives type 5 for the CPU and -1 for the ROM
// size.
INSTANTIATE_TEST_SUITE_P(Choices, SettingsDialogCombo,
                         ::testing::Values(ComboCase{"CBSelCPU", 0, "", 6}, ComboCase{"CBSelCPU", 1, "", 7},
                                           ComboCase{"CBSelCPU", 2, "", 5}, ComboCase{"CBSelCPU", -1, "RX630", 6},
                                           ComboCase{"CBSelCPU", -1, "rx63t", 7}, ComboCase{"CBSelCPU", -1, "RX999", 5},
                                           ComboCase{"CBSelCPU", -1, "", 5}, ComboCase{"CBRomSize", 0, "", 0},
                                           ComboCase{"CBRomSize", 18, "", 18}, ComboCase{"CBRomSize", -1, "512K", 14},
                                           ComboCase{"CBRomSize", -1, "1.5m", 17}, ComboCase{"CBRomSize", -1, "3M", -1},
                                           ComboCase{"CBRomSize", -1, "", -1}));

// "RX" is only the start of each CPU item and "abc" matches no ROM size, so both boxes lose their
// selection, even though Fill had chosen RX63T and 1M.
TEST(SettingsDialog, NoSelectionInBothBoxesGivesTypeFiveAndSizeMinusOne)
{
    SettingsDialog dialog;
    dialog.Fill(UnusualSettings());  // RX63T, 1M
    dialog.show();
    TypeInto(*Child<QComboBox>(dialog, "CBSelCPU"), QStringLiteral("RX"));
    TypeInto(*Child<QComboBox>(dialog, "CBRomSize"), QStringLiteral("abc"));
    AppSettings settings;
    dialog.Confirm(settings);
    EXPECT_EQ(settings.mcu.fCPUType, 5);
    EXPECT_EQ(settings.mcu.fROMSize, -1);
}

TEST(SettingsDialog, EachCheckBoxAndSpeedItemSetsItsOwnSetting)
{
    const struct {
        const char* box;
        // A pointer to the RunSettings member that each box writes, so one loop can read any flag.
        std::int32_t RunSettings::*flag;
    } flags[] = {
        {"CBDispDebugInfo", &RunSettings::fDispDebugInfo}, {"CBDispTxInfo", &RunSettings::fDispTxInfo},
        {"CBDispRecInfo", &RunSettings::fDispRecInfo},     {"CBInit", &RunSettings::fInit},
        {"CBInitScanMode", &RunSettings::fInitScanMode},   {"CBKeepOldFirmware", &RunSettings::fKeepOldFirmware}};
    AppSettings allClear;
    // fInit defaults to 1, with CBInit ticked, so it is cleared to make every box start unticked.
    allClear.run.fInit = 0;
    for (const auto& ticked : flags) {
        SettingsDialog dialog;
        dialog.Fill(allClear);
        dialog.show();
        // The program page is made current first, so that the box is on screen where an operator's
        // click can land.
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(1);
        ClickAsOperator(*Child<QCheckBox>(dialog, ticked.box));

        AppSettings settings;
        dialog.Confirm(settings);
        for (const auto& flag : flags) {
            // Exactly one flag, the ticked box's, must be 1; all the others stay 0.
            EXPECT_EQ(settings.run.*flag.flag, &flag == &ticked ? 1 : 0) << ticked.box << " ticked, " << flag.box;
        }
    }

    // Each speed item sets BpsMode to its own index, from 0 for 9600bps up to the last item.
    for (int index = 0; index < kSpeedIndexCount; ++index) {
        SettingsDialog dialog;
        dialog.Fill(AppSettings{});
        dialog.show();
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(1);
        ClickAsOperator(*Child<QRadioButton>(dialog, ("RGProgSpeed" + std::to_string(index)).c_str()));
        AppSettings settings;
        dialog.Confirm(settings);
        EXPECT_EQ(settings.mcu.BpsMode, index);
    }
}

// The "環境設定..." command, driven as the operator drives the modal dialog.

TEST(MnSetConfigClick, OkStoresWhatTheOperatorChose)
{
    AppSettings settings = UnusualSettings();
    QString shownCpu;
    // The callback runs once the command's dialog is up as a modal, because MnSetConfigClick
    // blocks until the dialog closes.
    WhenModalShown([&](QWidget& dialog) {
        auto* cpu = Child<QComboBox>(dialog, "CBSelCPU");
        shownCpu = cpu->currentText();
        cpu->setCurrentIndex(0);  // RX630
        TypeInto(*Child<QWidget>(dialog, "EdTeibai1"), QStringLiteral("4.9"));
        TypeInto(*Child<QWidget>(dialog, "EdSpeed"), QStringLiteral("115200.7"));
        ClickAsOperator(*test::ButtonWithText(dialog, QStringLiteral("OK")));
    });

    // The command gets a null parent; it returns true on OK and has written into settings by the
    // time it returns.
    EXPECT_TRUE(MnSetConfigClick(nullptr, settings));
    EXPECT_EQ(shownCpu, QStringLiteral("RX63T")) << "filled from the settings";
    AppSettings expected = UnusualSettings();
    // RX630 is code 6, "4.9" truncates to 4 and "115200.7" truncates to 115200; every other field
    // stays as it was filled.
    expected.mcu.fCPUType = 6;
    expected.mcu.teibai1 = 4;
    expected.mcu.BPSspeed = 115200;
    ExpectSameSettings(settings, expected);
    // After the call, no modal is left and no SettingsDialog remains among the top-level widgets.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<const SettingsDialog*>(window), nullptr) << "the dialog is released";
    }
}

TEST(MnSetConfigClick, EnterInAFieldConfirmsWithTheTypedNumber)
{
    AppSettings settings;
    WhenModalShown([](QWidget& dialog) {
        auto* ratio = Child<QWidget>(dialog, "EdTeibai2");
        TypeInto(*ratio, QStringLiteral("260.5"));
        QTest::keyClick(ratio, Qt::Key_Return);  // the default button is "OK"
    });
    EXPECT_TRUE(MnSetConfigClick(nullptr, settings));
    // 260.5 truncates to 260, whose low 8 bits are 4.
    EXPECT_EQ(settings.mcu.teibai2, 4);
}

TEST(MnSetConfigClick, CancelLeavesTheSettingsUntouched)
{
    const struct {
        const char* how;
        // Each way closes the dialog without OK, after edits have been made.
        std::function<void(QWidget&)> cancel;
    } ways[] = {
        {"キャンセル button",
         [](QWidget& dialog) { ClickAsOperator(*test::ButtonWithText(dialog, QStringLiteral("キャンセル"))); }},
        {"Escape key", [](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        AppSettings settings = UnusualSettings();
        // Edits to a combo box, a number field, a typed ROM size and a check box, all of which the
        // cancel must discard.
        WhenModalShown([&](QWidget& dialog) {
            Child<QComboBox>(dialog, "CBSelCPU")->setCurrentIndex(0);
            TypeInto(*Child<QWidget>(dialog, "EdTeibai1"), QStringLiteral("9"));
            TypeInto(*Child<QComboBox>(dialog, "CBRomSize"), QStringLiteral("none"));
            Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(1);
            ClickAsOperator(*Child<QCheckBox>(dialog, "CBDispTxInfo"));
            way.cancel(dialog);
        });
        // Both the button and Escape make the command return false, and settings still compare
        // equal to a fresh UnusualSettings.
        EXPECT_FALSE(MnSetConfigClick(nullptr, settings)) << way.how;
        ExpectSameSettings(settings, UnusualSettings());
    }
}

}  // namespace
}  // namespace kx4
