#pragma once

#include "Settings.h"
#include "SiteSurvey.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kx4 {

class CancelToken;
class LogPane;

// What every probe of a parallel round shares: read-only settings, nothing else.
struct ParallelProbeSetup {
    int jobs = 2;               // at most this many device servers at once
    std::uint16_t udpPort = 0;  // the device servers' configuration port
    ProtocolKeys keys{};        // the R/W's program-mode entry code and ID codes
    DisplaySwitches display{};  // the log's display switches
};

// A probe's result in the order of the targets; none when the stop came before it started.
using ProbeDone = std::function<void(std::size_t index, const std::optional<ReaderProbe>& probe)>;

// Probes every device server as ProbeReader does, at most `jobs` at once. Each probe
// runs on a thread of its own with everything it touches its own: the TCP link and its
// receive ring, the detection state, the clock and two UDP endpoints on free local
// ports (device servers answer to the port a request came from, so no probe takes
// another's reply). `done` is called on the caller's thread in the order of `targets`,
// each as soon as it and every one before it are complete, after the log lines of its
// probe (kept while it ran) have been written to `log`; so what a front end shows does
// not depend on which probe finished first. A set `stop` starts no further probe and
// stops the running ones as it stops a single probe: each device server is set back to
// the speed it was found at. Returns when every probe has ended.
void ProbeReadersInParallel(const std::vector<ReaderProbeOptions>& targets, const ParallelProbeSetup& setup,
                            LogPane* log, const CancelToken& stop, const ProbeDone& done);

}  // namespace kx4
