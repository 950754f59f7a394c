#pragma once

#include <functional>

namespace kx4 {

// Where the operator's stop goes first. Most of an exchange may be cut at once;
// the write-back of the R/W's EEPROM settings may not (cut short, it leaves the R/W
// on factory defaults), so a stop that comes while a Hold lives is noted and carried
// out when the last Hold ends. The write-back is bounded by its reply time-outs,
// so the deferral is too.
class CancelGate {
public:
    explicit CancelGate(std::function<void()> cancelNow) : cancelNow_(std::move(cancelNow)) {}
    CancelGate(const CancelGate&) = delete;
    CancelGate& operator=(const CancelGate&) = delete;

    // Cancels now, or notes the cancel for the end of the held stretch. True when
    // it was deferred.
    bool Request()
    {
        if (holds_ > 0) {
            pending_ = true;
            return true;
        }
        cancelNow_();
        return false;
    }
    bool Held() const { return holds_ > 0; }
    // A stop came while held and waits for the end of the held stretch.
    bool Pending() const { return pending_; }

    // A stretch a cancel must not cut; a null gate holds nothing.
    class Hold {
    public:
        explicit Hold(CancelGate* gate) : gate_(gate)
        {
            if (gate_ != nullptr) {
                ++gate_->holds_;
            }
        }
        ~Hold()
        {
            if (gate_ != nullptr) {
                gate_->Release();
            }
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CancelGate* gate_;
    };

private:
    void Release()
    {
        if (--holds_ == 0 && pending_) {
            pending_ = false;
            cancelNow_();
        }
    }

    std::function<void()> cancelNow_;
    int holds_ = 0;
    bool pending_ = false;
};

}  // namespace kx4
