#include "PrintedCommand.h"

#include "FirmwareImage.h"
#include "McuProfile.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace kx4 {
namespace {

const AppSettings kDefaults{};

// The shortest decimal text that reads back as the same float ("13.56", not "13.5600004").
QString FloatText(float value)
{
    for (int digits = 1; digits < 10; ++digits) {
        QString text = QString::number(static_cast<double>(value), 'g', digits);
        if (text.toFloat() == value) {
            return text;
        }
    }
    return QString::number(static_cast<double>(value), 'g', 9);
}

// A file the command reads: absolute, so that the line also runs from another folder.
QString FileArgument(const QString& path)
{
    return QFileInfo(path).isRelative() ? QFileInfo(path).absoluteFilePath() : path;
}

void AddTarget(QStringList& arguments, const PrintedRun& run)
{
    arguments << QStringLiteral("--host") << run.host << QStringLiteral("--port") << QString::number(run.port);
}

// --debug, --tx, --rx and the configuration port: every command that talks to a R/W takes them.
void AddLinkOptions(QStringList& arguments, const AppSettings& s)
{
    if (s.run.fDispDebugInfo != kDefaults.run.fDispDebugInfo) {
        arguments << QStringLiteral("--debug");
    }
    if (s.run.fDispTxInfo != kDefaults.run.fDispTxInfo) {
        arguments << QStringLiteral("--tx");
    }
    if (s.run.fDispRecInfo != kDefaults.run.fDispRecInfo) {
        arguments << QStringLiteral("--rx");
    }
    if (s.network.udpPort != kDefaults.network.udpPort) {
        arguments << QStringLiteral("--udp-port") << QString::number(s.network.udpPort);
    }
    if (s.network.udpLocalPort) {
        arguments << QStringLiteral("--udp-local-port") << QString::number(*s.network.udpLocalPort);
    }
    // Last, so that a Japanese run's lines stay as they always were; the advice of an
    // English run answers in English too.
    if (s.language != kDefaults.language) {
        arguments << QStringLiteral("--lang") << LanguageCode(s.language);
    }
}

// What the boot-mode opening needs: the MCU, its clock and bit rate, the codes.
void AddBootModeOptions(QStringList& arguments, const AppSettings& s)
{
    const McuSettings& mcu = s.mcu;
    if (mcu.fCPUType != kDefaults.mcu.fCPUType) {
        const std::string_view name = McuProfileFor(mcu.fCPUType).name;
        arguments << QStringLiteral("--cpu") << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    if (mcu.fROMSize != kDefaults.mcu.fROMSize) {
        const std::string_view name = RomSizeName(mcu.fROMSize);
        arguments << QStringLiteral("--rom-size")
                  << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    if (s.run.ResWaitTime != kDefaults.run.ResWaitTime) {
        arguments << QStringLiteral("--res-wait") << QString::number(s.run.ResWaitTime);
    }
    if (mcu.freq != kDefaults.mcu.freq) {
        arguments << QStringLiteral("--freq") << FloatText(mcu.freq);
    }
    if (mcu.BPSspeed != kDefaults.mcu.BPSspeed) {
        arguments << QStringLiteral("--speed") << QString::number(mcu.BPSspeed);
    }
    const ProtocolKeys& keys = s.keys;
    if (keys.primaryIdCode != kDefaults.keys.primaryIdCode) {
        arguments << QStringLiteral("--id-code") << QString::fromLatin1(keys.primaryIdCode);
    }
    if (keys.fallbackIdCode != kDefaults.keys.fallbackIdCode) {
        arguments << QStringLiteral("--id-code-fallback") << QString::fromLatin1(keys.fallbackIdCode);
    }
    if (keys.entryCode != kDefaults.keys.entryCode) {
        arguments << QStringLiteral("--entry-code") << QString::fromLatin1(keys.entryCode);
    }
}

}  // namespace

QString PrintedProgram()
{
    return QStringLiteral("kx4update-cli");
}

QStringList UpdateArguments(const PrintedRun& run, bool rewrite, const QString& imageFile)
{
    const AppSettings& s = run.settings;
    QStringList arguments{QStringLiteral("update")};
    if (rewrite) {
        arguments << QStringLiteral("--rewrite");
    }
    AddTarget(arguments, run);
    const QString image = imageFile.isEmpty() ? run.imageFile : imageFile;
    if (!image.isEmpty()) {
        arguments << QStringLiteral("--image") << FileArgument(image);
    }
    // Only a R/W that still runs its firmware has an old firmware worth keeping.
    if (!rewrite && s.run.fKeepOldFirmware != 0) {
        arguments << QStringLiteral("--keep-old-firmware");
    }
    if (s.run.fInit == 0) {
        arguments << QStringLiteral("--no-restore");
    }
    if (s.run.fInitScanMode != kDefaults.run.fInitScanMode) {
        arguments << QStringLiteral("--scan-mode");
    }
    // Re-write mode reads no ROM version to compare; a firmware written back is not the one to skip for.
    if (!rewrite && imageFile.isEmpty() && !run.skipIfVersion.isEmpty()) {
        arguments << QStringLiteral("--skip-if-version") << run.skipIfVersion;
    }
    if (s.image.allowForeignImage) {
        arguments << QStringLiteral("--allow-foreign-image");
    }
    AddBootModeOptions(arguments, s);
    AddLinkOptions(arguments, s);
    return arguments;
}

QStringList DetectArguments(const PrintedRun& run)
{
    QStringList arguments{QStringLiteral("detect")};
    AddTarget(arguments, run);
    AddLinkOptions(arguments, run.settings);
    return arguments;
}

QStringList SettingsRestoreArguments(const PrintedRun& run, const QString& backupFile, bool anyDevice)
{
    QStringList arguments{QStringLiteral("settings-restore")};
    AddTarget(arguments, run);
    arguments << QStringLiteral("--from") << FileArgument(backupFile);
    if (anyDevice) {
        arguments << QStringLiteral("--any-device");
    }
    AddLinkOptions(arguments, run.settings);
    return arguments;
}

QString PrintedCommandLine(const QStringList& arguments)
{
    QStringList words{PrintedProgram()};
    for (const QString& argument : arguments) {
        words << ShellWord(argument);
    }
    return words.join(QLatin1Char(' '));
}

QString ShellWord(const QString& text)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./:=+,@%-]+$"));
    if (safe.match(text).hasMatch()) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace kx4
