/*
 * Turns the two EEPROM blocks, plus the device server, ROM version and save time, into a small
 * line-based text file and back. Formatting writes a title, then `key: value` lines, with each
 * block as hex words and a CRC over both blocks. Parsing checks the title, format, blocks and CRC
 * before it fills the other fields. Reading caps the file size and prefixes any error with the
 * file's absolute path.
 */
#include "SettingsBackup.h"

#include "Crc16X25.h"
#include "NewFile.h"
#include "RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace kx4 {
namespace {

// The first line, trimmed, must equal this, or the file is refused as not a backup before any
// other line is read.
const QByteArray kTitle = QByteArrayLiteral("KX4 R/W EEPROM settings backup");
constexpr int kFormat = 1;
constexpr int kWordBytes = 2;
// Each block is written and parsed as exactly this many four-digit hex words.
constexpr int kWords = SettingsBackup::kBlockBytes / kWordBytes;
// A backup is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxFileBytes = qint64{64} * 1024;
const QString kBackupSuffix = QStringLiteral(".txt");

const QString kNotABackup = QStringLiteral("設定のバックアップファイルではありません");
const QString kDamaged = QStringLiteral("内容が壊れています");

// Runs the factory block first and then the whole block through one register. The parser
// recomputes it the same way after it has filled both blocks.
std::uint16_t ChecksumOf(const SettingsBackup& backup)
{
    std::uint16_t reg = Crc16X25::kInitial;
    reg = Crc16X25::Update(reg, backup.factoryBlock);
    reg = Crc16X25::Update(reg, backup.allBlock);
    return Crc16X25::Finish(reg);
}

// High byte first: bytes 0x12 and 0xAB give `12AB`, and bytes 0x00 and 0x05 give `0005` through
// the zero padding.
QByteArray Words(const SettingsBackup::Block& block)
{
    QByteArrayList words;
    for (int i = 0; i < SettingsBackup::kBlockBytes; i += kWordBytes) {
        const auto at = static_cast<std::size_t>(i);
        words.append(QByteArray::number((block[at] << 8) | block[at + 1], 16).rightJustified(4, '0').toUpper());
    }
    return words.join(' ');
}

// simplified() collapses extra whitespace. The word count must be exact and each word must be
// exactly four hex digits, so `5` or `00005` is refused even though toUInt accepts them. A failure
// can leave the block partly overwritten.
bool ParseWords(const QByteArray& text, SettingsBackup::Block& block)
{
    const QByteArrayList words = text.simplified().split(' ');
    if (words.size() != kWords) {
        return false;
    }
    for (int i = 0; i < kWords; ++i) {
        bool ok = false;
        const uint word = words[i].toUInt(&ok, 16);
        if (!ok || words[i].size() != 4) {
            return false;
        }
        const auto at = static_cast<std::size_t>(i) * kWordBytes;
        block[at] = static_cast<std::uint8_t>(word >> 8);
        block[at + 1] = static_cast<std::uint8_t>(word & 0xFF);
    }
    return true;
}

// Every character other than an ASCII letter, digit, dot or hyphen becomes a hyphen: `fe80::1`
// becomes `fe80--1`, so no separator or colon reaches the file name.
QString SafeNamePart(QString text)
{
    for (QChar& c : text) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('-')) {
            c = QLatin1Char('-');
        }
    }
    return text;
}

QString Unreadable(const QString& path, const QString& why)
{
    return QStringLiteral("バックアップファイルを読み込めません: %1\n%2").arg(QFileInfo(path).absoluteFilePath(), why);
}

}  // namespace

QString DefaultBackupFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("settings-backups"));
}

QString BackupFolderOr(const QString& folder)
{
    return folder.isEmpty() ? DefaultBackupFolder() : folder;
}

// The name follows the pattern server_port_time plus the suffix. The time keeps milliseconds, so
// two saves within one second differ when their milliseconds do.
QString BackupFileName(const SettingsBackup& backup)
{
    return QStringLiteral("KX4-settings_%1_%2_%3%4")
        .arg(SafeNamePart(backup.serverAddress))
        .arg(backup.serverPort)
        .arg(backup.saved.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), kBackupSuffix);
}

