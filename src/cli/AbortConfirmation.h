#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace kx4::cli {

// A Ctrl-C while the R/W's flash is erased or written leaves it half-written in its
// boot program. Typed at a terminal it may be a slip, so the first one only warns and
// a second one within kConfirmWindow aborts. Everything else stops at once, as
// automation expects: SIGTERM, SIGHUP, SIGQUIT, a Ctrl-C without a terminal, and a
// Ctrl-C at any other moment.
class AbortConfirmation {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kConfirmWindow{5};

    // `interactive`: the operator sits at a terminal (stdin is one).
    explicit AbortConfirmation(bool interactive) : interactive_(interactive) {}

    // True when `signal` stops the run now; false when it only warns (the caller says
    // what aborting would leave behind).
    bool StopsNow(int signal, bool rewriting, Clock::time_point now);

private:
    bool interactive_;
    std::optional<Clock::time_point> warnedAt_;
};

// The one line a first Ctrl-C gets: what aborting now leaves behind, how to abort,
// and `comeBack`, the command that brings the R/W back after a power cycle.
QString HalfWrittenWarning(const QString& comeBack);

}  // namespace kx4::cli
