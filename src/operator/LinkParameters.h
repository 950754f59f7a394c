#pragma once

#include <QString>

#include <utility>

namespace kx4 {

// TCP/IP link parameters of the device server, as the network settings dialog
// gives them.
struct tagTCPIPPara {
    int ServerPort = 0;
    int IPMode = 0;      // 0 = the PC is the TCP client
    int ClientPort = 0;  // device server's TCP port
    QString IPAddress;   // device server's IPv4 address, dotted decimal
};

// The device server at `address`:`port` with the PC as its TCP client, as a front end
// that knows it up front (command line, discovery probe) names it.
inline tagTCPIPPara ClientTargetAt(QString address, int port)
{
    tagTCPIPPara target;
    target.IPMode = 0;
    target.ClientPort = port;
    target.IPAddress = std::move(address);
    return target;
}

}  // namespace kx4
