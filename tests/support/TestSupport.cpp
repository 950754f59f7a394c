/*
 * Small helpers for tests: an event-pumping wait and conversions between bytes and spaced
 * upper-case hex.
 */
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QThread>

namespace kx4::test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The time is checked only after the condition fails, so a condition that already holds
        // returns true even with a zero timeout.
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        // Pumps events for up to 5 ms, then sleeps 1 ms so that polling does not spin the CPU.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

}  // namespace kx4::test
