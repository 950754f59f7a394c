/*
 * Turns a firmware text file into TextLines. A leading byte-order mark decides whether the bytes
 * are decoded to UTF-16 or kept as they are, one byte per character. NarrowText and WideText
 * expose the stored text as views without a copy, and Count and ToStringList walk the same lines
 * through ForEachTextLine. ReadTextFile reads the file under the size limit and turns every
 * failure, including thrown exceptions, into a translated reason.
 */
#include "TextLines.h"

#include "RegularFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <new>

namespace kx4 {
namespace {

bool StartsWith(const QByteArray& content, std::string_view mark)
{
    // The size test comes first so that std::equal never reads past the end of content.
    return content.size() >= static_cast<qsizetype>(mark.size()) &&
           std::equal(mark.begin(), mark.end(), content.constData());
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Code units are taken as they are: no pair checking, so every unit keeps its place.
QString DecodeUtf16(const QByteArray& content, qsizetype offset, bool bigEndian)
{
    // Seven bytes with a two-byte mark leave five bytes, which make two units; the fifth byte is
    // lost.
    const qsizetype units = (content.size() - offset) / 2;  // a dangling odd byte is dropped
    QString text(units, Qt::Uninitialized);
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.constData() + offset);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned first = bytes[2 * i];
        const unsigned second = bytes[2 * i + 1];
        // The bytes 3A 00 give U+003A ':' in little-endian order and U+3A00 in big-endian order.
        out[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return text;
}

QString TooLargeReason()
{
    return QStringLiteral("File larger than %1 MiB").arg(kMaxTextFileBytes / (qint64{1024} * 1024));
}

QString Unreadable(const QString& path, const QString& why)
{
    return QCoreApplication::translate("kx4::TextLines", "ファイルを読み込めません: %1\n%2")
        .arg(QFileInfo(path).absoluteFilePath(), why);
}

}  // namespace

TextLines TextLines::FromFileContent(QByteArray content)
{
    TextLines lines;
    if (StartsWith(content, "\xFF\xFE") || StartsWith(content, "\xFE\xFF")) {
        lines.wide_ = true;
        // FE FF marks big-endian; FF FE marks little-endian.
        lines.wideText_ = DecodeUtf16(content, 2, content.at(0) == '\xFE');
        return lines;
    }
    // Without a mark the offset stays 0 and every byte is kept, even those of 0x80 and above.
    const qsizetype offset = StartsWith(content, "\xEF\xBB\xBF") ? 3 : 0;
    const std::string_view body(content.constData() + offset, static_cast<std::size_t>(content.size() - offset));
    // A UTF-8 mark before pure ASCII keeps the narrow form, because each byte is already one
    // character.
    if (offset != 0 && !IsAscii(body)) {
        lines.wide_ = true;
        lines.wideText_ = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
        return lines;
    }
    // Moved, not copied; NarrowText later skips narrowOffset_ bytes of this buffer.
    lines.narrow_ = std::move(content);
    lines.narrowOffset_ = offset;
    return lines;
}

TextLines TextLines::FromText(const QString& text)
{
    TextLines lines;
    lines.wide_ = true;
    lines.wideText_ = text;
    return lines;
}

std::string_view TextLines::NarrowText() const
{
    return {narrow_.constData() + narrowOffset_, static_cast<std::size_t>(narrow_.size() - narrowOffset_)};
}

std::u16string_view TextLines::WideText() const
{
    // QString stores UTF-16 code units, so its buffer is viewed directly as char16_t.
    return {reinterpret_cast<const char16_t*>(wideText_.constData()), static_cast<std::size_t>(wideText_.size())};
}

qsizetype TextLines::Count() const
{
    qsizetype count = 0;
    // A generic lambda, because ForEachLine passes a narrow or a wide view depending on wide_.
    ForEachLine([&count](auto) {
        ++count;
        return true;
    });
    return count;
}

QStringList TextLines::ToStringList() const
{
    QStringList list;
    if (wide_) {
        ForEachTextLine(WideText(), [&list](std::u16string_view line) {
            list.append(QString(reinterpret_cast<const QChar*>(line.data()), static_cast<qsizetype>(line.size())));
            return true;
        });
    } else {
        ForEachTextLine(NarrowText(), [&list](std::string_view line) {
            // Latin-1 matches the narrow rule of one byte per character.
            list.append(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
            return true;
        });
    }
    return list;
}

TextFileRead ReadTextFile(const QString& path)
{
    TextFileRead read;
    try {
        RegularFileRead file = ReadRegularFile(path, kMaxTextFileBytes);
        if (!file.Ok()) {
            read.failureReason =
                Unreadable(path, file.failure == FileReadFailure::TooLarge ? TooLargeReason() : FailureText(file));
            return read;
        }
        read.lines = TextLines::FromFileContent(std::move(file.content));
        read.ok = true;
    } catch (const std::bad_alloc&) {
        read.failureReason = Unreadable(path, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        read.failureReason = Unreadable(path, QString::fromLocal8Bit(e.what()));
    }
    return read;
}

}  // namespace kx4
