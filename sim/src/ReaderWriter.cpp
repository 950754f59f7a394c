/*
 * Builds the simulated R/W from its profile and flash image, the configured one or a generated
 * one, and starts either the boot program or the firmware as the first listener. receive routes
 * bytes by mode_ to whichever of the two owns the line. Every transition goes through setMode,
 * which sets the link's baud and bumps generation_. A delayed switch scheduled earlier is
 * therefore dropped once any other transition has come first.
 */
#include "ReaderWriter.h"

#include "BootProgram.h"
#include "RwFirmware.h"

namespace kx4sim {

namespace {

// An old firmware for the power-on flash: code-like bytes in the low part, the R/W's own loader in
// the top 16 KiB (kept across updates), erased elsewhere.
QByteArray generatedOldFirmware(const QByteArray &romVersion, const QByteArray &entryCode)
{
    QByteArray flash(static_cast<qsizetype>(kUserAreaSize), static_cast<char>(0xFF));
    quint32 x = 0x2545F491u;
    // A linear congruential generator fills the first 0x12000 bytes with varied but repeatable
    // content.
    for (qsizetype i = 0; i < 0x12000; ++i) {
        x = x * 1664525u + 1013904223u;
        flash[i] = static_cast<char>(x >> 24);
    }
    // The program-mode entry code and its NUL, where the firmware keeps them.
    const QByteArray terminatedCode = entryCode + '\0';
    flash.replace(0x100, terminatedCode.size(), terminatedCode);
    const QByteArray marker = QByteArray(kRomVersionMarker) + romVersion;
    flash.replace(0x200, marker.size(), marker);
    // This starts at kCrcEnd - kUserAreaStart + 1 = 0x3C000 and fills the top 0x4000 bytes (16
    // KiB), leaving 0x12000..0x3BFFF erased apart from the code and marker.
    for (qsizetype i = kCrcEnd - kUserAreaStart + 1; i < flash.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        flash[i] = static_cast<char>(x >> 24);
    }
    return flash;
}

}  // namespace

QByteArray romVersionInImage(const QByteArray &flash)
{
    const qsizetype at = flash.indexOf(kRomVersionMarker);
    const qsizetype start = at + qstrlen(kRomVersionMarker);
    // start is only meaningful when at is non-negative. The size test also rejects a version cut
    // short by the end of the image.
    if (at < 0 || start + 9 > flash.size())
        return {};
    return flash.mid(start, 9);
}

ReaderWriter::ReaderWriter(DeviceContext context)
    : context_(context),
      profile_(mcuProfile(context.config.mcu)),
      flash_(profile_),
      eeprom_(context.config.romVersion, context.config.eepromWork, context.config.eepromFactory),
      romVersion_(context.config.romVersion),
      firmware_(std::make_unique<RwFirmware>(*this))
{
    setFlash(context.config.flash.isEmpty() ? generatedOldFirmware(romVersion_, context.config.entryCode)
                                            : context.config.flash);
    if (context.config.bootAtPowerOn) {
        boot_ = std::make_unique<BootProgram>(*this);
        setMode(DeviceMode::BootAutoBaud, kBootMatchingBaud);
    } else {
        setMode(DeviceMode::Firmware, context.config.rwBaud);
    }
}

ReaderWriter::~ReaderWriter() = default;

void ReaderWriter::setFlash(const QByteArray &window)
{
    // Longer windows are cut to 256 KiB and shorter ones are padded with 0xFF. For example, a
    // 0x1000-byte image leaves 0x3F000 erased bytes above it.
    QByteArray bytes = window.left(static_cast<qsizetype>(kUserAreaSize));
    bytes.resize(static_cast<qsizetype>(kUserAreaSize), static_cast<char>(0xFF));
    flash_.userArea() = bytes;
}

quint8 ReaderWriter::bootStatus() const
{
    return boot_ ? boot_->statusCode() : 0;
}

void ReaderWriter::setMode(DeviceMode mode, int baud)
{
    mode_ = mode;
    baud_ = baud;
    ++generation_;
    context_.link.setBaud(baud);
}

void ReaderWriter::receive(QByteArrayView bytes)
{
    // A boot program retired by restartFirmware may have been on the call stack at that point. By
    // the next receive it has returned and can be freed.
    retiredBoot_.reset();
    switch (mode_) {
    case DeviceMode::Firmware: firmware_->receive(bytes); break;
    case DeviceMode::BootAutoBaud:
    case DeviceMode::Boot:
        if (boot_)
            boot_->receive(bytes);
        break;
    case DeviceMode::Restarting:
    case DeviceMode::Silent: break;  // nobody listens
    }
}

void ReaderWriter::enterBootProgram()
{
    ++context_.counters.bootEntries;
    // Each entry gets a fresh boot program with no state carried over, and replacing boot_
    // destroys any earlier one.
    boot_ = std::make_unique<BootProgram>(*this);
    const bool wait = context_.config.realTiming;
    // Until the boot program runs the line is deaf; with real timing that takes a moment.
    setMode(wait ? DeviceMode::Restarting : DeviceMode::BootAutoBaud, kBootMatchingBaud);
    if (wait) {
        context_.counters.processingNs += context_.config.times.bootEntry.count() * 1'000'000LL;
        const quint64 generation = generation_;
        // If another transition happens before the delay ends, the generation no longer matches
        // and this callback leaves the mode alone.
        context_.link.after(context_.config.times.bootEntry, [this, generation] {
            if (generation == generation_)
                setMode(DeviceMode::BootAutoBaud, kBootMatchingBaud);
        });
    }
}

void ReaderWriter::setBootBaud(int baud)
{
    setMode(DeviceMode::Boot, baud);
}

void ReaderWriter::restartFirmware(bool flashWasProgrammed)
{
    ++context_.counters.restarts;
    if (flashWasProgrammed) {
        // Only a programmed flash can change the reported version. An image without the marker
        // keeps the old version.
        const QByteArray version = romVersionInImage(flash_.userArea());
        if (!version.isEmpty())
            romVersion_ = version;
    }
    retiredBoot_ = std::move(boot_);  // may be the caller: freed on the next receive
    firmware_ = std::make_unique<RwFirmware>(*this);
    // With the silent fault, no one answers after the restart, because receive ignores the Silent
    // mode.
    const bool silent = context_.faults.get().silentAfterRestart;
    const DeviceMode running = silent ? DeviceMode::Silent : DeviceMode::Firmware;
    const int baud = context_.config.rwBaud;
    if (!context_.config.realTiming) {
        setMode(running, baud);
        return;
    }
    // With real timing the line stays deaf in Restarting for times.restart. It then switches to
    // the running mode at rwBaud, unless another transition intervened.
    setMode(DeviceMode::Restarting, baud);
    context_.counters.processingNs += context_.config.times.restart.count() * 1'000'000LL;
    const quint64 generation = generation_;
    context_.link.after(context_.config.times.restart, [this, generation, running, baud] {
        if (generation == generation_)
            setMode(running, baud);
    });
}

}  // namespace kx4sim
