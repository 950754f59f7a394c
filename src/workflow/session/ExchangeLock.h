#pragma once

#include <functional>

namespace kx4 {

// One exchange with the device at a time. Waits pump events, so an operator
// command could otherwise start in the middle of another; a command takes a Scope
// and is refused while another one holds it. The listener hears every change of
// "busy" (the window greys its commands with it).
class ExchangeLock {
public:
    using Listener = std::function<void(bool busy)>;

    bool Busy() const { return busy_; }
    void SetListener(Listener listener) { listener_ = std::move(listener); }

    class Scope {
    public:
        explicit Scope(ExchangeLock& lock) : lock_(lock), acquired_(!lock.busy_)
        {
            if (acquired_) {
                lock_.Set(true);
            }
        }
        ~Scope()
        {
            if (acquired_) {
                lock_.Set(false);
            }
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        bool Acquired() const { return acquired_; }

    private:
        ExchangeLock& lock_;
        bool acquired_;
    };

private:
    void Set(bool busy)
    {
        busy_ = busy;
        if (listener_) {
            listener_(busy);
        }
    }

    bool busy_ = false;
    Listener listener_;
};

}  // namespace kx4
