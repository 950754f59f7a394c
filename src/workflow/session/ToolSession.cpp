/*
 * Wires the core objects into one facade. The constructor builds them on a shared image, reader
 * state, exchange lock and cancel gate, then selects the target device, clears the image and
 * applies the settings. Each device exchange (Detect, ProbeDeviceServer, parallel probing,
 * RestoreSettings) first takes an ExchangeLock::Scope and returns Busy when another holds it. The
 * lock's listener turns busy changes into BusyChanged and, once idle after RequestClose, into
 * CloseReady. LoadDroppedFile and ApplySettings refuse while busy. FindDeviceServers and
 * CheckSettingsBackup take no lock.
 */
#include "ToolSession.h"

#include "EmbeddedResources.h"
#include "SettingsBackup.h"

#include <QFileInfo>

namespace kx4 {
namespace {

// Copies the prompts pointer and the keys from the settings. The constructor calls it with
// settings_, which is already set because it is the first member declared.
ControllerServices ServicesFrom(const AppSettings& settings, OperatorPrompts* prompts)
{
    ControllerServices services;
    services.prompts = prompts;
    services.keys = settings.keys;
    return services;
}

}  // namespace

// Members are initialised in their declaration order in the header, not in this list's order. Each
// initialiser may use only members declared above it, such as settings_, controller_ and
// cancelGate_; reordering the header breaks this.
ToolSession::ToolSession(const AppSettings& settings, const OperatorSurfaces& surfaces, QObject* parent)
    : QObject(parent),
      settings_(settings),
      prompts_(*surfaces.prompts),
      log_(surfaces.log, settings_.run.fDispDebugInfo),
      controller_(nullptr, surfaces.log, ServicesFrom(settings_, surfaces.prompts)),
      cancelGate_([this] { controller_.Cancel(); }),
      speedControl_(surfaces.log, settings_.network.udpPort, settings_.network.LocalPort(), controller_.Ticks(),
                    &controller_.Cancellation(), [this](const QString& line) { controller_.WriteLog(line, false); }),
      steps_(controller_, image_, bootMcu_, reader_, *surfaces.view, settings_, cancelGate_),
      acceptance_(settings_.keys, settings_.image, settings_.run),
      sequence_({controller_, image_, reader_, exchange_, prompts_, acceptance_, &cancelGate_}, steps_, *surfaces.view,
                log_, settings_.run),
      detection_(controller_, controller_.Keys(), reader_, prompts_,
                 surfaces.detection != nullptr ? *surfaces.detection : nothingShown_),
      maintenance_(steps_.Boot(), steps_.Setup(), steps_.Rw(), reader_, exchange_, settings_,
                   [this](const QString& text, bool force) { log_.AddLog(text, force); }),
      loader_(
          image_, [this](const QString& line) { controller_.WriteLog(line, false); },
          [this](const QString& message) { prompts_.ShowNotice(message); }),
      settingsRestore_(controller_, steps_, reader_, prompts_, log_),
      flashRead_({controller_, steps_, reader_, exchange_, prompts_, *surfaces.view, log_, settings_.run, cancelGate_})
{
    // The target device and its address window, then the image all 0xFF and not loaded.
    image_.SelectTargetDevice(settings_.mcu.fCPUType, settings_.mcu.fROMSize);
    image_.ClearImage();
    // speedControl_ is declared after controller_, so it is handed over here rather than at
    // construction.
    controller_.SetSpeedControl(&speedControl_);
    exchange_.SetListener([this](bool busy) {
        emit BusyChanged(busy);
        // After RequestClose, the close waits for this transition to idle.
        if (!busy && closeRequested_) {
            emit CloseReady();
        }
    });
    // Applies the rest of the settings: the boot-mode copy of the MCU group, the display switches
    // and the configuration port.
    TakeSettings(settings_);
}

ToolSession::~ToolSession()
{
    // Detaches the listener first, so no busy change during member teardown reaches a lambda on
    // this half-destroyed session.
    exchange_.SetListener({});
}

void ToolSession::TakeSettings(const AppSettings& settings)
{
    settings_ = settings;
    // A fresh copy drops any clock-ratio adjustments the boot-mode set-up made to the previous
    // one.
    bootMcu_ = settings_.mcu;
    image_.SelectTargetDevice(settings_.mcu.fCPUType, settings_.mcu.fROMSize);  // the bytes stay
    DisplaySwitches display;
    display.fDispDebugInfo = settings_.run.fDispDebugInfo;
    display.fDispTxInfo = settings_.run.fDispTxInfo;
    display.fDispRecInfo = settings_.run.fDispRecInfo;
    controller_.SetDisplay(display);
    detection_.SetConfigurationPort(settings_.network.udpPort);
}

bool ToolSession::ApplySettings(const AppSettings& settings)
{
    if (Busy()) {
        return false;
    }
    TakeSettings(settings);
    return true;
}

void ToolSession::LoadEmbeddedImage()
{
    // The whole resource is written from offset 0 of the window.
    const QByteArray raw = EmbeddedFirmwareImage();
    image_.WriteAt(0, {reinterpret_cast<const std::uint8_t*>(raw.constData()), static_cast<std::size_t>(raw.size())});
    image_.SetImageLoaded(true);
    imageOrigin_ = tr("内蔵ファームウェア");
}

DetectionOutcome ToolSession::Detect(const tagTCPIPPara& target, bool rewrite)
{
    // The scope releases the lock on return, so BusyChanged(false) follows the detection.
    const ExchangeLock::Scope exchange(exchange_);
    if (!exchange.Acquired()) {
        return {.result = DetectionResult::Busy};
    }
    detection_.Detect(target, rewrite);
    return detection_.Outcome();
}

DiscoveryResult ToolSession::FindDeviceServers(const DeviceServerSearch& search, const CancelToken* stop)
{
    // The transmit and receive dumps of the search's datagrams, as the display switches ask.
    const auto dump = [this](bool wanted) -> DeviceDiscovery::DebugLog {
        // An empty DebugLog means the search makes no dump for that direction; dumps go to
        // WriteLog with true, plain lines with false.
        if (!wanted) {
            return {};
        }
        return [this](const QString& line) { controller_.WriteLog(line, true); };
    };
    return SearchDeviceServers(
        search, settings_.network, log_.Pane(), controller_.Ticks(), controller_.Cancellation(), stop,
        [this](const QString& line) { controller_.WriteLog(line, false); }, dump(settings_.run.fDispTxInfo != 0),
        dump(settings_.run.fDispRecInfo != 0));
}

ReaderProbe ToolSession::ProbeDeviceServer(const ReaderProbeOptions& options)
{
    const ExchangeLock::Scope exchange(exchange_);
    if (!exchange.Acquired()) {
        return {.detection = {.result = DetectionResult::Busy}};
    }
    // A second speed control for the probe, built without the controller's cancellation, unlike
    // speedControl_.
    DeviceServerSpeedControl speedRestore(log_.Pane(), settings_.network.udpPort, settings_.network.LocalPort(),
                                          controller_.Ticks(), nullptr,
                                          [this](const QString& line) { controller_.WriteLog(line, false); });
    return ProbeReader(options, controller_, speedControl_, speedRestore, controller_.Keys());
}

void ToolSession::ProbeDeviceServers(const std::vector<ReaderProbeOptions>& targets, int jobs, const ProbeDone& done)
{
    // One probe at a time: each target takes the lock through ProbeDeviceServer. After a stop, the
    // remaining targets get nullopt; with jobs 1, three targets and a stop during the first, done
    // gets (0, probe), (1, nullopt), (2, nullopt). With no targets, done is never called.
    if (jobs <= 1 || targets.size() <= 1) {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            done(i, Cancelled() ? std::nullopt : std::optional<ReaderProbe>(ProbeDeviceServer(targets[i])));
        }
        return;
    }
    // The parallel path holds the lock across every probe.
    const ExchangeLock::Scope exchange(exchange_);
    if (!exchange.Acquired()) {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            done(i, ReaderProbe{.detection = {.result = DetectionResult::Busy}});
        }
        return;
    }
    // The threads get copies of the keys and display switches rather than the controller itself.
    const ParallelProbeSetup setup{.jobs = jobs,
                                   .udpPort = settings_.network.udpPort,
                                   .keys = controller_.Keys(),
                                   .display = controller_.Display()};
    ProbeReadersInParallel(targets, setup, log_.Pane(), controller_.Cancellation(), done);
}

