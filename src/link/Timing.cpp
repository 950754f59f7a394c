/*
 * One process-wide timing table lives in a function-local static. Timing reads it, ScopedTiming
 * copies a table in and puts the saved one back on destruction, and FastTiming builds a shrunk
 * table.
 */
#include "Timing.h"

namespace kx4 {
namespace {
TimingTable& MutableTiming()
{
    static TimingTable table;
    return table;
}
}  // namespace

const TimingTable& Timing()
{
    return MutableTiming();
}

// The current table is copied into saved_ before the overwrite, so nested scopes put their tables
// back in reverse order.
ScopedTiming::ScopedTiming(const TimingTable& table) : saved_(MutableTiming())
{
    MutableTiming() = table;
}

ScopedTiming::~ScopedTiming()
{
    MutableTiming() = saved_;
}

TimingTable FastTiming()
{
    // Fields not set below keep their defaults, such as pollInterval, matchTries, discoveryPace
    // and discoveryAnswers.
    TimingTable t;
    t.linkTimeout = Millis{2000};
    t.rwReply = Millis{500};
    t.enterBootModeReply = Millis{600};
    t.bootReply = Millis{500};
    t.memReadReply = Millis{800};
    t.matchLeadIn = Millis{5};
    t.matchInterval = Millis{5};
    t.bitRateSwitchPause = Millis{5};
    t.udpOpenPause = Millis{5};
    t.udpReply = Millis{500};
    t.udpBeforeWrite = Millis{2};
    t.udpSettle = Millis{5};
    t.udpReopen = Millis{500};
    t.inUseHold = Millis{300};
    t.connectRetryPause = Millis{200};
    return t;
}

}  // namespace kx4
