// A fixed pause keeps its length, lets the window repaint, and holds back user input
// until it ends (so an operator command cannot start in the middle of an exchange).
#include "EventWait.h"

#include <qpa/qwindowsysteminterface.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRasterWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kx4 {
namespace {

class RecordingWindow : public QRasterWindow {
public:
    bool inPause = false;
    int paintsDuringPause = 0;
    int keysDuringPause = 0;
    int keys = 0;

protected:
    void paintEvent(QPaintEvent*) override { paintsDuringPause += inPause ? 1 : 0; }
    void keyPressEvent(QKeyEvent*) override
    {
        ++keys;
        keysDuringPause += inPause ? 1 : 0;
    }
};

bool WaitFor(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return condition();
}

TEST(Pause, RepaintsButHoldsUserInputUntilItEnds)
{
    RecordingWindow window;
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.isExposed(); }));
    QCoreApplication::processEvents();

    // A key press already waiting in the window system's queue, and a repaint asked
    // for while the pause runs.
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        &window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QTimer::singleShot(100, &window, [&] { window.update(); });

    QElapsedTimer clock;
    clock.start();
    window.inPause = true;
    Pause(Millis{1000});
    window.inPause = false;

    EXPECT_GE(clock.elapsed(), 1000) << "the pause keeps its length";
    EXPECT_GE(window.paintsDuringPause, 1) << "the window repainted during the pause";
    EXPECT_EQ(window.keysDuringPause, 0) << "user input waited";
    ASSERT_TRUE(WaitFor([&] { return window.keys == 1; })) << "the key press arrives after the pause";
}

TEST(Pause, IsCountedInThePauseTotal)
{
    const Millis before = PausedTotal();
    CancelToken unset;
    EXPECT_TRUE(Pause(Millis{30}));
    EXPECT_TRUE(Pause(Millis{20}, &unset));
    EXPECT_TRUE(Pause(Millis{0}));
    EXPECT_EQ(PausedTotal() - before, Millis{50});
}

TEST(Pause, ACancelEndsItAtOnce)
{
    // Ten minutes, and only the cancel can end them before the test's time-out.
    CancelToken cancel;
    QTimer::singleShot(50, &cancel, [&] { cancel.Cancel(); });
    const Millis before = PausedTotal();
    EXPECT_FALSE(Pause(Millis{600000}, &cancel));
    EXPECT_LT(PausedTotal() - before, Millis{600000}) << "counted as far as it ran";
    EXPECT_FALSE(Pause(Millis{600000}, &cancel)) << "a set token allows no pause at all";
}

}  // namespace
}  // namespace kx4

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
