#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string_view>

namespace kx4 {

// Splits text at CR, LF or CR LF. A last line without an ending still counts; an
// ending at the very end of the text opens no further line. fn(line) returns false
// to stop. Returns false when fn stopped the walk.
template <typename Ch, typename Fn>
bool ForEachTextLine(std::basic_string_view<Ch> text, Fn&& fn)
{
    const std::size_t size = text.size();
    std::size_t begin = 0;
    while (begin < size) {
        std::size_t end = begin;
        while (end < size && text[end] != Ch('\n') && text[end] != Ch('\r')) {
            ++end;
        }
        if (!fn(text.substr(begin, end - begin))) {
            return false;
        }
        if (end < size && text[end] == Ch('\r') && end + 1 < size && text[end + 1] == Ch('\n')) {
            ++end;
        }
        begin = end + 1;
    }
    return true;
}

// The lines of a firmware text file, kept as the file's own buffer so that the
// record parsers walk the characters without a copy per line. A byte-order mark
// selects UTF-8, UTF-16LE or UTF-16BE; without one every byte is one character
// (Latin-1). Text that is pure ASCII stays 8-bit; anything else is held as UTF-16,
// so a character position means one UTF-16 code unit.
class TextLines {
public:
    TextLines() = default;

    static TextLines FromFileContent(QByteArray content);
    static TextLines FromText(const QString& text);

    bool IsWide() const { return wide_; }
    std::string_view NarrowText() const;
    std::u16string_view WideText() const;

    // fn is called with std::string_view or std::u16string_view lines, see ForEachTextLine.
    template <typename Fn>
    bool ForEachLine(Fn&& fn) const
    {
        return wide_ ? ForEachTextLine(WideText(), fn) : ForEachTextLine(NarrowText(), fn);
    }

    qsizetype Count() const;
    QStringList ToStringList() const;

private:
    QByteArray narrow_;
    qsizetype narrowOffset_ = 0;  // a UTF-8 byte-order mark is skipped, not copied away
    QString wideText_;
    bool wide_ = false;
};

// The largest firmware text file read: a 2 MiB flash as S-records is about 6 MiB.
inline constexpr qint64 kMaxTextFileBytes = qint64{64} * 1024 * 1024;

// Outcome of reading a whole text file with one read.
struct TextFileRead {
    bool ok = false;
    QString failureReason;  // set when !ok: why the file could not be opened or read
    TextLines lines;
};

// Refuses, before reading anything, what is not a regular file or is larger than
// kMaxTextFileBytes.
TextFileRead ReadTextFile(const QString& path);

}  // namespace kx4
