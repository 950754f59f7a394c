#pragma once

#include "AppSettings.h"
#include "DeviceDiscovery.h"
#include "DeviceServerSpeedControl.h"
#include "UpdateOutcome.h"

#include <QString>

#include <functional>
#include <vector>

namespace kx4 {

class ByteLink;
class CancelToken;
struct ProtocolKeys;

// What a front end asks of a search for device servers: where the queries go and how
// long answers are collected. The configuration port comes from the session's settings.
struct DeviceServerSearch {
    std::vector<DiscoveryScope> scopes{};
    Millis timeout = Timing().discoveryAnswers;
};

// A search as a dialog runs it (the session's FindDeviceServers); a set token ends it.
using DeviceServerFinder = std::function<DiscoveryResult(const DeviceServerSearch&, const CancelToken* stop)>;

// Which R/W sits behind one device server, as the start-up check finds it: its
// setup record read first (the serial speed it runs at), then the detection on the
// TCP port. Nothing is written to the R/W; the device server is left at the speed
// it was found at.
struct ReaderProbeOptions {
    QString address{};  // the device server, dotted
    int tcpPort = 0;
};

struct ReaderProbe {
    SerialSpeedReading serialSpeed{};  // before the detection; unanswered: no setup record came
    DetectionOutcome detection{};      // Found / NotFound / NotSupported / Cancelled / Busy
    // The device server runs at the speed it was found at again (or was never moved).
    // False when it could not be put back: no setup record, a speed code no speed has.
    bool speedKept = false;
};

// A search on the session's configuration port: UDP only, the R/W link is not used,
// so it may run while the network dialog is open. Ends early when either token is set.
DiscoveryResult SearchDeviceServers(const DeviceServerSearch& search, const NetworkSettings& network, LogPane* log,
                                    TickSource& ticks, const CancelToken& sessionStop, const CancelToken* operatorStop,
                                    DeviceDiscovery::DebugLog debugLog, DeviceDiscovery::DebugLog dumpSent = {},
                                    DeviceDiscovery::DebugLog dumpReceived = {});

// One probe over the session's link: its own detection state (the session's reader
// state, kept for the Update command, stays as it was), no dialogs, no error boxes.
// `speedControl` reads the setup record first and ends with the session's stop;
// `speedRestore` puts the device server back to its speed afterwards and does not:
// a stop in the middle of the detection must not leave the device server at a speed
// the search tried (it is bounded by the UDP time-outs, a few seconds at most).
ReaderProbe ProbeReader(const ReaderProbeOptions& options, ByteLink& link, DeviceServerSpeedControl& speedControl,
                        DeviceServerSpeedControl& speedRestore, const ProtocolKeys& keys);

}  // namespace kx4
