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
    unsigned sum = 0;
    for (const char byte : reply) {
        sum += static_cast<std::uint8_t>(byte);
    }
    reply.append(static_cast<char>(sum & 0xFFU));
    reply.append('\x0D');
    return reply;
}

void RwLinkFixture::SetUp()
{
    ASSERT_TRUE(peer.Listen());
    controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), peer.Port()));
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(WaitUntil([&] { return peer.HasClient(); }));
    // The protocol detail and dumps are what these tests pin; the receive dumps
    // depend on how the loopback splits a reply, so they stay off.
    controller.SetDisplay({.fDispDebugInfo = 1, .fDispTxInfo = 1, .fDispRecInfo = 0});
}

}  // namespace kx4::test
