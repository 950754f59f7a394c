#pragma once
// Settings backups as the tool writes them, and altered copies that settings-restore
// must refuse before it sends anything.
#include "SettingsBackup.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kx4::test {

// A backup of the R/W behind `address`:`port`, with settings in both blocks.
inline SettingsBackup SampleBackup(const QString& address, int port)
{
    SettingsBackup backup;
    backup.serverAddress = address;
    backup.serverPort = port;
    backup.romVersion = "N468-1.00";
    backup.saved = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::OffsetFromUTC, 9 * 3600);
    for (int i = 0; i < SettingsBackup::kBlockBytes; ++i) {
        backup.factoryBlock[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i % 16);
        backup.allBlock[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    return backup;
}

struct TamperedBackup {
    const char* name;
    QByteArray text;
};

// Each is refused by the file's format alone; the checksum still matches wherever
// the altered words keep their values.
inline QList<TamperedBackup> TamperedBackups(const QString& address, int port)
{
    const SettingsBackup sample = SampleBackup(address, port);
    const QByteArray good = FormatSettingsBackup(sample);
    const auto replaced = [&good](const QByteArray& from, const QByteArray& to) {
        QByteArray text = good;
        text.replace(from, to);
        return text;
    };
    SettingsBackup erased = sample;
    erased.factoryBlock.fill(0xFF);
    erased.allBlock.fill(0xFF);
    SettingsBackup erasedFactory = sample;
    erasedFactory.factoryBlock.fill(0xFF);
    const QByteArray garbageLine = "block-FE: " + QByteArray("DEAD ").repeated(61) + "DEAD\n";
    return {
        {"a 0x word", replaced("block-FF: 0001 ", "block-FF: 0x01 ")},
        {"a + word", replaced("block-FF: 0001 ", "block-FF: +001 ")},
        {"lower case", replaced("block-FE: A0A1 ", "block-FE: a0a1 ")},
        {"a NUL tail", good + QByteArray(8, '\0')},
        {"a duplicated block line, garbage first", replaced("block-FE: ", garbageLine + "block-FE: ")},
        {"a 60 KB ROM version", replaced("rom-version: N468-1.00", "rom-version: " + QByteArray(60 * 1024, 'N'))},
        {"an escape-laden ROM version", replaced("rom-version: N468-1.00", "rom-version: \x1b[2J\x1b]0;x\x07")},
        {"all-FFFF blocks", FormatSettingsBackup(erased)},
        {"an all-FFFF factory block", FormatSettingsBackup(erasedFactory)},
        {"CR LF line ends", replaced("\n", "\r\n")},
        {"a blank between words", replaced("block-FF: 0001 ", "block-FF: 0001  ")},
        {"a port with a leading zero", replaced(":" + QByteArray::number(port), ":0" + QByteArray::number(port))},
    };
}

}  // namespace kx4::test