// The CRC covers only the two blocks, so the server, version and time lines are not protected by
// it.
QByteArray FormatSettingsBackup(const SettingsBackup& backup)
{
    QByteArray text;
    text += kTitle + '\n';
    text += "format: " + QByteArray::number(kFormat) + '\n';
    text += "device-server: " + backup.serverAddress.toUtf8() + ':' + QByteArray::number(backup.serverPort) + '\n';
    text += "rom-version: " + backup.romVersion + '\n';
    text += "saved: " + backup.saved.toString(Qt::ISODateWithMs).toUtf8() + '\n';
    text += "block-FE: " + Words(backup.factoryBlock) + '\n';
    text += "block-FF: " + Words(backup.allBlock) + '\n';
    text += "crc: " + QByteArray::number(ChecksumOf(backup), 16).rightJustified(4, '0').toUpper() + '\n';
    return text;
}

// Each line is split at its first colon, so values such as the saved time may contain colons. A
// repeated key keeps its last value, and lines without a colon, or starting with one, are ignored.
BackupFileResult ParseSettingsBackup(const QByteArray& text)
{
    BackupFileResult read;
    const QByteArrayList lines = text.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != kTitle) {
        read.error = kNotABackup;
        return read;
    }
    QMap<QByteArray, QByteArray> fields;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            fields.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
    }
    if (fields.value("format") != QByteArray::number(kFormat)) {
        read.error =
            QStringLiteral("対応していない形式です (format %1)").arg(QString::fromUtf8(fields.value("format")));
        return read;
    }
    SettingsBackup& backup = read.backup;
    bool crcOk = false;
    const uint crc = fields.value("crc").toUInt(&crcOk, 16);
    if (!ParseWords(fields.value("block-FE"), backup.factoryBlock) ||
        !ParseWords(fields.value("block-FF"), backup.allBlock) || !crcOk || crc != ChecksumOf(backup)) {
        read.error = kDamaged;
        return read;
    }
    const QByteArray server = fields.value("device-server");
    // The port is taken after the last colon, so an address containing colons keeps them; a
    // non-numeric port becomes 0.
    const qsizetype colon = server.lastIndexOf(':');
    backup.serverAddress = QString::fromUtf8(server.left(colon));
    backup.serverPort = server.mid(colon + 1).toInt();
    backup.romVersion = fields.value("rom-version");
    // An unparsable time leaves an invalid QDateTime without failing the read.
    backup.saved = QDateTime::fromString(QString::fromUtf8(fields.value("saved")), Qt::ISODateWithMs);
    read.ok = true;
    return read;
}

BackupFileResult WriteSettingsBackup(const QString& folder, const SettingsBackup& backup)
{
    BackupFileResult written;
    written.backup = backup;
    const QString name = BackupFileName(backup);
    const FileWriteResult file =
        WriteNewFileIn(folder, name.chopped(kBackupSuffix.size()), kBackupSuffix, FormatSettingsBackup(backup));
    written.ok = file.ok;
    written.path = file.ok ? file.path : QString();
    written.error = file.error;
    return written;
}

BackupFileResult ReadSettingsBackup(const QString& path)
{
    const RegularFileRead file = ReadRegularFile(path, kMaxFileBytes);
    if (!file.Ok()) {
        BackupFileResult refused;
        refused.path = path;
        // A folder is "not a regular file" here like a FIFO; anything too large is no backup.
        const QString why = file.failure == FileReadFailure::TooLarge    ? kNotABackup
                            : file.failure == FileReadFailure::Directory ? QStringLiteral("Not a regular file")
                                                                         : FailureText(file);
        refused.error = Unreadable(path, why);
        return refused;
    }
    BackupFileResult read = ParseSettingsBackup(file.content);
    read.path = path;
    if (!read.ok) {
        read.error = Unreadable(path, read.error);
    }
    return read;
}

}  // namespace kx4
