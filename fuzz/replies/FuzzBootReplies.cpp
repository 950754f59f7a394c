// The input is one reply as the boot program sends it (code, size, data, checksum)
// and goes through every detail-line decoder of the manual commands. Besides the
// sanitizers' checks, each decoder must show only what the reply's data hold, and
// nothing outside the data (code, checksum, stale buffer bytes) may change a line.
#include "BootProtocol.h"
#include "BootReplyLines.h"
#include "BootTexts.h"
#include "FuzzReplyChecks.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace kx4::fuzz {
namespace {

using Data = std::span<const std::uint8_t>;

// A reply opens with a response code byte and a size byte, and one checksum byte follows the data.
constexpr int kCodeAndSizeBytes = 2;
constexpr int kChecksumBytes = 1;

// Reads `bytes` bytes from `at` as a big-endian unsigned number. For example, bytes 0x12 0x34 give
// 0x1234. Every caller keeps at + bytes inside the data.
std::uint32_t BigEndian(Data data, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8) | data[at + static_cast<std::size_t>(i)];
    }
    return value;
}

// Expected decimal line: the caption followed by the number with no padding.
QString Line(const char* caption, std::uint32_t number)
{
    return QString::fromUtf8(caption) + QString::number(number);
}

// Address lines always show eight upper-case hex digits after 0x, so 0x100 reads 0x00000100.
QString AddressLine(const char* caption, std::uint32_t address)
{
    return QString::fromUtf8(caption) + QString::asprintf("0x%08X", address);
}

// "最小周波数: 8.00MHz": two decimals, no zero before the point, close to raw / 100.
void CheckFrequency(const QString& line, const char* caption, std::uint32_t raw)
{
    // The pattern is compiled once. Capture 1 is the integer part, which may be empty, and capture
    // 2 is exactly two decimals.
    static const QRegularExpression pattern(QStringLiteral("^(\\d*)\\.(\\d\\d)MHz$"));
    const QString prefix = QString::fromUtf8(caption);
    Check(line.startsWith(prefix));
    const QRegularExpressionMatch match = pattern.match(line.mid(prefix.size()));
    Check(match.hasMatch());
    // An empty integer part passes, so raw 5 must read ".05MHz"; "0.05MHz" is refused.
    Check(!match.captured(1).startsWith(QLatin1Char('0')));
    const long long hundredths = match.captured(1).toLongLong() * 100 + match.captured(2).toLongLong();
    // Rebuilds the value in hundredths and allows one hundredth for rounding. For example,
    // "8.00MHz" gives 800, which passes for raw 799 to 801.
    Check(std::abs(hundredths - static_cast<long long>(raw)) <= 1);
}

// Each device takes a count byte, a four-character code and the remaining count minus four name
// characters. The decoder may show zero, one or two devices, and all of them must fit in the data.
void CheckSupportedDevices(const QStringList& lines, Data data)
{
    if (data.empty()) {
        Check(lines.isEmpty());
        return;
    }
    // One count line plus three lines per device, so at most two devices are shown.
    Check(lines.size() == 1 || lines.size() == 4 || lines.size() == 7);
    Check(lines[0] == Line("デバイス数: ", data[0]));
    std::size_t consumed = 1;
    for (qsizetype first = 1; first < lines.size(); first += 3) {
        const QString count = QString::fromUtf8("文字数: ");
        const QString code = QString::fromUtf8("デバイスコード: ");
        const QString name = QString::fromUtf8("品名: ");
        Check(lines[first].startsWith(count) && lines[first + 1].startsWith(code) && lines[first + 2].startsWith(name));
        bool ok = false;
        const int chars = lines[first].mid(count.size()).toInt(&ok);
        Check(ok && chars >= 0 && chars <= 0xFF);
        // The count covers the code too: 10 means a four-character code and a six-character name.
        // Below 4 there are no name characters.
        const int nameChars = std::max(chars - 4, 0);
        Check(lines[first + 1].size() - code.size() == 4);
        Check(lines[first + 2].size() - name.size() == nameChars);
        // Adds up the data bytes that the shown devices need: the count byte, the code and the
        // name.
        consumed += 1 + 4 + static_cast<std::size_t>(nameChars);
    }
    Check(consumed <= data.size());
}

void CheckClockMode(const QStringList& lines, Data data)
{
    // Empty data gives no line. Otherwise there is exactly one line, with the first data byte in
    // decimal.
    Check(data.empty() ? lines.isEmpty() : lines == QStringList{Line("クロックモード: ", data[0])});
}

