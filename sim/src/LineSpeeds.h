#pragma once
// The five serial speeds of the device server and the R/W, and the device server's speed codes
// (low nibble of setup-record byte 17).

#include <optional>

namespace kx4sim {

bool isLineSpeed(int baud);                  // 9600, 19200, 38400, 57600 or 115200
std::optional<int> speedFromCode(int code);  // 2,1,0,9,8 -> 9600 ... 115200
int codeFromSpeed(int baud);                 // inverse; baud must be a line speed

}  // namespace kx4sim
