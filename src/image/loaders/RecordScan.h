#pragma once

#include "TextLines.h"
#include "WindowWriter.h"

namespace kx4 {

// What one pass of a record reader over the lines found. Neither reader clears or
// fills the image; the loader applies the ending.
struct RecordScan {
    bool ok = true;           // false after a bad checksum or data out of range
    bool outOfRange = false;  // a record outside the window stopped the pass
};

// Intel HEX: data (00), extended segment address (02) and extended linear address
// (04) records; every other line is ignored. The segment base and the upper
// address bits persist from line to line and start at 0.
RecordScan ScanIntelHexRecords(const TextLines& lines, WindowWriter& writer);

// Motorola S-records: S2 and S3 data records; every other line is ignored. The
// load address persists from line to line (S2 keeps bits 31-24) and starts at 0.
RecordScan ScanSRecords(const TextLines& lines, WindowWriter& writer);

}  // namespace kx4
