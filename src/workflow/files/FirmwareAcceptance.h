#pragma once

#include "AppSettings.h"

#include <QString>

#include <cstddef>

namespace kx4 {

class FirmwareImage;

// Why an image is not written (or a file not taken).
enum class ImageRefusal {
    None,
    NoData,          // nothing to program in the window: it would only erase the R/W
    NotThisFirmware  // no program-mode entry code where this R/W's firmware carries it
};

// What an image must hold before anything on the R/W is erased: data to program
// and, unless the operator allowed a foreign image, the configured program-mode
// entry code at kEntryCodeOffset (the R/W is asked into program mode by it, so
// firmware without it would leave the R/W unreachable). Reads the settings it is
// given by reference, so confirmed settings apply at once.
class FirmwareAcceptance {
public:
    FirmwareAcceptance(const ProtocolKeys& keys, const ImageSettings& image, const RunSettings& window)
        : keys_(keys), image_(image), window_(window)
    {
    }

    // A file just loaded that put `dataBytes` into the window.
    ImageRefusal CheckLoadedFile(const FirmwareImage& image, std::size_t dataBytes) const;
    // The image the Update command is about to write.
    ImageRefusal CheckForUpdate(const FirmwareImage& image) const;

private:
    ImageRefusal CheckEntryCode(const FirmwareImage& image) const;

    const ProtocolKeys& keys_;
    const ImageSettings& image_;
    const RunSettings& window_;
};

// The error box's text for a refused file or image.
QString ImageRefusalText(ImageRefusal refusal);

}  // namespace kx4
