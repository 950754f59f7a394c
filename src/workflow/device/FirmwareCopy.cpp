/*
 * Turns a flash read into a firmware file, either as a new numbered S-record copy in a folder or
 * as a chosen .mot or .hex file that replaces what is there. Each writer refuses a read that is
 * not Ok or holds no bytes before it writes anything. FirmwareFileTargetProblem checks a chosen
 * path up front.
 */
#include "FirmwareCopy.h"

#include "FirmwareFileLoader.h"
#include "RwCommands.h"
#include "SettingsBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kx4 {
namespace {

const QString kCopySuffix = QStringLiteral(".mot");

FlashWindow WindowOf(const FlashReadResult& read)
{
    return {.startAddress = read.startAddress, .bytes = read.bytes};
}

FirmwareFileOrigin HeaderOrigin(const FirmwareCopyOrigin& origin)
{
    return {.romVersion = origin.romVersion, .read = origin.read};
}

QString NoFolderText()
{
    return QCoreApplication::translate("kx4::FirmwareCopy",
                                       "保存先のフォルダがありません (HOME も XDG_DATA_HOME もありません)");
}

FileWriteResult IncompleteRead(const QString& path)
{
    FileWriteResult refused;
    refused.path = path;
    refused.error =
        QCoreApplication::translate("kx4::FirmwareCopy",
                                    "%1: R/Wのファームウェアを最後まで読み出せていないため、ファイルにしません")
            .arg(path);
    return refused;
}

}  // namespace

QString FirmwareCopyFileName(const FirmwareCopyOrigin& origin)
{
    // A blank or whitespace-only version becomes unknown. The three-argument arg fills %3, %4 and
    // %5 at once, and the read time is given down to milliseconds.
    QString version = FieldText(origin.romVersion).trimmed();
    if (version.isEmpty()) {
        version = QStringLiteral("unknown");
    }
    return QStringLiteral("KX4-firmware_%1_%2_%3_%4%5")
        .arg(SafeNamePart(origin.serverAddress))
        .arg(origin.serverPort)
        .arg(SafeNamePart(version), origin.read.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), kCopySuffix);
}

FileWriteResult KeepFirmwareCopy(const QString& folder, const FirmwareCopyOrigin& origin, const FlashReadResult& read)
{
    if (folder.isEmpty()) {
        FileWriteResult refused;
        refused.error = NoFolderText();
        return refused;
    }
    return KeepFirmwareCopy(FolderHandle::Open(folder, true), origin, read);
}

FileWriteResult KeepFirmwareCopy(const FolderHandle& folder, const FirmwareCopyOrigin& origin,
                                 const FlashReadResult& read)
{
    const QString name = FirmwareCopyFileName(origin);
    // A closed folder is refused without a path. A handle whose path is empty gets the same text
    // as an empty folder name.
    if (!folder.IsOpen()) {
        FileWriteResult refused;
        refused.error = folder.Path().isEmpty() ? NoFolderText() : folder.Error();
        return refused;
    }
    if (!read.Ok() || read.bytes.empty()) {
        return IncompleteRead(QDir(folder.Path()).filePath(name));
    }
    // The name is passed without .mot, and .mot goes in separately as the suffix, so
    // WriteNewNumbered gets the base and the extension apart for its numbering.
    return folder.WriteNewNumbered(name.chopped(kCopySuffix.size()), kCopySuffix,
                                   FormatSRecords(WindowOf(read), SRecordHeaderText(HeaderOrigin(origin))));
}

FileWriteResult WriteFirmwareCopyAs(const QString& path, const FirmwareCopyOrigin& origin, const FlashReadResult& read)
{
    if (!read.Ok() || read.bytes.empty()) {
        return IncompleteRead(path);
    }
    return WriteFirmwareFile(path, WindowOf(read), HeaderOrigin(origin), ExistingFile::Replace);
}

FileWriteResult WriteFirmwareCopyAs(const FolderHandle& folder, const QString& name, const FirmwareCopyOrigin& origin,
                                    const FlashReadResult& read)
{
    // Here the read is checked before the folder, so an incomplete read is refused even through a
    // closed folder, and every refusal carries the path.
    const QString path = QDir(folder.Path()).filePath(name);
    if (!read.Ok() || read.bytes.empty()) {
        return IncompleteRead(path);
    }
    if (!folder.IsOpen()) {
        FileWriteResult refused;
        refused.path = path;
        refused.error = folder.Error();
        return refused;
    }
    const FlashWindow window = WindowOf(read);
    // The kind comes from the name alone. Anything that is not Intel HEX is written as S-records
    // with the origin header, while Intel HEX carries no header.
    const QByteArray text = FirmwareFileKindOf(name) == FirmwareFileKind::IntelHex
                                ? FormatIntelHex(window)
                                : FormatSRecords(window, SRecordHeaderText(HeaderOrigin(origin)));
    return folder.WriteReplacing(name, text);
}

QString FirmwareFileTargetProblem(const QString& path)
{
    if (FirmwareFileKindOf(path) == FirmwareFileKind::Unknown) {
        return QCoreApplication::translate("kx4::FirmwareCopy", "%1: .mot か .hex のファイル名にしてください")
            .arg(path);
    }
    const QFileInfo target(path);
    // A symbolic link at the path is replaced by the file, never followed: what it points at is no concern.
    if (!target.isSymLink() && target.exists() && !target.isFile()) {
        return QCoreApplication::translate("kx4::FirmwareCopy", "%1: ファイルではないため、書き込めません")
            .arg(target.absoluteFilePath());
    }
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        return QCoreApplication::translate("kx4::FirmwareCopy", "%1: フォルダがありません").arg(folder);
    }
    // The final answer comes from a write test of the folder, which is empty when the folder can
    // take the file.
    return ProveWritableFolder(folder);
}

}  // namespace kx4
