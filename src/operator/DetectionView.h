#pragma once

#include <QString>

#include <memory>

namespace kx4 {

// A non-modal busy notice (`TGuage1Dlg` with only its caption and label visible).
// Destroying it hides, closes and frees it.
class BusyNotice {
public:
    virtual ~BusyNotice() = default;
    // Shows it and brings it to the foreground.
    virtual void Show(const QString& caption, const QString& label) = 0;
};

// What the start-up check shows while it runs, beyond the error box and the status
// bar (OperatorPrompts): its busy notices and the speed search's progress. Each
// front end shows what it has a place for; this base shows nothing.
class DetectionView {
public:
    virtual ~DetectionView() = default;

    // Creates a hidden busy notice; the search's own stays on top. Null: none.
    virtual std::unique_ptr<BusyNotice> CreateBusyNotice(bool stayOnTop)
    {
        static_cast<void>(stayOnTop);
        return nullptr;
    }
    // The speed search tries its `number`th speed (1-based) of `count`, `bitRate` bit/s;
    // then it has ended.
    virtual void SpeedSearchTry(int number, int count, int bitRate)
    {
        static_cast<void>(number);
        static_cast<void>(count);
        static_cast<void>(bitRate);
    }
    virtual void SpeedSearchEnded() {}
};

}  // namespace kx4