bool ToolSession::LoadDroppedFile(const QString& path)
{
    // The image must not change under a running update.
    if (Busy()) {
        return false;
    }
    FirmwareLoadResult loaded = loader_.LoadFirmwareFile(path);
    // Reset on every call, so the acceptance check only runs on a file that parsed (result 1).
    lastFileRefusal_ = ImageRefusal::None;
    if (loaded.result == 1) {
        lastFileRefusal_ = acceptance_.CheckLoadedFile(image_, loaded.dataBytes);
    }
    if (lastFileRefusal_ != ImageRefusal::None) {
        // Whatever the image holds now is not what the operator asked for: the
        // Update command refuses it until a file loads.
        image_.SetImageLoaded(false);
        loaded.result = 0;
    }
    lastLoad_ = loaded;
    const bool ok = loaded.result == 1;
    log_.AddLog(ok ? QStringLiteral("OK: Read ROM Data") : QStringLiteral("NG: Read ROM Data"), true);
    // A file refused only for its extension gets no error box here.
    if (loaded.unreadable) {
        prompts_.ShowError(loaded.failureReason);
    } else if (lastFileRefusal_ != ImageRefusal::None) {
        prompts_.ShowError(ImageRefusalText(lastFileRefusal_));
    }
    if (loaded.wrongExtension || loaded.unreadable) {
        // Returning early leaves imageOrigin_ as it was.
        return ok;  // the image is as it was
    }
    const QString name = QFileInfo(path).fileName();
    // If the origin is O, loading a.hex then b.hex gives "O + a.hex + b.hex", and an S-record
    // c.mot then gives "c.mot". The HEX log line names the origin before the append.
    if (!ok) {
        imageOrigin_ = tr("読み込みに失敗した %1").arg(name);
    } else if (FirmwareFileKindOf(path) == FirmwareFileKind::IntelHex) {
        // Intel HEX writes only its records' bytes: whatever was in the window stays around them.
        log_.AddLog(tr("HEX: %1 バイトを書き込みました。ウィンドウの残りは前のイメージ（%2）のままです。")
                        .arg(loaded.dataBytes)
                        .arg(imageOrigin_),
                    true);
        imageOrigin_ = QStringLiteral("%1 + %2").arg(imageOrigin_, name);
    } else {
        imageOrigin_ = name;  // an S-record file replaces the whole window
    }
    return ok;
}

RestoreOutcome ToolSession::RestoreSettings(const QString& backupPath, const RestoreOptions& options)
{
    // Unlike CheckSettingsBackup, the restore sends to the R/W, so it needs the lock.
    const ExchangeLock::Scope exchange(exchange_);
    if (!exchange.Acquired()) {
        return {.result = RestoreResult::Busy, .backupPath = backupPath};
    }
    return settingsRestore_.Run(backupPath, options);
}

RestoreOutcome ToolSession::CheckSettingsBackup(const QString& backupPath, const tagTCPIPPara& target,
                                                const RestoreOptions& options)
{
    return settingsRestore_.Check(backupPath, target, options);
}

QString ToolSession::BackupFolder() const
{
    return BackupFolderOr(settings_.backup.folder);
}

void ToolSession::RequestClose()
{
    // The flag is set before the cancel, so the listener emits CloseReady when the cancelled
    // exchange reaches idle.
    closeRequested_ = true;
    if (!Busy()) {
        emit CloseReady();
        return;
    }
    Cancel();
}

}  // namespace kx4
