#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace kx4::cli {

// Turns SIGINT, SIGTERM, SIGHUP (the terminal went away) and SIGQUIT into one cancel
// path on the event loop, through a self-pipe: the running operation is cancelled from
// where it waits. SIGPIPE is ignored, so a reader of stdout that went away cannot
// kill the tool in the middle of programming.
class InterruptWatcher : public QObject {
public:
    // Catches the stop signals from here on, before any work starts: a signal that
    // comes before a watcher exists is kept and handed to the first one. Idempotent.
    static void CatchStopSignals();

    // onSignal runs on the event loop for every signal that arrives, a second Ctrl-C
    // included; signals caught before the watcher existed are handed over at once.
    explicit InterruptWatcher(std::function<void()> onSignal);
    // The same, told which signal came (SIGINT, SIGTERM, SIGHUP or SIGQUIT).
    explicit InterruptWatcher(std::function<void(int signal)> onSignal);
    // The stop signals stay caught (and are dropped): a late one never kills the
    // program by default action while it finishes.
    ~InterruptWatcher() override;
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool Interrupted() const { return signals_ > 0; }
    int SignalCount() const { return signals_; }

private:
    void Drain();

    std::function<void(int signal)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    int signals_ = 0;
};

}  // namespace kx4::cli
