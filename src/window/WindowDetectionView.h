#pragma once

#include "DetectionView.h"

class QWidget;

namespace kx4 {

// The start-up check's busy notices in the window: `TGuage1Dlg`, the search's own on top.
class WindowDetectionView final : public DetectionView {
public:
    explicit WindowDetectionView(QWidget& window) : window_(window) {}

    std::unique_ptr<BusyNotice> CreateBusyNotice(bool stayOnTop) override;

private:
    QWidget& window_;
};

}  // namespace kx4
