#pragma once
// The device server's 120-byte setup record, as its UDP configuration port hands it out
// (reply 00 00 00 F9 + record) and takes it back (00 00 00 FD + record). Laid out after a
// Lantronix-style record: network part first, then channel 1 from byte 16.

#include <QByteArray>
#include <QHostAddress>

namespace kx4sim {

constexpr int kSetupRecordSize = 120;
constexpr int kSetupSpeedByte = 17;  // low nibble: serial speed code; high nibble: line options

QByteArray makeSetupRecord(const QHostAddress &address, quint16 tcpPort, int serialBaud);
// Serial speed coded in a record, or 0 when the code is not one the device server knows.
int setupRecordSpeed(const QByteArray &record);

}  // namespace kx4sim
