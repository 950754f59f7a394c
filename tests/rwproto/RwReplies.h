#pragma once

#include "FakePeer.h"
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

// A controller linked to a scripted loopback peer, with the waits shrunk.
class RwLinkFixture : public ::testing::Test {
protected:
    void SetUp() override;

    ScopedTiming timing{FastTiming()};
    RecordingLogPane pane;
    RecordingPrompts prompts;
    TFlashWrRXCont controller{nullptr, &pane, ControllerServices{.prompts = &prompts}};
    FakePeer peer;
};

}  // namespace kx4::test
