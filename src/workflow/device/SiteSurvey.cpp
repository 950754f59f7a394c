#include "SiteSurvey.h"

#include "ByteLink.h"
#include "CancelToken.h"
#include "OperatorPrompts.h"
#include "ReaderDetection.h"
#include "ReaderState.h"

namespace kx4 {

DiscoveryResult SearchDeviceServers(const DeviceServerSearch& search, const NetworkSettings& network, LogPane* log,
                                    TickSource& ticks, const CancelToken& sessionStop, const CancelToken* operatorStop,
                                    DeviceDiscovery::DebugLog debugLog, DeviceDiscovery::DebugLog dumpSent,
                                    DeviceDiscovery::DebugLog dumpReceived)
{
    // One token for the discovery: the session's stop (Ctrl-C, the window closing) and
    // the operator's own (the search dialog's cancel) both end it.
    CancelToken stop;
    QObject::connect(&sessionStop, &CancelToken::Cancelled, &stop, &CancelToken::Cancel);
    if (operatorStop != nullptr) {
        QObject::connect(operatorStop, &CancelToken::Cancelled, &stop, &CancelToken::Cancel);
    }
    if (sessionStop.IsCancelled() || IsCancelled(operatorStop)) {
        stop.Cancel();
    }
    DiscoveryRequest request;
    request.scopes = search.scopes;
    request.configurationPort = network.udpPort;
    request.localPort = network.LocalPort();
    request.timeout = search.timeout;
    request.dumpSent = std::move(dumpSent);
    request.dumpReceived = std::move(dumpReceived);
    DeviceDiscovery discovery(log, ticks, &stop, std::move(debugLog));
    return discovery.Run(request);
}

ReaderProbe ProbeReader(const ReaderProbeOptions& options, ByteLink& link, DeviceServerSpeedControl& speedControl,
                        DeviceServerSpeedControl& speedRestore, const ProtocolKeys& keys)
{
    ReaderProbe probe;
    probe.serialSpeed = speedControl.ReadSerialSpeed(options.address);

    ReaderState state;
    SilentPrompts noBoxes;  // the verdict is the outcome; one error box per device server would be noise
    DetectionView nothingShown;
    ReaderDetection detection(link, keys, state, noBoxes, nothingShown);
    detection.SetConfigurationPort(speedControl.UdpPort());
    detection.Detect(ClientTargetAt(options.address, options.tcpPort), false);
    probe.detection = detection.Outcome();
    link.DropLink();
    if (!probe.serialSpeed.answered) {
        return probe;  // no setup record: the search could not switch it either
    }

    // The search switched the device server through the speeds it tried (a stop may
    // have come in the middle): back to the one it ran at, unless it already runs at it.
    const SerialSpeedReading now = speedRestore.ReadSerialSpeed(options.address);
    if (now.answered && now.speedCode == probe.serialSpeed.speedCode) {
        probe.speedKept = true;
    } else if (now.answered && probe.serialSpeed.speed) {
        probe.speedKept = speedRestore.ConfigureSerialSpeed(*probe.serialSpeed.speed, options.address) == 1;
    }
    return probe;
}

}  // namespace kx4
