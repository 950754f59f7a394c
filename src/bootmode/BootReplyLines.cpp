/*
 * Turns the data of a sized boot-mode response into display lines for the manual commands. Each
 * decoder builds a DataReader over the reply's SizedData and calls Has before every read. It then
 * reads big-endian numbers and Latin-1 text in the order the response lays them out. A record that
 * does not fit in what is left ends the decoding, so a short reply yields fewer lines and nothing
 * past the data is read. An empty reply yields no lines, except in DataAreaAvailability, which
 * then reports no data area.
 */
#include "BootReplyLines.h"

#include "BootProtocol.h"
#include "BootTexts.h"

#include <QCoreApplication>

#include <span>

namespace kx4::replylines {
namespace {

// Data byte of the data-area check reply that means a data area exists; any other byte, or no byte
// at all, is shown as no data area.
constexpr std::uint8_t kDataAreaPresent = 0x21;
// Bit of the lock-bit status byte that marks the block as unlocked: 0x40 or 0xC0 reads as
// unlocked, 0x00 or 0x80 as locked.
constexpr std::uint8_t kLockBitUnlocked = 0x40;
// A device record's character count covers this four-character device code plus the product name.
constexpr int kDeviceCodeChars = 4;
constexpr int kShownDevices = 2;

// Reads big-endian fields from the data of a sized response, never past its end.
class DataReader {
public:
    explicit DataReader(const BootBuffer& reply) : data_(reply.SizedData()) {}

