/*
 * Maps boot program error and status codes to translated texts, and formats numbers as hexadecimal
 * or with two decimals for the boot-mode log lines. The code tables hold untranslated source
 * strings. Lookup translates a row only when it finds one, under the same context in which the
 * strings were marked. Both decimal formats share SplitHundredths, so they round alike and differ
 * only in grouping and the leading zero.
 */
#include "BootTexts.h"

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <utility>

namespace kx4 {
namespace {

// Returned for any code absent from the table it was looked up in.
const QString kUnknownCode = QStringLiteral("????");

struct CodeText {
    std::uint8_t code;
    const char* text;  // marked for translation, looked up in "kx4::BootTexts"
};

constexpr std::array kErrorTexts{
    CodeText{0x00, QT_TRANSLATE_NOOP("kx4::BootTexts", "エラーなし")},
    CodeText{0x11, QT_TRANSLATE_NOOP("kx4::BootTexts", "サムチェックエラー")},
    CodeText{0x21, QT_TRANSLATE_NOOP("kx4::BootTexts", "デバイスコード不一致エラー")},
    CodeText{0x22, QT_TRANSLATE_NOOP("kx4::BootTexts", "クロックモード不一致エラー")},
    CodeText{0x24, QT_TRANSLATE_NOOP("kx4::BootTexts", "ビットレート選択不可エラー")},
    CodeText{0x25, QT_TRANSLATE_NOOP("kx4::BootTexts", "入力周波数エラー")},
    CodeText{0x26, QT_TRANSLATE_NOOP("kx4::BootTexts", "逓倍比エラー")},
    CodeText{0x27, QT_TRANSLATE_NOOP("kx4::BootTexts", "動作周波数エラー")},
    CodeText{0x29, QT_TRANSLATE_NOOP("kx4::BootTexts", "ブロック番号エラー")},
    CodeText{0x2A, QT_TRANSLATE_NOOP("kx4::BootTexts", "アドレスエラー")},
    CodeText{0x2B, QT_TRANSLATE_NOOP("kx4::BootTexts", "データ長エラー")},
    CodeText{0x51, QT_TRANSLATE_NOOP("kx4::BootTexts", "消去エラー")},
    CodeText{0x52, QT_TRANSLATE_NOOP("kx4::BootTexts", "未消去エラー")},
    CodeText{0x53, QT_TRANSLATE_NOOP("kx4::BootTexts", "書き込みエラー")},
    CodeText{0x54, QT_TRANSLATE_NOOP("kx4::BootTexts", "選択処理エラー")},
    CodeText{0x80, QT_TRANSLATE_NOOP("kx4::BootTexts", "コマンドエラー")},
    CodeText{0xFF, QT_TRANSLATE_NOOP("kx4::BootTexts", "ビットレート合わせ込み確認エラー")},
};

constexpr std::array kStatusTexts{
    CodeText{0x11, QT_TRANSLATE_NOOP("kx4::BootTexts", "デバイス選択待ち")},
    CodeText{0x12, QT_TRANSLATE_NOOP("kx4::BootTexts", "クロックモード選択待ち")},
    CodeText{0x13, QT_TRANSLATE_NOOP("kx4::BootTexts", "ビットレート選択待ち")},
    CodeText{0x1F, QT_TRANSLATE_NOOP("kx4::BootTexts",
                                     "書き込み消去ホストコマンド待ち状態への遷移待ち（ビットレート選択完了）")},
    CodeText{0x31, QT_TRANSLATE_NOOP("kx4::BootTexts", "ユーザ領域の消去中/ユーザブート領域の消去中")},
    CodeText{0x3F, QT_TRANSLATE_NOOP("kx4::BootTexts", "書き込み消去ホストコマンド待ち")},
    CodeText{0x4F, QT_TRANSLATE_NOOP("kx4::BootTexts", "書き込みデータ受信待ち")},
    CodeText{0x5F, QT_TRANSLATE_NOOP("kx4::BootTexts", "消去ブロック指定待ち")},
};

template <std::size_t N>
QString Lookup(const std::array<CodeText, N>& table, std::uint8_t code)
{
    // Linear search; codes are unique within each table, so the first match is the only one.
    for (const CodeText& row : table) {
        if (row.code == code) {
            return QCoreApplication::translate("kx4::BootTexts", row.text);
        }
    }
    return kUnknownCode;
}

// Integer and two-digit fraction parts of |value| rounded to hundredths.
std::pair<qulonglong, int> SplitHundredths(double value)
{
    // Rounds half away from zero on the absolute value: 1234.5 gives 123450, split as 1234 and 50.
    // The callers add the sign.
    const auto hundredths = static_cast<qulonglong>(std::llround(std::fabs(value) * 100.0));
    return {hundredths / 100, static_cast<int>(hundredths % 100)};
}

QString Fraction(int hundredths)
{
    // Pads to two digits: 5 hundredths give ".05".
    return QStringLiteral(".%1").arg(hundredths, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString BootErrorText(std::uint8_t code)
{
    return Lookup(kErrorTexts, code);
}

QString BootStatusText(std::uint8_t code)
{
    return Lookup(kStatusTexts, code);
}

QString HexDigits(std::uint32_t value, int digits)
{
    // A value wider than the digits asked for is not cut: 0x1ABCD with 4 digits gives "1ABCD".
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString FormatGroupedTwoDecimals(double value)
{
    const auto [whole, hundredths] = SplitHundredths(value);
    QString digits = QString::number(whole);
    // Commas are inserted from the right, so an insertion does not shift the positions still to
    // come: "1234567" gets a comma at 4, then at 1, giving "1,234,567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(','));
    }
    // A negative value that rounds to zero, such as -0.004, prints "0.00" without a minus sign.
    const bool negative = value < 0 && (whole != 0 || hundredths != 0);
    return (negative ? QStringLiteral("-") : QString()) + digits + Fraction(hundredths);
}

QString FormatTwoDecimalsNoLeadingZero(double value)
{
    const auto [whole, hundredths] = SplitHundredths(value);
    // A whole part of 0 is left out: 0.5 gives ".50", while 12 gives "12.00".
    const QString digits = whole == 0 ? QString() : QString::number(whole);
    const bool negative = value < 0 && (whole != 0 || hundredths != 0);
    return (negative ? QStringLiteral("-") : QString()) + digits + Fraction(hundredths);
}

}  // namespace kx4
