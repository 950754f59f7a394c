#pragma once

#include <QString>

namespace kx4 {

// What the flash operations show the operator while they run: the gauge (0-100)
// and the address label (the first address of the current unit, 8 upper-case hex
// digits). The update view implements it; a null view shows nothing.
class FlashProgressView {
public:
    virtual ~FlashProgressView() = default;
    virtual void SetProgress(int percent) = 0;
    virtual void SetAddressText(const QString& text) = 0;
};

}  // namespace kx4
