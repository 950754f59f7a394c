/*
 * Reads and writes a settings backup file. The file is a title line followed by seven "name:
 * value" fields in a fixed order: the two 124-byte EEPROM blocks appear as 62 four-digit hex words
 * each, and a CRC-16/X.25 covers both blocks. FormatSettingsBackup produces the text, and
 * ParseSettingsBackup accepts only that exact layout and refuses erased blocks. ReadSettingsBackup
 * and WriteSettingsBackup add the file access, the folder and the error texts around them.
 */
#include "SettingsBackup.h"

#include "Crc16X25.h"
#include "NewFile.h"
#include "RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace kx4 {
namespace {

const QByteArray kTitle = QByteArrayLiteral("KX4 R/W EEPROM settings backup");
constexpr int kFormat = 1;
constexpr int kWordBytes = 2;
// 124 bytes per block, two per word, gives 62 words on each block line.
constexpr int kWords = SettingsBackup::kBlockBytes / kWordBytes;
// A backup is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxFileBytes = qint64{64} * 1024;
const QString kBackupSuffix = QStringLiteral(".txt");
// The R/W's ROM version field is 9 characters; the time is an ISO text of about 29.
constexpr int kMaxRomVersionChars = 32;
constexpr int kMaxSavedChars = 40;
// The fields after the title, in the order the file holds them.
const std::array<QByteArray, 7> kFieldNames{"format",   "device-server", "rom-version", "saved",
                                            "block-FE", "block-FF",      "crc"};

// These texts are only marked for translation here; Tr translates them when they are used.
const char* const kNotABackup = QT_TRANSLATE_NOOP("kx4::SettingsBackup", "設定のバックアップファイルではありません");
const char* const kDamaged = QT_TRANSLATE_NOOP("kx4::SettingsBackup", "内容が壊れています");
const char* const kNoFolder = QT_TRANSLATE_NOOP(
    "kx4::SettingsBackup", "保存先のフォルダがありません (HOME も XDG_DATA_HOME も設定されていません)");
const char* const kErasedBlock = QT_TRANSLATE_NOOP("kx4::SettingsBackup", "EEPROMの内容が消去状態 (すべてFFFF) です");

QString Tr(const char* text)
{
    return QCoreApplication::translate("kx4::SettingsBackup", text);
}

std::uint16_t ChecksumOf(const SettingsBackup& backup)
{
    // The factory block is fed to the CRC before the all block, so exchanging the two blocks
    // changes the checksum.
    std::uint16_t reg = Crc16X25::kInitial;
    reg = Crc16X25::Update(reg, backup.factoryBlock);
    reg = Crc16X25::Update(reg, backup.allBlock);
    return Crc16X25::Finish(reg);
}

QByteArray Words(const SettingsBackup::Block& block)
{
    QByteArrayList words;
    for (int i = 0; i < SettingsBackup::kBlockBytes; i += kWordBytes) {
        const auto at = static_cast<std::size_t>(i);
        // The byte at the even offset is the high byte: bytes 0x0A and 0x3F give "0A3F", and 0x00
        // and 0x05 give "5", padded to "0005".
        words.append(QByteArray::number((block[at] << 8) | block[at + 1], 16).rightJustified(4, '0').toUpper());
    }
    return words.join(' ');
}

bool IsUpperHex(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

bool IsPrintableAscii(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Exactly what Words writes: 62 words of four upper-case hex digits, one blank apart.
bool ParseWords(const QByteArray& text, SettingsBackup::Block& block)
{
    // Splitting on single blanks makes a doubled blank or a trailing blank yield an empty word,
    // which fails the size check.
    const QByteArrayList words = text.split(' ');
    if (words.size() != kWords) {
        return false;
    }
    for (int i = 0; i < kWords; ++i) {
        if (words[i].size() != 4 || !IsUpperHex(words[i])) {
            return false;
        }
        // After the check on four hex digits, the value is at most 0xFFFF and the conversion
        // cannot fail.
        const uint word = words[i].toUInt(nullptr, 16);
        const auto at = static_cast<std::size_t>(i) * kWordBytes;
        block[at] = static_cast<std::uint8_t>(word >> 8);
        block[at + 1] = static_cast<std::uint8_t>(word & 0xFF);
    }
    return true;
}

// A decimal number without sign, blank or leading zero, within [low, high].
std::optional<int> CanonicalNumber(const QByteArray& text, int low, int high)
{
    // At most five digits keeps toInt within range and still covers 65535.
    if (text.isEmpty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int value = text.toInt();
    // The round trip refuses leading zeros: "080" gives 80, and "80" differs from "080".
    if (QByteArray::number(value) != text || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// "A.B.C.D:PORT" as the tool writes it.
bool ParseServer(const QByteArray& text, SettingsBackup& backup)
{
    // Exactly one colon is allowed, so a host name without a port or an IPv6 text is refused.
    const QByteArrayList parts = text.split(':');
    if (parts.size() != 2) {
        return false;
    }
    const QByteArrayList octets = parts[0].split('.');
    if (octets.size() != 4 || !std::all_of(octets.begin(), octets.end(), [](const QByteArray& octet) {
            return CanonicalNumber(octet, 0, 255).has_value();
        })) {
        return false;
    }
    const std::optional<int> port = CanonicalNumber(parts[1], 1, 65535);
    if (!port) {
        return false;
    }
    backup.serverAddress = QString::fromLatin1(parts[0]);
    backup.serverPort = *port;
    return true;
}

bool AllErased(const SettingsBackup::Block& block)
{
    return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// The ROM version as the file carries it: the field up to its first NUL, anything
// unprintable as "?", at most kMaxRomVersionChars characters.
QByteArray PrintableRomVersion(const QByteArray& field)
{
    // Only the part before the first NUL counts, cut to 32 characters before unprintable bytes are
    // replaced.
    const qsizetype nul = field.indexOf('\0');
    QByteArray text = (nul < 0 ? field : field.left(nul)).left(kMaxRomVersionChars);
    for (char& c : text) {
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return text;
}

QString Unreadable(const QString& path, const QString& why)
{
    return QCoreApplication::translate("kx4::SettingsBackup", "バックアップファイルを読み込めません: %1\n%2")
        .arg(QFileInfo(path).absoluteFilePath(), why);
}

}  // namespace

QString SafeNamePart(QString text)
{
    for (QChar& c : text) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('-')) {
            c = QLatin1Char('-');
        }
    }
    return text;
}

QString DefaultBackupFolder()
{
    // With both variables empty no folder is offered, and callers report kNoFolder.
    if (qEnvironmentVariableIsEmpty("HOME") && qEnvironmentVariableIsEmpty("XDG_DATA_HOME")) {
        return {};
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("settings-backups"));
}

QString BackupFolderOr(const QString& folder)
{
    // The default may itself be empty, which the writers below turn into the kNoFolder error.
    return folder.isEmpty() ? DefaultBackupFolder() : folder;
}

QString BackupFileName(const SettingsBackup& backup)
{
    // The name is the prefix, the address made name-safe, the port and the save time to the
    // millisecond, which matches the pattern PendingSettings accepts for a backup name.
    return QStringLiteral("KX4-settings_%1_%2_%3%4")
        .arg(SafeNamePart(backup.serverAddress))
        .arg(backup.serverPort)
        .arg(backup.saved.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), kBackupSuffix);
}

QByteArray FormatSettingsBackup(const SettingsBackup& backup)
{
    QByteArray text;
    text += kTitle + '\n';
    text += "format: " + QByteArray::number(kFormat) + '\n';
    text += "device-server: " + backup.serverAddress.toUtf8() + ':' + QByteArray::number(backup.serverPort) + '\n';
    text += "rom-version: " + PrintableRomVersion(backup.romVersion) + '\n';
    text += "saved: " + backup.saved.toString(Qt::ISODateWithMs).toUtf8() + '\n';
    text += "block-FE: " + Words(backup.factoryBlock) + '\n';
    text += "block-FF: " + Words(backup.allBlock) + '\n';
    // The CRC is written like a block word: four upper-case hex digits, zero-padded.
    text += "crc: " + QByteArray::number(ChecksumOf(backup), 16).rightJustified(4, '0').toUpper() + '\n';
    return text;
}

BackupFileResult ParseSettingsBackup(const QByteArray& text)
{
    // Only what FormatSettingsBackup writes: its lines in its order, each ending in
    // LF, nothing before, between or after them.
    BackupFileResult read;
    // The title is checked first, so an unrelated file is reported as not a backup rather than as
    // damaged.
    if (!text.startsWith(kTitle + '\n')) {
        read.error = Tr(kNotABackup);
        return read;
    }
    // The text must end in LF; dropping that LF and splitting gives exactly eight lines, the title
    // and seven fields, and a missing final LF gives an empty list that fails the count.
    const QByteArrayList lines = text.endsWith('\n') ? text.chopped(1).split('\n') : QByteArrayList{};
    if (lines.size() != static_cast<qsizetype>(kFieldNames.size()) + 1) {
        read.error = Tr(kDamaged);
        return read;
    }
    std::array<QByteArray, kFieldNames.size()> values;
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        const QByteArray& line = lines[static_cast<qsizetype>(i) + 1];
        const QByteArray prefix = kFieldNames[i] + ": ";
        if (!line.startsWith(prefix)) {
            read.error = Tr(kDamaged);
            return read;
        }
        // The value is everything after "name: ", so stray trailing blanks stay in it and fail the
        // checks below.
        values[i] = line.mid(prefix.size());
    }
    const auto& [format, server, romVersion, saved, factoryWords, allWords, crcText] = values;
    // Only format 1 is read; a short printable value is named in the error, and anything else
    // counts as damage.
    if (format != QByteArray::number(kFormat)) {
        read.error = format.size() <= 3 && IsPrintableAscii(format)
                         ? QCoreApplication::translate("kx4::SettingsBackup", "対応していない形式です (format %1)")
                               .arg(QString::fromLatin1(format))
                         : Tr(kDamaged);
        return read;
    }
    SettingsBackup& backup = read.backup;
    backup.saved = QDateTime::fromString(QString::fromLatin1(saved), Qt::ISODateWithMs);
    // The || chain stops at the first failure, so the CRC is compared only after both blocks were
    // parsed into the backup it is computed over.
    if (!ParseServer(server, backup) || romVersion.size() > kMaxRomVersionChars || !IsPrintableAscii(romVersion) ||
        saved.size() > kMaxSavedChars || !IsPrintableAscii(saved) || !backup.saved.isValid() ||
        !ParseWords(factoryWords, backup.factoryBlock) || !ParseWords(allWords, backup.allBlock) ||
        crcText.size() != 4 || !IsUpperHex(crcText) || crcText.toUInt(nullptr, 16) != ChecksumOf(backup)) {
        read.error = Tr(kDamaged);
        return read;
    }
    // An erased EEPROM's contents are no settings: writing them back would erase the R/W's.
    if (AllErased(backup.factoryBlock) || AllErased(backup.allBlock)) {
        read.error = Tr(kErasedBlock);
        return read;
    }
    // The ROM version is stored only once everything else has passed.
    backup.romVersion = romVersion;
    read.ok = true;
    return read;
}

bool IsBackupOf(const SettingsBackup& backup, const QString& address, int port)
{
    return backup.serverAddress == address && backup.serverPort == port;
}

QString ProveWritableFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        return Tr(kNoFolder);
    }
    const FolderHandle handle = FolderHandle::Open(folder, true);
    if (!handle.IsOpen()) {
        return handle.Error();
    }
    return handle.ProveWritable();
}

BackupFileResult WriteSettingsBackup(const QString& folder, const SettingsBackup& backup)
{
    if (folder.isEmpty()) {
        BackupFileResult refused;
        // The refused result still carries the backup, so the caller keeps the values it meant to
        // save.
        refused.backup = backup;
        refused.error = Tr(kNoFolder);
        return refused;
    }
    return WriteSettingsBackup(FolderHandle::Open(folder, true), backup);
}

BackupFileResult WriteSettingsBackup(const FolderHandle& folder, const SettingsBackup& backup)
{
    BackupFileResult written;
    written.backup = backup;
    if (!folder.IsOpen()) {
        // A handle without a path gets the kNoFolder text rather than the handle's own error.
        written.error = folder.Path().isEmpty() ? Tr(kNoFolder) : folder.Error();
        return written;
    }
    const QString name = BackupFileName(backup);
    const FileWriteResult file =
        folder.WriteNewNumbered(name.chopped(kBackupSuffix.size()), kBackupSuffix, FormatSettingsBackup(backup));
    written.ok = file.ok;
    // A path is reported only for a file that was written.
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
        const QString why = file.failure == FileReadFailure::TooLarge    ? Tr(kNotABackup)
                            : file.failure == FileReadFailure::Directory ? QStringLiteral("Not a regular file")
                                                                         : FailureText(file);
        refused.error = Unreadable(path, why);
        return refused;
    }
    BackupFileResult read = ParseSettingsBackup(file.content);
    read.path = path;
    if (!read.ok) {
        // Parse errors are wrapped with the file's absolute path, as read failures are above.
        read.error = Unreadable(path, read.error);
    }
    return read;
}

QString OtherDeviceBackupText(const BackupFileResult& read, const QString& overrideOption)
{
    return OtherDeviceBackupText(read.path, read.backup.serverAddress, read.backup.serverPort, overrideOption);
}

QString OtherDeviceBackupText(const QString& path, const QString& serverAddress, int serverPort,
                              const QString& overrideOption)
{
    return QCoreApplication::translate("kx4::SettingsBackup",
                                       "%1 は別のデバイスサーバー (%2:%3) のR/Wの設定です。"
                                       "このR/Wに書き戻すときは %4 を付けてください")
        .arg(path, serverAddress, QString::number(serverPort), overrideOption);
}

}  // namespace kx4
