#pragma once

#include "FakePeer.h"
#include "ScriptedLink.h"
#include "Settings.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"
#include "Timing.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>

namespace kx4::test {

// A reader/writer reply as the firmware frames it: STX, 00, status, n, data, ETX,
// sum, CR. Written here independently of the tool's frame builder.
QByteArray RwReply(std::uint8_t status, const QByteArray& data);
inline QByteArray AcceptedReply(const QByteArray& data = {})
{
    return RwReply(0x30, data);
}

// The R/W commands over a scripted link in memory, with the waits shrunk.
class RwLinkFixture : public ::testing::Test {
protected:
    // The protocol detail and transmit dumps are what these tests pin; the receive
    // dumps stay off, as they depend on how a reply is split on its way.
    RwLinkFixture() { link.SetDisplay({.fDispDebugInfo = 1, .fDispTxInfo = 1, .fDispRecInfo = 0}); }
    // Everything the device got, as "AA BB CC".
    QString Sent() const { return Hex(link.SentBytes()); }

    ScopedTiming timing{FastTiming()};
    ScriptedLink link;
    RecordingLogPane& pane = link.pane;
};

// A controller linked to a scripted peer on loopback, for what only the socket
// path shows (a link the device server closed).
struct LoopbackRwLink {
    // Listens, connects and waits for the peer to take the connection.
    bool Open();

    RecordingLogPane pane;
    RecordingPrompts prompts;
    TFlashWrRXCont controller{nullptr, &pane, ControllerServices{.prompts = &prompts}};
    FakePeer peer;
};

}  // namespace kx4::test
