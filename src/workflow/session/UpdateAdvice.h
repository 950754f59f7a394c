#pragma once

#include "UpdateOutcome.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kx4 {

// The advice lines after an NG update, chosen by the failing step.

// The window's: the operator restarts the program and ticks its re-write check box.
QStringList WindowAdviceLines(UpdateFailure failure);

// The update command for the same R/W again, in re-write mode when `rewrite`: the
// front end's own spelling of it (the command line's arguments, shell-quoted).
using RetryCommand = std::function<QString(bool rewrite)>;

// For a front end that can name the command that tries again (the command line):
// what to do, then that command. `rewrite` is the mode the failed run used; after an
// erase, write or verify failure the flash holds no whole firmware, so the retry goes
// to the boot program directly in any case.
QStringList RetryAdviceLines(UpdateFailure failure, bool rewrite, const RetryCommand& command);

// After the flash was rewritten and the R/W's settings did not go back, the backup
// the update kept is the one that counts: the advice names only its write-back
// (trying the update again would not bring the settings back any sooner). The
// window's points to its menu (its question to write it back follows); a front end
// that can name the command gives it, `restoreCommand`, complete.
QStringList WindowNotRestoredAdviceLines();
QStringList NotRestoredAdviceLines(const QString& restoreCommand);

}  // namespace kx4
