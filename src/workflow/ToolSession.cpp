/*
 * Builds the working objects from the settings and the front end's surfaces, and routes the front
 * end's commands to them. The controller comes first among the device-side objects, and the speed
 * control, steps, sequence, detection and loader are each built on it. After that the speed
 * control is attached and the settings are applied.
 */
#include "ToolSession.h"

#include "EmbeddedResources.h"

namespace kx4 {
namespace {

ControllerServices ServicesFrom(const AppSettings& settings, const OperatorSurfaces& surfaces)
{
    ControllerServices services;
    services.prompts = surfaces.prompts;
    services.keys = settings.keys;
    services.network = settings.network;
    return services;
}

}  // namespace

// The initialisers read settings_, not the argument. This works because settings_ is declared
// before every member that uses it.
ToolSession::ToolSession(const AppSettings& settings, const OperatorSurfaces& surfaces, QObject* owner)
    : settings_(settings),
      log_(surfaces.log, settings_.window.fDispDebugInfo),
      controller_(owner, surfaces.log, settings_.mcu, ServicesFrom(settings_, surfaces)),
      speedControl_(controller_),
      steps_(controller_, *surfaces.view, settings_.window),
      sequence_(controller_, steps_, *surfaces.view, log_, settings_.window),
      detection_(controller_, *surfaces.detection),
      loader_(
          controller_.Image(), [this](const QString& line) { controller_.WriteLog(line, false); },
          [this](const QString& message) { controller_.Prompts().ShowNotice(message); })
{
    controller_.SetSpeedControl(&speedControl_);
    ApplySettings();
}

void ToolSession::ApplySettings()
{
    controller_.ApplySettings(settings_.mcu);
    controller_.fDispDebugInfo = settings_.window.fDispDebugInfo;
    controller_.fDispTxInfo = settings_.window.fDispTxInfo;
    controller_.fDispRecInfo = settings_.window.fDispRecInfo;
}

void ToolSession::LoadEmbeddedImage()
{
    const QByteArray raw = EmbeddedFirmwareImage();
    controller_.Image().WriteAt(0, {reinterpret_cast<const std::uint8_t*>(raw.constData()),
                                    static_cast<std::size_t>(raw.size())});
    controller_.Image().SetImageLoaded(true);
}

int ToolSession::CheckReaderWriter()
{
    // When another exchange holds the scope, 0 comes back and nothing is sent.
    TFlashWrRXCont::ExchangeScope exchange(controller_);
    if (!exchange.Acquired()) {
        return 0;
    }
    return detection_.CheckReaderWriter();
}

bool ToolSession::LoadDroppedFile(const QString& path)
{
    const FirmwareLoadResult loaded = loader_.LoadFirmwareFile(path);
    // Only a loader result of 1 counts as loaded. An unreadable file also gets an error box; other
    // failures get only the NG line.
    const bool ok = loaded.result == 1;
    log_.AddLog(ok ? QStringLiteral("OK: Read ROM Data") : QStringLiteral("NG: Read ROM Data"), true);
    if (loaded.unreadable) {
        controller_.Prompts().ShowError(loaded.failureReason);
    }
    return ok;
}

}  // namespace kx4
