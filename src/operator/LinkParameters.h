#pragma once

#include <QString>

namespace kx4 {

// TCP/IP link parameters of the device server, as the network settings dialog
// gives them.
struct tagTCPIPPara {
    int ServerPort = 0;
    int IPMode = 0;      // 0 = the PC is the TCP client
    int ClientPort = 0;  // device server's TCP port
    QString IPAddress;   // device server's IPv4 address, dotted decimal
};

}  // namespace kx4
