#include "BootSetup.h"

#include "BootProtocol.h"
#include "BootTexts.h"
#include "ByteLink.h"
#include "EventWait.h"
#include "FirmwareImage.h"

#include <QCoreApplication>
#include <QString>

#include <array>

namespace kx4 {
namespace {

// The device server speed of the new bit rate.
constexpr SpeedIndex kNewBitRateSpeed = SpeedIndex::Bps115200;
// The RX231 takes no frequency and fixed ratios.
constexpr std::uint8_t kForcedRatio1 = 2;
constexpr std::uint8_t kForcedRatio2 = 1;

std::array<std::uint8_t, kIdCodeBytes> FitIdCode(const QByteArray& key)
{
    // A key of another length is cut or padded with erased bytes.
    std::array<std::uint8_t, kIdCodeBytes> code{};
    code.fill(0xFF);
    for (int i = 0; i < kIdCodeBytes && i < key.size(); ++i) {
        code[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(key[i]);
    }
    return code;
}

}  // namespace

BootSetup::BootSetup(BootProtocol& protocol, McuSettings& settings, const ProtocolKeys& keys)
    : protocol_(protocol), link_(protocol.Link()), settings_(settings), keys_(keys)
{
}

std::uint16_t BootSetup::RateCode(std::int32_t bitsPerSecond)
{
    return static_cast<std::uint16_t>(bitsPerSecond / 100);
}

std::uint16_t BootSetup::FrequencyCode(float megahertz)
{
    // Formed from the float in extended precision: 11.0592 gives 1105.
    const auto hundredths = static_cast<long double>(megahertz) * 100.0L;
    // Truncation to 64 bits and then the low 16 bits, as the setting is carried;
    // a value no 64-bit integer can hold (or NaN) sends 0 instead of undefined bits.
    constexpr long double kLimit = 9.2e18L;
    if (!(hundredths > -kLimit && hundredths < kLimit)) {
        return 0;
    }
    return static_cast<std::uint16_t>(static_cast<long long>(hundredths));
}

bool BootSetup::SetupBootMode()
{
    const McuProfile& profile = protocol_.Profile();
    bool ok = protocol_.MatchBitRate();
    if (!ok) {
        link_.WriteLog(QCoreApplication::translate("kx4::BootSetup", "NG: ビットレート合わせ込み"), false);
    }
    if (ok) {
        ok = protocol_.DeviceSelect(protocol_.Image().DeviceCode());
        if (!ok) {
            link_.WriteLog(QCoreApplication::translate("kx4::BootSetup", "NG: デバイス選択"), false);
        }
    }
    if (ok && profile.hasClockModeSelection) {
        ok = protocol_.ClockInfo(protocol_.BootResponseBuffer);
        if (ok) {
            ok = protocol_.SelectClockMode(protocol_.BootResponseBuffer[2]);
            if (!ok) {
                link_.WriteLog(QCoreApplication::translate("kx4::BootSetup", "NG: クロックモード選択"), false);
            }
        }
    }
    if (!ok) {
        return false;
    }

    McuSettings& settings = settings_;
    const std::uint16_t rate = RateCode(settings.BPSspeed);
    bool selected = false;
    if (profile.forcedRatios) {
        settings.teibai1 = kForcedRatio1;
        settings.teibai2 = kForcedRatio2;
        selected = SelectBitRate(rate, 0, kForcedRatio1, kForcedRatio2);
    } else {
        selected = SelectBitRate(rate, FrequencyCode(settings.freq), settings.teibai1, settings.teibai2);
    }
    LogSettingLines(rate);
    if (!selected) {
        link_.WriteLog(QCoreApplication::translate("kx4::BootSetup", "NG: 新ビットレート選択"), true);
    }
    return selected;
}

void BootSetup::LogSettingLines(std::uint16_t rate)
{
    const McuSettings& settings = settings_;
    link_.WriteLog(QStringLiteral("SPEED :%1").arg(int{rate} * 100), false);
    link_.WriteLog(QStringLiteral("FREQ :%1MHz").arg(FormatGroupedTwoDecimals(settings.freq)), false);
    link_.WriteLog(QCoreApplication::translate("kx4::BootSetup", "逓倍比１ :%1").arg(settings.teibai1), false);
    link_.WriteLog(QCoreApplication::translate("kx4::BootSetup", "逓倍比２ :%1").arg(settings.teibai2), false);
}

bool BootSetup::SelectBitRate(std::uint16_t rate, std::uint16_t frequency, std::uint8_t ratio1, std::uint8_t ratio2)
{
    const bool acknowledged = protocol_.SendNewBitRate(rate, frequency, ratio1, ratio2);
    // The boot program switches its own speed after the acknowledgement.
    Pause(Timing().bitRateSwitchPause, &link_.Cancellation());
    if (!acknowledged) {
        return false;
    }
    // Always 115200 bit/s: a rate other than 1152 leaves the two ends at different
    // speeds and the following commands time out.
    link_.SetLinkSpeed(kNewBitRateSpeed);
    link_.OpenLink();
    // Confirmation at the new speed; its answer shows only in the next commands.
    protocol_.BootCommandAck(bootcode::kAck, bootcode::kAck);
    return true;
}

bool BootSetup::CheckIdCode(bool primaryFirst)
{
    std::uint8_t status = 0;
    bool ok = protocol_.EraseStatusSet(status);
    if (ok && status == bootcode::kIdCodeRequired) {
        const ProtocolKeys& keys = keys_;
        const auto first = FitIdCode(primaryFirst ? keys.primaryIdCode : keys.fallbackIdCode);
        const auto second = FitIdCode(primaryFirst ? keys.fallbackIdCode : keys.primaryIdCode);
        ok = protocol_.IdCodeCheck(first) || protocol_.IdCodeCheck(second);
    }
    if (!ok) {
        link_.WriteLog(QCoreApplication::translate("kx4::BootSetup", "NG: ID コードチェック"), false);
    }
    return ok;
}

}  // namespace kx4
