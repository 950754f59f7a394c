#pragma once

#include "TickSource.h"
#include "Timing.h"

#include <cstdint>

namespace kx4 {

// The end of one time budget on the 32-bit millisecond tick count. A reply read in
// phases passes its one deadline along, so the phases share the budget; the tick
// counter's wrap (about every 49.7 days) does not matter.
class Deadline {
public:
    Deadline(TickSource& ticks, Millis budget)
        : ticks_(&ticks), start_(ticks.NowMs()), budget_(static_cast<std::uint32_t>(budget.count()))
    {
    }

    bool Expired() const { return TicksSince(start_, ticks_->NowMs()) >= budget_; }

private:
    TickSource* ticks_;
    std::uint32_t start_;
    std::uint32_t budget_;
};

}  // namespace kx4
