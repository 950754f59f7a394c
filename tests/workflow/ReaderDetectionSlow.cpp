// The start-up check with the real time-outs: a device server whose TCP port is
// closed ends the search at once, well inside one 10 s connect wait.
#include "DetectionRig.h"
#include "Timing.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace kx4::test {
namespace {

TEST(DetectionRealTiming, AClosedTcpPortEndsTheSearchWithoutWaitingForTheConnectTime)
{
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(19200, 19200)));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    const quint16 port = closed.serverPort();
    rig.target.ClientPort = port;
    closed.close();

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(rig.Check(), 0);
    EXPECT_LT(clock.elapsed(), Timing().linkTimeout.count());
    const QString message =
        kNotFound + QStringLiteral("（127.0.0.2:%1 に接続できません: connection refused）").arg(port);
    EXPECT_EQ(rig.reader.LastMessage, message);
    EXPECT_EQ(rig.prompts.errors, QStringList({message}));
    EXPECT_EQ(rig.Counters().udpWrites, 0);
    EXPECT_EQ(rig.Counters().tcpConnects, 0);
}

TEST(DetectionRealTiming, AReaderAt115200IsFoundOnTheFourthTry)
{
    DetectionRig rig;
    ASSERT_TRUE(rig.Start(SimLink::Config(115200, 9600)));
    EXPECT_EQ(rig.Check(), 1);
    EXPECT_EQ(rig.reader.ReaderFound, 1);
    EXPECT_EQ(ToInt(rig.reader.Speed), 4);
    EXPECT_EQ(rig.Counters().udpWrites, 4);
}

}  // namespace
}  // namespace kx4::test
