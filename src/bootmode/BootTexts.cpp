#include "BootTexts.h"

#include <array>
#include <cmath>
#include <utility>

namespace kx4 {
namespace {

const QString kUnknownCode = QStringLiteral("????");

struct CodeText {
    std::uint8_t code;
    const char16_t* text;
};

constexpr std::array kErrorTexts{
    CodeText{0x00, u"エラーなし"},
    CodeText{0x11, u"サムチェックエラー"},
    CodeText{0x21, u"デバイスコード不一致エラー"},
    CodeText{0x22, u"クロックモード不一致エラー"},
    CodeText{0x24, u"ビットレート選択不可エラー"},
    CodeText{0x25, u"入力周波数エラー"},
    CodeText{0x26, u"逓倍比エラー"},
    CodeText{0x27, u"動作周波数エラー"},
    CodeText{0x29, u"ブロック番号エラー"},
    CodeText{0x2A, u"アドレスエラー"},
    CodeText{0x2B, u"データ長エラー"},
    CodeText{0x51, u"消去エラー"},
    CodeText{0x52, u"未消去エラー"},
    CodeText{0x53, u"書き込みエラー"},
    CodeText{0x54, u"選択処理エラー"},
    CodeText{0x80, u"コマンドエラー"},
    CodeText{0xFF, u"ビットレート合わせ込み確認エラー"},
};

constexpr std::array kStatusTexts{
    CodeText{0x11, u"デバイス選択待ち"},
    CodeText{0x12, u"クロックモード選択待ち"},
    CodeText{0x13, u"ビットレート選択待ち"},
    CodeText{0x1F, u"書き込み消去ホストコマンド待ち状態への遷移待ち（ビットレート選択完了）"},
    CodeText{0x31, u"ユーザ領域の消去中/ユーザブート領域の消去中"},
    CodeText{0x3F, u"書き込み消去ホストコマンド待ち"},
    CodeText{0x4F, u"書き込みデータ受信待ち"},
    CodeText{0x5F, u"消去ブロック指定待ち"},
};

template <std::size_t N>
QString Lookup(const std::array<CodeText, N>& table, std::uint8_t code)
{
    for (const CodeText& row : table) {
        if (row.code == code) {
            return QString::fromUtf16(row.text);
        }
    }
    return kUnknownCode;
}

// Integer and two-digit fraction parts of |value| rounded to hundredths.
std::pair<qulonglong, int> SplitHundredths(double value)
{
    const auto hundredths = static_cast<qulonglong>(std::llround(std::fabs(value) * 100.0));
    return {hundredths / 100, static_cast<int>(hundredths % 100)};
}

QString Fraction(int hundredths)
{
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
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString FormatGroupedTwoDecimals(double value)
{
    const auto [whole, hundredths] = SplitHundredths(value);
    QString digits = QString::number(whole);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(','));
    }
    const bool negative = value < 0 && (whole != 0 || hundredths != 0);
    return (negative ? QStringLiteral("-") : QString()) + digits + Fraction(hundredths);
}

QString FormatTwoDecimalsNoLeadingZero(double value)
{
    const auto [whole, hundredths] = SplitHundredths(value);
    const QString digits = whole == 0 ? QString() : QString::number(whole);
    const bool negative = value < 0 && (whole != 0 || hundredths != 0);
    return (negative ? QStringLiteral("-") : QString()) + digits + Fraction(hundredths);
}

}  // namespace kx4
