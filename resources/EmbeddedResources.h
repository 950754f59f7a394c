#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kx4 {

// A resource that should be part of the program is missing.
class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The resources carried in the program: "HexData1" (the 262,144-byte raw image of
// the 256K flash window), the WAVE sounds "Sound_ring5" and "Sound_alarm1", and
// the product version text. Each throws ResourceError when missing.
QByteArray EmbeddedResource(const QString& name);
QByteArray EmbeddedFirmwareImage();
QByteArray SuccessSound();
QByteArray FailureSound();
QString ProductVersion();

}  // namespace kx4