void CheckMultiplicationRatios(const QStringList& lines, Data data)
{
    if (data.empty()) {
        Check(lines.isEmpty());
        return;
    }
    Check(lines[0] == Line("クロック数: ", data[0]));
    // Every line after the count takes one byte of the data, in order.
    Check(static_cast<std::size_t>(lines.size()) <= data.size());
    std::uint32_t clocks = 0;
    std::uint32_t ratiosLeft = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::uint8_t byte = data[static_cast<std::size_t>(i)];
        if (ratiosLeft > 0) {
            Check(lines[i] == Line("逓倍比: ", byte));
            --ratiosLeft;
            continue;
        }
        Check(lines[i] == Line("逓倍比種類: ", byte));
        // A kind line says how many ratio lines follow before the next clock's kind line. For
        // example, data 02 02 04 08 01 02 gives kind 2, ratios 4 and 8, then kind 1 and ratio 2.
        ratiosLeft = byte;
        ++clocks;
    }
    Check(clocks <= data[0]);
    // A clock cut short, or fewer clocks than announced, only when the data ran out.
    if (ratiosLeft > 0 || clocks < data[0]) {
        Check(static_cast<std::size_t>(lines.size()) == data.size());
    }
}

void CheckOperatingFrequencies(const QStringList& lines, Data data)
{
    if (data.empty()) {
        Check(lines.isEmpty());
        return;
    }
    Check(lines[0] == Line("クロック数: ", data[0]));
    // Each clock takes four bytes: a two-byte minimum, then a two-byte maximum. Only complete
    // clocks are shown, up to data[0]. For example, data[0] = 3 with 9 bytes gives (9 - 1) / 4 = 2
    // clocks and 5 lines.
    const std::size_t clocks = std::min<std::size_t>(data[0], (data.size() - 1) / 4);
    Check(static_cast<std::size_t>(lines.size()) == 1 + 2 * clocks);
    for (std::size_t c = 0; c < clocks; ++c) {
        const auto at = static_cast<qsizetype>(1 + 2 * c);
        CheckFrequency(lines[at], "最小周波数: ", BigEndian(data, 1 + 4 * c, 2));
        CheckFrequency(lines[at + 1], "最大周波数: ", BigEndian(data, 3 + 4 * c, 2));
    }
}

void CheckAreaList(const QStringList& lines, Data data)
{
    if (data.empty()) {
        Check(lines.isEmpty());
        return;
    }
    Check(lines[0] == Line("領域数: ", data[0]));
    // Each area takes eight bytes: a four-byte start address, then a four-byte end address. For
    // example, data[0] = 2 with 12 bytes gives (12 - 1) / 8 = 1 area and 4 lines.
    const std::size_t areas = std::min<std::size_t>(data[0], (data.size() - 1) / 8);
    Check(static_cast<std::size_t>(lines.size()) == 1 + 3 * areas);
    for (std::size_t a = 0; a < areas; ++a) {
        const auto at = static_cast<qsizetype>(1 + 3 * a);
        // Separator line: the 1-based area number followed by 26 dashes.
        Check(lines[at] == QString::number(a + 1) + QString(26, QLatin1Char('-')));
        Check(lines[at + 1] == AddressLine("領域先頭アドレス: ", BigEndian(data, 1 + 8 * a, 4)));
        Check(lines[at + 2] == AddressLine("領域最終アドレス: ", BigEndian(data, 5 + 8 * a, 4)));
    }
}

void CheckProgrammingSize(const QStringList& lines, Data data)
{
    // Programming size is the first two data bytes, big-endian. Fewer than two bytes give no line.
    Check(data.size() < 2 ? lines.isEmpty() : lines == QStringList{Line("書き込みサイズ: ", BigEndian(data, 0, 2))});
}

void CheckDataAreaAvailability(const QStringList& lines, Data data)
{
    // There is exactly one line even for empty data, and only a first byte of 0x21 counts as
    // present.
    const bool present = !data.empty() && data[0] == 0x21;
    Check(lines == QStringList{QString::fromUtf8(present ? "データ領域あり" : "データ領域なし")});
}

void CheckDataAreas(const QStringList& lines, Data data)
{
    if (data.empty()) {
        Check(lines.isEmpty());
        return;
    }
    QStringList expected{Line("領域数: ", data[0])};
    // The count line stands alone unless nine bytes hold the count and both addresses.
    if (data.size() >= 9) {
        expected << AddressLine("データ領域先頭アドレス: ", BigEndian(data, 1, 4))
                 << AddressLine("データ領域最終アドレス: ", BigEndian(data, 5, 4));
    }
    Check(lines == expected);
}

