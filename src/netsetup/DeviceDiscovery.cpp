/*
 * Runs one paced device-information discovery over UDP. Destinations from every scope are joined
 * into one list, and queries leave on a schedule taken from the tick source. Answers that pass the
 * sender filter, arriving during the pacing or the collection time-out, go to AnswerList.
 * AnswerList parses each datagram, keeps the first answer per address up to the limit, and counts
 * duplicates and overflow. Finish lists the servers sorted by address, with how the run ended.
 */
#include "DeviceDiscovery.h"

#include "CancelToken.h"
#include "Deadline.h"
#include "EventWait.h"
#include "LogLines.h"
#include "TXPortUDP.h"

#include <map>

namespace kx4 {
namespace {

// The answers of one run, bounded by kMaxDiscoveredServers.
class AnswerList {
public:
    void Take(const QHostAddress& sender, const QByteArray& datagram)
    {
        const std::optional<xport::DeviceInfo> info = xport::ParseDeviceInfo(
            static_cast<int>(datagram.size()), reinterpret_cast<const std::uint8_t*>(datagram.constData()));
        // A datagram that does not parse as device information is dropped without being counted.
        if (!info) {
            return;
        }
        const quint32 address = sender.toIPv4Address();
        // The duplicate check comes before the limit check. A repeat from a listed server counts
        // as a duplicate even once the list is full.
        if (servers_.contains(address)) {
            ++result_.duplicateAnswers;
        } else if (servers_.size() >= kMaxDiscoveredServers) {
            ++result_.answersOverLimit;
        } else {
            servers_.emplace(address, DiscoveredServer{address, *info});
        }
    }

    DiscoveryResult Finish(DiscoveryEnd end)
    {
        result_.end = end;
        // The map is already ordered, so the servers come out sorted by address without a separate
        // sort.
        result_.servers.reserve(servers_.size());
        for (const auto& entry : servers_) {
            result_.servers.push_back(entry.second);
        }
        return result_;
    }

private:
    std::map<quint32, DiscoveredServer> servers_;  // sorted by address
    DiscoveryResult result_;
};

}  // namespace

DiscoveryResult DeviceDiscovery::Run(const DiscoveryRequest& request)
{
    std::vector<quint32> destinations;
    for (const DiscoveryScope& scope : request.scopes) {
        destinations.insert(destinations.end(), scope.destinations.begin(), scope.destinations.end());
    }
    AnswerList answers;
    if (destinations.empty()) {
        // With no destinations no endpoint is opened, and the run ends as Finished with an empty
        // list.
        return answers.Finish(DiscoveryEnd::Finished);
    }

    TXPortUDP udp(log_, request.configurationPort, request.localPort, ticks_, cancel_, debugLog_);
    // A sender counts when any scope accepts it. Overlapping scopes cannot list it twice, because
    // AnswerList keys by address.
    const auto accepted = [&request](quint32 sender) {
        return std::any_of(request.scopes.begin(), request.scopes.end(),
                           [sender](const DiscoveryScope& scope) { return scope.Accepts(sender); });
    };
    udp.CollectAnswers(
        xport::kDeviceInfoQuery, accepted,
        [&answers, &request](const QHostAddress& sender, const QByteArray& datagram) {
            if (request.dumpReceived) {
                request.dumpReceived(HexDump(QStringLiteral("RX %1: ").arg(sender.toString()), datagram));
            }
            answers.Take(sender, datagram);
        });
    // If the bind fails, the run ends as CannotBind before any query is sent.
    if (!udp.IsOpen()) {
        return answers.Finish(DiscoveryEnd::CannotBind);
    }

    // 00 00 00 F6, as the endpoint sends it.
    const QByteArray kQuery = QByteArray(xport::kHeaderLength - 1, '\0') + static_cast<char>(xport::kDeviceInfoQuery);
    // Paced: each query leaves once its turn has come; answers are taken while waiting.
    EventWait wait;
    wait.StopOn(cancel_);
    const std::uint32_t start = ticks_.NowMs();
    // For example, with a pace of 4 ms and 254 destinations: 1 query is due at 0 ms, 3 are due at
    // 10 ms, and all 254 by 1012 ms. The +1 below sends the first query at once. A pace of 0 sends
    // everything in the first pass.
    const auto pace = static_cast<std::uint64_t>(Timing().discoveryPace.count());
    std::size_t sent = 0;
    while (sent < destinations.size() && !IsCancelled(cancel_)) {
        // TicksSince subtracts modulo 2^32, so a wrap of the tick counter mid-run still gives the
        // right elapsed time.
        const std::uint64_t elapsed = TicksSince(start, ticks_.NowMs());
        const std::size_t due =
            pace == 0 ? destinations.size() : std::min<std::uint64_t>(destinations.size(), elapsed / pace + 1);
        for (; sent < due; ++sent) {
            const QHostAddress destination(destinations[sent]);
            udp.SendRequestTo(destination, xport::kDeviceInfoQuery);
            if (request.dumpSent) {
                request.dumpSent(HexDump(QStringLiteral("TX %1: ").arg(destination.toString()), kQuery));
            }
        }
        // The loop sleeps only while queries remain, so it ends without a final sleep.
        if (sent < destinations.size()) {
            wait.Sleep();
        }
    }
    if (!IsCancelled(cancel_)) {
        // The predicate never holds, so this waits out the whole timeout unless cancelled, while
        // answers keep arriving. A negative timeout is clamped to zero.
        wait.Until([] { return false; }, Deadline(ticks_, std::max(request.timeout, Millis{0})));
    }
    udp.Disconnect();  // what arrived before the close is still taken
    // A cancel during the collection wait also ends the run as Cancelled, with the answers taken
    // so far.
    return answers.Finish(IsCancelled(cancel_) ? DiscoveryEnd::Cancelled : DiscoveryEnd::Finished);
}

}  // namespace kx4
