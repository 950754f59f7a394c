/*
 * Decides for each signal whether the run stops at once or only warns, keeping when the last
 * warning was given, and words the warning a first Ctrl-C gets during a rewrite.
 */
#include "AbortConfirmation.h"

#include <csignal>

namespace kx4::cli {

bool AbortConfirmation::StopsNow(int signal, bool rewriting, Clock::time_point now)
{
    if (signal != SIGINT || !interactive_ || !rewriting) {
        return true;
    }
    // A warning older than kConfirmWindow no longer counts, so this Ctrl-C warns again.
    if (warnedAt_ && now - *warnedAt_ <= kConfirmWindow) {
        return true;
    }
    warnedAt_ = now;
    return false;
}

QString HalfWrittenWarning(const QString& comeBack)
{
    return QStringLiteral(
               "kx4update-cli: aborting now leaves the R/W half-written in its boot program; "
               "press Ctrl-C again within %1 seconds to abort. The way back: switch the R/W off and on, then run: %2\n")
        .arg(AbortConfirmation::kConfirmWindow.count())
        .arg(comeBack);
}

}  // namespace kx4::cli