void CheckBootProgramStatus(const QStringList& lines, Data data)
{
    // Status and error are the first two bytes, each turned into text by BootStatusText and
    // BootErrorText.
    if (data.size() < 2) {
        Check(lines.isEmpty());
        return;
    }
    Check(lines.size() == 2);
    Check(lines[0] == QString::fromUtf8("ステータス: ") + BootStatusText(data[0]));
    Check(lines[1] == QString::fromUtf8("エラー: ") + BootErrorText(data[1]));
}

void CheckSum(const QStringList& lines, Data data)
{
    // The sum is the first four data bytes, big-endian, shown as an address line. Fewer than four
    // bytes give no line.
    Check(data.size() < 4 ? lines.isEmpty()
                          : lines == QStringList{AddressLine("サムチェック: ", BigEndian(data, 0, 4))});
}

void CheckLockBitStatus(const QStringList& lines, std::uint8_t status)
{
    // Bit 6 of the status byte set means unlocked. The byte itself is also shown in decimal.
    const char* state = (status & 0x40) != 0 ? "アンロック状態" : "ロック状態";
    Check(lines == QStringList{Line("ステータス: ", status), QString::fromUtf8(state)});
}

// Runs the ten decoders in a fixed order. The test function indexes the result by this order, so
// the two must change together.
std::vector<QStringList> DecodeAll(const BootBuffer& reply)
{
    using namespace replylines;
    return {SupportedDevices(reply),
            ClockMode(reply),
            MultiplicationRatios(reply),
            OperatingFrequencies(reply),
            AreaList(reply),
            ProgrammingSize(reply),
            DataAreaAvailability(reply),
            DataAreas(reply),
            BootProgramStatus(reply),
            Sum(reply)};
}

// The data must be the bytes between size and checksum, never more than the size
// byte announces nor more than the reply holds.
void CheckSizedData(const BootBuffer& reply, Data data)
{
    // A reply shorter than code, size and checksum has no data. Otherwise both the size byte and
    // the bytes left after the three framing bytes cap the count. For example, length 10 with size
    // 20 gives min(20, 7) = 7 bytes.
    const int expected = reply.length < kCodeAndSizeBytes + kChecksumBytes
                             ? 0
                             : std::min<int>(reply.bytes[1], reply.length - kCodeAndSizeBytes - kChecksumBytes);
    Check(data.size() == static_cast<std::size_t>(expected));
    // Non-empty data must point into the reply buffer just after the size byte.
    Check(data.empty() || data.data() == reply.bytes.data() + kCodeAndSizeBytes);
}

}  // namespace
}  // namespace kx4::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    using namespace kx4;
    using namespace kx4::fuzz;

    BootBuffer reply;
    // Input longer than the reply buffer is cut to the buffer's size, and the length records what
    // was kept.
    const std::size_t kept = std::min<std::size_t>(size, reply.bytes.size());
    std::copy_n(input, kept, reply.bytes.begin());
    reply.length = static_cast<int>(kept);

    const Data data = reply.SizedData();
    CheckSizedData(reply, data);

    // Every decoder's output must first be well-formed lines before its content is compared.
    const std::vector<QStringList> lines = DecodeAll(reply);
    for (const QStringList& decoded : lines) {
        CheckLines(decoded);
    }
    CheckSupportedDevices(lines[0], data);
    CheckClockMode(lines[1], data);
    CheckMultiplicationRatios(lines[2], data);
    CheckOperatingFrequencies(lines[3], data);
    CheckAreaList(lines[4], data);
    CheckProgrammingSize(lines[5], data);
    CheckDataAreaAvailability(lines[6], data);
    CheckDataAreas(lines[7], data);
    CheckBootProgramStatus(lines[8], data);
    CheckSum(lines[9], data);
    if (size > 0) {
        // The lock-bit decoder takes a single status byte rather than a framed reply, so the first
        // input byte goes in directly.
        const QStringList lockBit = replylines::LockBitStatus(input[0]);
        CheckLines(lockBit);
        CheckLockBitStatus(lockBit, input[0]);
    }

    // Same size byte and data, every other byte of the buffer inverted (response
    // code, checksum, bytes after the reply): the lines must not change.
    BootBuffer altered = reply;
    // The size byte and the data stay unchanged. Byte 0 and everything from the checksum position
    // on are inverted, so a line changes only if a decoder reads outside the data.
    const std::size_t dataEnd = kCodeAndSizeBytes + data.size();
    altered.bytes[0] = static_cast<std::uint8_t>(~altered.bytes[0]);
    for (std::size_t i = dataEnd; i < altered.bytes.size(); ++i) {
        altered.bytes[i] = static_cast<std::uint8_t>(~altered.bytes[i]);
    }
    // Comparing against the first decode also catches a decoder that depends on stale bytes past
    // the reply's length.
    Check(DecodeAll(altered) == lines);
    return 0;
}
