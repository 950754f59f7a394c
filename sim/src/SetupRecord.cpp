#include "SetupRecord.h"

#include "LineSpeeds.h"

namespace kx4sim {

QByteArray makeSetupRecord(const QHostAddress &address, quint16 tcpPort, int serialBaud)
{
    QByteArray r(kSetupRecordSize, '\0');
    const quint32 ip = address.toIPv4Address();
    for (int i = 0; i < 4; ++i)
        r[i] = static_cast<char>(ip >> (24 - 8 * i));
    r[5] = 0x08;  // host bits of the netmask (255.0.0.0)
    r[6] = 'K';   // telnet configuration password
    r[7] = 'X';
    r[8] = 127;  // gateway
    r[11] = 1;
    // Channel 1.
    r[16] = 0x4C;  // RS-232C, 8 data bits, no parity, 1 stop bit
    r[kSetupSpeedByte] = static_cast<char>(0x40 | codeFromSpeed(serialBaud));
    r[18] = 0x00;                               // no flow control
    r[19] = static_cast<char>(tcpPort & 0xFF);  // local port, little-endian
    r[20] = static_cast<char>(tcpPort >> 8);
    r[21] = static_cast<char>(0xC0);  // accept incoming connections
    r[28] = 0x00;                     // disconnect mode
    r[29] = 0x00;                     // flush mode
    r[30] = 0x00;                     // pack control
    r[31] = 0x00;                     // inactivity time-out (minutes, seconds)
    r[32] = 0x00;
    const QByteArray name = "KX4-N468-XPORT";
    for (int i = 0; i < name.size(); ++i)
        r[64 + i] = name[i];
    r[100] = 0x01;  // record version
    r[104] = 0x12;  // serial number
    r[105] = 0x34;
    return r;
}

int setupRecordSpeed(const QByteArray &record)
{
    if (record.size() <= kSetupSpeedByte)
        return 0;
    return speedFromCode(static_cast<quint8>(record[kSetupSpeedByte]) & 0x0F).value_or(0);
}

}  // namespace kx4sim
