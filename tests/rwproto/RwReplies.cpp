/*
 * Builds reply frames laid out as the device sends them, and connects a controller to a loopback
 * fake peer.
 */
#include "RwReplies.h"

namespace kx4::test {

QByteArray RwReply(std::uint8_t status, const QByteArray& data)
{
    QByteArray reply;
    reply.append('\x02');
    reply.append('\x00');
    reply.append(static_cast<char>(status));
    reply.append(static_cast<char>(data.size()));
    reply.append(data);
    reply.append('\x03');
    // The sum runs from STX through ETX and only its low byte is sent; the length byte takes only
    // the low byte of data.size().
    unsigned sum = 0;
    for (const char byte : reply) {
        sum += static_cast<std::uint8_t>(byte);
    }
    reply.append(static_cast<char>(sum & 0xFFU));
    reply.append('\x0D');
    return reply;
}

bool LoopbackRwLink::Open()
{
    if (!peer.Listen()) {
        return false;
    }
    controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), peer.Port()));
    // OpenLink reports success as 1, and waiting for HasClient makes sure the peer has accepted
    // before a test sends.
    if (controller.OpenLink() != 1 || !WaitUntil([&] { return peer.HasClient(); })) {
        return false;
    }
    controller.SetDisplay({.fDispDebugInfo = 1, .fDispTxInfo = 1, .fDispRecInfo = 0});
    return true;
}

}  // namespace kx4::test