    // The subtraction cannot wrap as long as every read was preceded by a Has check covering it,
    // which keeps at_ at or below the data size.
    bool Has(std::size_t count) const { return data_.size() - at_ >= count; }
    // Big-endian: bytes 0x12, 0x34 read with bytes = 2 give 0x1234; the caller must have checked
    // Has(bytes).
    std::uint32_t Number(int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = (value << 8) | data_[at_++];
        }
        return value;
    }
    // One character per byte.
    QString Text(std::size_t count)
    {
        // The caller must have checked Has(count); each byte becomes one Latin-1 character.
        const auto* chars = reinterpret_cast<const char*>(data_.data() + at_);
        at_ += count;
        return QString::fromLatin1(chars, static_cast<qsizetype>(count));
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

QString Hex8(std::uint32_t value)
{
    return HexDigits(value, 8);
}

// The value counts hundredths of a MHz: 1200 gives "12.00MHz" and 50 gives ".50MHz", with no zero
// before the point.
QString Megahertz(std::uint32_t hundredths)
{
    // Shown from a 32-bit float, as the boot program's units of 0.01 MHz.
    const float mhz = static_cast<float>(hundredths) / 100.0F;
    return FormatTwoDecimalsNoLeadingZero(mhz) + QStringLiteral("MHz");
}

}  // namespace

QStringList SupportedDevices(const BootBuffer& reply)
{
    DataReader data(reply);
    QStringList lines;
    if (!data.Has(1)) {
        return lines;
    }
    lines << QCoreApplication::translate("kx4::BootReplyLines", "デバイス数: %1").arg(data.Number(1));
    // Only the first kShownDevices records are decoded, even when the count byte announces more.
    for (int device = 0; device < kShownDevices && data.Has(1); ++device) {
        const auto chars = static_cast<int>(data.Number(1));
        // A count of 12 gives 8 name characters; a count of 4 or less gives an empty name, while
        // the four code characters are still read.
        const std::size_t nameChars = chars > kDeviceCodeChars ? static_cast<std::size_t>(chars - kDeviceCodeChars) : 0;
        if (!data.Has(kDeviceCodeChars + nameChars)) {
            break;
        }
        lines << QCoreApplication::translate("kx4::BootReplyLines", "文字数: %1").arg(chars);
        lines << QCoreApplication::translate("kx4::BootReplyLines", "デバイスコード: %1")
                     .arg(data.Text(kDeviceCodeChars));
        lines << QCoreApplication::translate("kx4::BootReplyLines", "品名: %1").arg(data.Text(nameChars));
    }
    return lines;
}

QStringList ClockMode(const BootBuffer& reply)
{
    DataReader data(reply);
    if (!data.Has(1)) {
        return {};
    }
    return {QCoreApplication::translate("kx4::BootReplyLines", "クロックモード: %1").arg(data.Number(1))};
}

QStringList MultiplicationRatios(const BootBuffer& reply)
{
    DataReader data(reply);
    QStringList lines;
    if (!data.Has(1)) {
        return lines;
    }
    const std::uint32_t clocks = data.Number(1);
    lines << QCoreApplication::translate("kx4::BootReplyLines", "クロック数: %1").arg(clocks);
    // Each clock record is a ratio count followed by that many one-byte ratios; both loops end
    // early when the data run out.
    for (std::uint32_t clock = 0; clock < clocks && data.Has(1); ++clock) {
        const std::uint32_t ratios = data.Number(1);
        lines << QCoreApplication::translate("kx4::BootReplyLines", "逓倍比種類: %1").arg(ratios);
        for (std::uint32_t r = 0; r < ratios && data.Has(1); ++r) {
            lines << QCoreApplication::translate("kx4::BootReplyLines", "逓倍比: %1").arg(data.Number(1));
        }
    }
    return lines;
}

QStringList OperatingFrequencies(const BootBuffer& reply)
{
    DataReader data(reply);
    QStringList lines;
    if (!data.Has(1)) {
        return lines;
    }
    const std::uint32_t clocks = data.Number(1);
    lines << QCoreApplication::translate("kx4::BootReplyLines", "クロック数: %1").arg(clocks);
    // Each clock needs four bytes, a two-byte minimum and a two-byte maximum frequency; a clock
    // with fewer bytes left is dropped whole.
    for (std::uint32_t clock = 0; clock < clocks && data.Has(4); ++clock) {
        lines << QCoreApplication::translate("kx4::BootReplyLines", "最小周波数: %1").arg(Megahertz(data.Number(2)));
        lines << QCoreApplication::translate("kx4::BootReplyLines", "最大周波数: %1").arg(Megahertz(data.Number(2)));
    }
    return lines;
}

QStringList AreaList(const BootBuffer& reply)
{
    DataReader data(reply);
    QStringList lines;
    if (!data.Has(1)) {
        return lines;
    }
    const std::uint32_t areas = data.Number(1);
    lines << QCoreApplication::translate("kx4::BootReplyLines", "領域数: %1").arg(areas);
    // Areas are numbered from 1 in the separator lines; each area takes eight bytes, start address
    // then end address.
    for (std::uint32_t area = 1; area <= areas && data.Has(8); ++area) {
        lines << QStringLiteral("%1--------------------------").arg(area);
        lines << QCoreApplication::translate("kx4::BootReplyLines", "領域先頭アドレス: 0x%1").arg(Hex8(data.Number(4)));
        lines << QCoreApplication::translate("kx4::BootReplyLines", "領域最終アドレス: 0x%1").arg(Hex8(data.Number(4)));
    }
    return lines;
}

QStringList ProgrammingSize(const BootBuffer& reply)
{
    DataReader data(reply);
    if (!data.Has(2)) {
        return {};
    }
    return {QCoreApplication::translate("kx4::BootReplyLines", "書き込みサイズ: %1").arg(data.Number(2))};
}

QStringList DataAreaAvailability(const BootBuffer& reply)
{
    DataReader data(reply);
    const bool present = data.Has(1) && data.Number(1) == kDataAreaPresent;
    return {present ? QCoreApplication::translate("kx4::BootReplyLines", "データ領域あり")
                    : QCoreApplication::translate("kx4::BootReplyLines", "データ領域なし")};
}

QStringList DataAreas(const BootBuffer& reply)
{
    DataReader data(reply);
    QStringList lines;
    if (!data.Has(1)) {
        return lines;
    }
    lines << QCoreApplication::translate("kx4::BootReplyLines", "領域数: %1").arg(data.Number(1));
    // Only the first area's addresses are shown, whatever count was announced.
    if (data.Has(8)) {
        lines << QCoreApplication::translate("kx4::BootReplyLines", "データ領域先頭アドレス: 0x%1")
                     .arg(Hex8(data.Number(4)));
        lines << QCoreApplication::translate("kx4::BootReplyLines", "データ領域最終アドレス: 0x%1")
                     .arg(Hex8(data.Number(4)));
    }
    return lines;
}

QStringList BootProgramStatus(const BootBuffer& reply)
{
    DataReader data(reply);
    if (!data.Has(2)) {
        return {};
    }
    const auto status = static_cast<std::uint8_t>(data.Number(1));
    const auto error = static_cast<std::uint8_t>(data.Number(1));
    return {QCoreApplication::translate("kx4::BootReplyLines", "ステータス: %1").arg(BootStatusText(status)),
            QCoreApplication::translate("kx4::BootReplyLines", "エラー: %1").arg(BootErrorText(error))};
}

QStringList Sum(const BootBuffer& reply)
{
    DataReader data(reply);
    if (!data.Has(4)) {
        return {};
    }
    return {QCoreApplication::translate("kx4::BootReplyLines", "サムチェック: 0x%1").arg(Hex8(data.Number(4)))};
}

QStringList LockBitStatus(std::uint8_t status)
{
    return {QCoreApplication::translate("kx4::BootReplyLines", "ステータス: %1").arg(status),
            (status & kLockBitUnlocked) != 0 ? QCoreApplication::translate("kx4::BootReplyLines", "アンロック状態")
                                             : QCoreApplication::translate("kx4::BootReplyLines", "ロック状態")};
}

}  // namespace kx4::replylines
