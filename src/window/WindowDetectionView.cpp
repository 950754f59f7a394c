/*
 * Creates the start-up check's busy dialogs with the main window as their parent.
 */
#include "WindowDetectionView.h"

#include "BusyDialog.h"

namespace kx4 {

std::unique_ptr<BusyNotice> WindowDetectionView::CreateBusyNotice(bool stayOnTop)
{
    return std::make_unique<BusyDialog>(stayOnTop, &window_);
}

}  // namespace kx4
