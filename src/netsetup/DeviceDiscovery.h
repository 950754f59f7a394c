#pragma once

#include "DiscoveryScope.h"
#include "Timing.h"
#include "XPortProtocol.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kx4 {

class CancelToken;
class LogPane;
class TickSource;

// One device server that answered the device-information query.
struct DiscoveredServer {
    quint32 address = 0;  // IPv4, host byte order
    xport::DeviceInfo info;
};

struct DiscoveryRequest {
    std::vector<DiscoveryScope> scopes;
    std::uint16_t configurationPort = 30718;
    std::uint16_t localPort = 0;  // 0: a free port of its own
    // How long answers are collected after the last query has left.
    Millis timeout = Timing().discoveryAnswers;
    // Byte dumps of every query sent and every answer taken, one line each with the
    // peer ("TX 127.0.0.2: 00 00 00 F6 "); empty: none.
    std::function<void(const QString&)> dumpSent{};
    std::function<void(const QString&)> dumpReceived{};
};

enum class DiscoveryEnd {
    Finished,    // every query sent, answers collected for the time-out
    Cancelled,   // stopped by the cancel token; what answered so far is listed
    CannotBind,  // the local endpoint could not be opened; nothing was sent
};

struct DiscoveryResult {
    DiscoveryEnd end = DiscoveryEnd::Finished;
    std::vector<DiscoveredServer> servers;  // by address, one per address, the first answer each
    int duplicateAnswers = 0;               // further answers from an address already listed
    int answersOverLimit = 0;               // answers from new addresses once the list was full
};

// At most this many device servers are listed: the memory a discovery takes is bounded
// whatever answers.
inline constexpr std::size_t kMaxDiscoveredServers = 1024;

// Finds device servers: sends 00 00 00 F6 to the configuration port of every
// destination of the request's scopes, paced (Timing().discoveryPace apart, so a /24
// takes about a second), and collects the F7 answers. An answer counts only from the
// configuration port of a sender a scope accepts, with the F7 command byte and the full
// length; the endpoint ignores anything else with a debug line. Writes nothing to any
// device server.
class DeviceDiscovery {
public:
    using DebugLog = std::function<void(const QString&)>;

    // `log` gets the endpoint's own lines ("接続エラー"); a set `cancel` ends the run
    // where it stands.
    DeviceDiscovery(LogPane* log, TickSource& ticks, const CancelToken* cancel = nullptr, DebugLog debugLog = {})
        : log_(log), ticks_(ticks), cancel_(cancel), debugLog_(std::move(debugLog))
    {
    }

    DiscoveryResult Run(const DiscoveryRequest& request);

private:
    LogPane* log_;
    TickSource& ticks_;
    const CancelToken* cancel_;
    DebugLog debugLog_;
};

}  // namespace kx4
