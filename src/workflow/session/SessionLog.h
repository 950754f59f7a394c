#pragma once

#include "LogLines.h"

#include <QString>

namespace kx4 {

// The session's own log lines (`AddLog`, the window's log routine in the original
// tool): the same rule as the controller's WriteLog, with the session's
// debug-display setting. Every front end's log pane receives them.
class SessionLog {
public:
    SessionLog(LogPane* pane, const int& debugDisplay) : pane_(pane), debugDisplay_(debugDisplay) {}
    void AddLog(const QString& text, bool force) const { AppendLogLine(pane_, text, force, debugDisplay_ != 0); }
    // The pane itself, for writers with a log rule of their own (the UDP endpoint's lines).
    LogPane* Pane() const { return pane_; }

private:
    LogPane* pane_;
    const int& debugDisplay_;  // follows the window settings as they change
};

}  // namespace kx4
