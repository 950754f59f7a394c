#pragma once
// Byte dumps for the device's log: "02 00 4F ..." with long packets shortened.

#include <QByteArrayView>
#include <QString>

namespace kx4sim {

// Upper-case hex pairs separated by blanks; beyond maxBytes the dump ends in "... (N bytes)".
QString hexText(QByteArrayView bytes, int maxBytes = 24);

}  // namespace kx4sim
