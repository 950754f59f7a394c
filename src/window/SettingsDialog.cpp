#include "SettingsDialog.h"

#include "DialogPlacement.h"
#include "FirmwareImage.h"
#include "McuProfile.h"
#include "ui_SettingsDialog.h"

#include <QButtonGroup>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kx4 {
namespace {

// Delphi-style "cream" of the two pages.
const QColor kPageColour(255, 251, 240);

// CBSelCPU's item for an MCU type code; an unknown code stands for the RX231.
int CpuItemOfType(std::int32_t cpuType)
{
    const auto* found = std::find(kCpuChoiceOrder.begin(), kCpuChoiceOrder.end(), cpuType);
    if (found == kCpuChoiceOrder.end()) {
        found = std::find(kCpuChoiceOrder.begin(), kCpuChoiceOrder.end(), kCpuRX231);
    }
    return static_cast<int>(found - kCpuChoiceOrder.begin());
}

// The MCU type code of a CBSelCPU item; no selection means the RX231.
std::int32_t CpuTypeOfItem(int item)
{
    if (item < 0 || item >= static_cast<int>(kCpuChoiceOrder.size())) {
        return kCpuRX231;
    }
    return kCpuChoiceOrder[static_cast<std::size_t>(item)];
}

// Sets a combo box's items; the form gives the boxes empty item slots, one per
// item (the box's width is measured over them as the form is built).
void SetItems(QComboBox& box, const QStringList& texts)
{
    for (int i = 0; i < texts.size(); ++i) {
        if (i < box.count()) {
            box.setItemText(i, texts[i]);
        } else {
            box.addItem(texts[i]);
        }
    }
    while (box.count() > texts.size()) {
        box.removeItem(box.count() - 1);
    }
}

// The MCU types and the ROM sizes, from the tables the boot-mode code uses.
void FillDeviceChoices(QComboBox& cpu, QComboBox& romSize)
{
    QStringList cpuNames;
    for (const int type : kCpuChoiceOrder) {
        cpuNames.append(QString::fromLatin1(McuProfileFor(type).name));
    }
    SetItems(cpu, cpuNames);
    QStringList romSizes;
    for (int index = 0; index < kRomSizeIndexCount; ++index) {
        const std::string_view name = RomSizeName(index);
        romSizes.append(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
    romSize.setMaxVisibleItems(kRomSizeIndexCount);
    SetItems(romSize, romSizes);
}

// The combo boxes take typed text, so the choice is the item whose text the
// field holds, compared without regard to case; -1 when no item matches
// (including an empty field).
int ChosenItem(const QComboBox& box)
{
    return box.findText(box.currentText(), Qt::MatchFixedString);
}

void ChooseItem(QComboBox& box, int item)
{
    if (item < 0 || item >= box.count()) {
        box.setCurrentIndex(-1);
        box.setEditText(QString());
        return;
    }
    box.setCurrentIndex(item);
}

// The numeric fields hold doubles; the settings take whole numbers truncated
// toward zero. The fields stay within ±NumberEdit::kLimit, so the 64-bit
// conversion is always defined.
std::int64_t TruncateTowardZero(double value)
{
    return static_cast<std::int64_t>(std::trunc(value));
}

std::int32_t ToInt32(double value)
{
    // A number beyond what the 32-bit setting holds keeps the nearest value it can.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        TruncateTowardZero(value), std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::uint8_t LowByte(double value)
{
    return static_cast<std::uint8_t>(TruncateTowardZero(value) & 0xFF);
}

// The float setting as the decimal number it was written as (13.56, not
// 13.5600004196167), so the two-decimal field shows it as it is.
double DecimalOf(float value)
{
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    double decimal = value;
    if (result.ec == std::errc()) {
        std::from_chars(text.data(), result.ptr, decimal);
    }
    return decimal;
}

void SetPageColour(QWidget& page)
{
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, kPageColour);
    page.setPalette(palette);
    page.setAutoFillBackground(true);
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TConfigDlg>())
{
    ui_->setupUi(this);
    FillDeviceChoices(*ui_->CBSelCPU, *ui_->CBRomSize);
    setFixedSize(size());
    SetPageColour(*ui_->TabSheet1);
    SetPageColour(*ui_->TabSheet2);

    speedButtons_ = new QButtonGroup(this);
    speedButtons_->setObjectName(QStringLiteral("RGProgSpeedItems"));
    const std::array speedItems{ui_->RGProgSpeed0, ui_->RGProgSpeed1, ui_->RGProgSpeed2, ui_->RGProgSpeed3,
                                ui_->RGProgSpeed4};
    for (int index = 0; index < static_cast<int>(speedItems.size()); ++index) {
        speedButtons_->addButton(speedItems[static_cast<std::size_t>(index)], index);
    }
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::Fill(const AppSettings& settings)
{
    const McuSettings& mcu = settings.mcu;
    const RunSettings& window = settings.run;

    SetSpeedIndex(mcu.BpsMode);
    ui_->CBDispDebugInfo->setChecked(window.fDispDebugInfo != 0);
    ui_->CBDispTxInfo->setChecked(window.fDispTxInfo != 0);
    ui_->CBDispRecInfo->setChecked(window.fDispRecInfo != 0);
    ui_->CBInit->setChecked(window.fInit != 0);
    ui_->CBInitScanMode->setChecked(window.fInitScanMode != 0);
    ui_->CBKeepOldFirmware->setChecked(window.fKeepOldFirmware != 0);

    ui_->EdFreq->setValue(DecimalOf(mcu.freq));
    ui_->EdTeibai1->setValue(mcu.teibai1);
    ui_->EdTeibai2->setValue(mcu.teibai2);
    ui_->EdSpeed->setValue(mcu.BPSspeed);
    ui_->EdResTime->setValue(window.ResWaitTime);

    ChooseItem(*ui_->CBSelCPU, CpuItemOfType(mcu.fCPUType));
    ChooseItem(*ui_->CBRomSize, mcu.fROMSize);
}

void SettingsDialog::Confirm(AppSettings& settings) const
{
    McuSettings& mcu = settings.mcu;
    RunSettings& window = settings.run;

    mcu.BpsMode = SpeedIndex();
    window.fDispDebugInfo = ui_->CBDispDebugInfo->isChecked() ? 1 : 0;
    window.fDispTxInfo = ui_->CBDispTxInfo->isChecked() ? 1 : 0;
    window.fDispRecInfo = ui_->CBDispRecInfo->isChecked() ? 1 : 0;
    window.fInit = ui_->CBInit->isChecked() ? 1 : 0;
    window.fInitScanMode = ui_->CBInitScanMode->isChecked() ? 1 : 0;
    window.fKeepOldFirmware = ui_->CBKeepOldFirmware->isChecked() ? 1 : 0;

    mcu.freq = static_cast<float>(ui_->EdFreq->value());
    // The ratios travel as single bytes in the new-bit-rate request.
    mcu.teibai1 = LowByte(ui_->EdTeibai1->value());
    mcu.teibai2 = LowByte(ui_->EdTeibai2->value());
    mcu.BPSspeed = ToInt32(ui_->EdSpeed->value());
    window.ResWaitTime = ToInt32(ui_->EdResTime->value());

    mcu.fCPUType = CpuTypeOfItem(ChosenItem(*ui_->CBSelCPU));
    mcu.fROMSize = ChosenItem(*ui_->CBRomSize);
}

int SettingsDialog::SpeedIndex() const
{
    return speedButtons_->checkedId();
}

void SettingsDialog::SetSpeedIndex(int index)
{
    if (QAbstractButton* item = speedButtons_->button(index)) {
        item->setChecked(true);
        return;
    }
    // No such speed: no item chosen. An exclusive group keeps one checked, so
    // lift the rule while clearing.
    speedButtons_->setExclusive(false);
    for (QAbstractButton* item : speedButtons_->buttons()) {
        item->setChecked(false);
    }
    speedButtons_->setExclusive(true);
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

bool MnSetConfigClick(QWidget* parent, AppSettings& settings)
{
    SettingsDialog dialog(parent);
    dialog.Fill(settings);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    dialog.Confirm(settings);
    return true;
}

}  // namespace kx4
