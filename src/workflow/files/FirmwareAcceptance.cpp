/*
 * Decides whether a firmware image may be used. A freshly loaded file or the image the Update
 * command is about to write is refused with NoData when it holds nothing to program. Otherwise it
 * is checked for the configured entry code, unless foreign images are allowed. ImageRefusalText
 * turns the verdict into the error box's text.
 */
#include "FirmwareAcceptance.h"

#include "FirmwareImage.h"
#include "FlashOperations.h"

#include <QCoreApplication>

namespace kx4 {

ImageRefusal FirmwareAcceptance::CheckLoadedFile(const FirmwareImage& image, std::size_t dataBytes) const
{
    // A file that put zero bytes into the window is refused before its content is looked at.
    return dataBytes == 0 ? ImageRefusal::NoData : CheckEntryCode(image);
}

ImageRefusal FirmwareAcceptance::CheckForUpdate(const FirmwareImage& image) const
{
    // An image that is not loaded never reaches HoldsData, which is asked with whether fCpuProg is
    // non-zero.
    if (!image.ImageLoaded() || !FlashOperations::HoldsData(image, window_.fCpuProg != 0)) {
        return ImageRefusal::NoData;
    }
    return CheckEntryCode(image);
}

ImageRefusal FirmwareAcceptance::CheckEntryCode(const FirmwareImage& image) const
{
    // With foreign images allowed, only missing data can refuse an image.
    if (image_.allowForeignImage) {
        return ImageRefusal::None;
    }
    const QByteArray& code = keys_.entryCode;
    return CarriesEntryCode(image, {code.constData(), static_cast<std::size_t>(code.size())})
               ? ImageRefusal::None
               : ImageRefusal::NotThisFirmware;
}

QString ImageRefusalText(ImageRefusal refusal)
{
    switch (refusal) {
        case ImageRefusal::NoData:
            return QCoreApplication::translate("kx4::FirmwareAcceptance",
                                               "このファイルには、R/Wに書き込むデータがありません。");
        case ImageRefusal::NotThisFirmware:
            return QCoreApplication::translate(
                "kx4::FirmwareAcceptance",
                "このR/Wのファームウェアではありません（プログラムモード移行コードがありません）。"
                "書き込むとR/Wを再びアップデートできなくなります。");
        case ImageRefusal::None:
            break;
    }
    // None, or any value not handled above, gives an empty text.
    return {};
}

}  // namespace kx4
