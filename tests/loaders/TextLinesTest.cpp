// How firmware text files become lines and how a hex field is read from a line.
#include "HexField.h"
#include "TextLines.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

namespace kx4 {
namespace {

// Each of \r, \n and \r\n ends a line, so \r\r\n and \n\r leave an empty line between. An ending
// at the very end adds no empty line, and blanks and tabs are kept.
TEST(TextLinesTest, LinesEndAtCrLfOrCrLf)
{
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\rc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\n", {"a", ""}},
        {" a \t", {" a \t"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Plain bytes are never wide, and FromText must split the same text the same way.
        const TextLines narrow = TextLines::FromFileContent(QByteArray(c.text));
        EXPECT_FALSE(narrow.IsWide());
        EXPECT_EQ(narrow.ToStringList(), c.lines);
        EXPECT_EQ(narrow.Count(), c.lines.size());
        EXPECT_EQ(TextLines::FromText(QString::fromLatin1(c.text)).ToStringList(), c.lines);
    }
}

// Only a byte order mark can make content wide. UTF-8 stays narrow when every character is ASCII,
// UTF-16 in either byte order is wide, a trailing odd byte is dropped, and a bare mark gives no
// lines.
TEST(TextLinesTest, ByteOrderMarkSelectsEncoding)
{
    // clang-format off
    const struct {
        const char* name;
        QByteArray content;
        bool wide;
        QStringList lines;
    } cases[] = {
        // Without a mark every byte is one character, even where it looks like UTF-8.
        {"latin1", QByteArray("S0\xE9x\r\n\xE3\x83\x86"), false,
         {QStringLiteral("S0\u00E9x"), QStringLiteral("\u00E3\u0083\u0086")}},
        {"utf8_ascii", QByteArray("\xEF\xBB\xBFS3\r\nS7"), false, {"S3", "S7"}},
        {"utf8_japanese", QByteArray("\xEF\xBB\xBF\xE3\x83\x86S\nx"), true, {QStringLiteral("テS"), "x"}},
        {"utf16le", QByteArray("\xFF\xFE" "A\0B\0\r\0\n\0\xC6\x30", 12), true, {"AB", QStringLiteral("テ")}},
        {"utf16be", QByteArray("\xFE\xFF\0A\0B\0\r\x30\xC6", 10), true, {"AB", QStringLiteral("テ")}},
        {"utf16le_odd_byte_dropped", QByteArray("\xFF\xFE" "A\0B", 5), true, {"A"}},
        {"utf16le_mark_only", QByteArray("\xFF\xFE"), true, {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLines lines = TextLines::FromFileContent(c.content);
        EXPECT_EQ(lines.IsWide(), c.wide);
        EXPECT_EQ(lines.ToStringList(), c.lines);
    }
}

TEST(TextLinesTest, ForEachLineStopsWhenAsked)
{
    const TextLines lines = TextLines::FromFileContent("a\nb\nc\n");
    QStringList seen;
    // The callback gets each line as a range of characters and returns false to stop. ForEachLine
    // then returns false, and c is never visited.
    const bool completed = lines.ForEachLine([&seen](auto line) {
        QString text;
        for (auto c : line) {
            text.append(QChar(c));
        }
        seen.append(text);
        return text != QStringLiteral("b");
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
}

// HexFieldValue reads width characters from the 1-based position first, ignoring case. A non-hex
// character counts as digit 0 in its place. A field cut by the line's end takes the value of the
// digits present, so ":1" at 2 for 2 gives 0x1, not 0x10.
TEST(HexFieldTest, DigitsNonDigitsAndShortFields)
{
    const struct {
        const char* line;
        std::size_t first;
        std::size_t width;
        std::uint32_t value;
    } cases[] = {
        {":10FFC000", 2, 2, 0x10},
        {":10FFC000", 4, 4, 0xFFC0},
        {"1a2B", 1, 4, 0x1A2B},
        {"abcdef", 1, 6, 0xABCDEF},
        {"FFFFFFFF", 1, 8, 0xFFFFFFFF},
        {"1 2", 1, 3, 0x102},  // a blank counts 0 but keeps its place
        {"G1", 1, 2, 0x01},
        {"1G", 1, 2, 0x10},
        {"xyz", 1, 3, 0},
        {":1", 2, 2, 0x1},  // cut short by the line end
        {":12", 2, 4, 0x12},
        {":12", 4, 2, 0},  // entirely past the end
        {"", 1, 2, 0},
        {"0g:/@`", 1, 6, 0},  // the characters next to the digit ranges
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " @" + std::to_string(c.first));
        EXPECT_EQ(HexFieldValue(std::string_view(c.line), c.first, c.width), c.value);
        // Each case is run again widened to UTF-16 and must read the same.
        const std::u16string wide(c.line, c.line + std::char_traits<char>::length(c.line));
        EXPECT_EQ(HexFieldValue(std::u16string_view(wide), c.first, c.width), c.value);
    }
}

TEST(HexFieldTest, WideCharactersAreOnePositionOfValueZero)
{
    // U+0141 has the low byte 0x41 ('A'); it must not read as a digit.
    EXPECT_EQ(HexFieldValue(std::u16string_view(u"\u0141F"), 1, 2), 0x0Fu);
    EXPECT_EQ(HexFieldValue(std::u16string_view(u"\u30C61"), 1, 2), 0x01u);
    // Full-width letters and digits are not hex digits either.
    EXPECT_EQ(HexFieldValue(std::u16string_view(u"\uFF21\uFF11"), 1, 2), 0x00u);  // full-width A and 1
}

}  // namespace
}  // namespace kx4
