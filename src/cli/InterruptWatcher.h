#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace kx4::cli {

// Turns SIGINT and SIGTERM into a call on the event loop (through a self-pipe), so
// the running operation can be cancelled cleanly from where it waits.
class InterruptWatcher : public QObject {
public:
    explicit InterruptWatcher(std::function<void()> onInterrupt);
    ~InterruptWatcher() override;
    bool Interrupted() const { return interrupted_; }

private:
    void Drain();

    std::function<void()> onInterrupt_;
    QSocketNotifier* notifier_ = nullptr;
    bool interrupted_ = false;
};

}  // namespace kx4::cli
