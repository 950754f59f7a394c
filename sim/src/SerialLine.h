#pragma once
// The serial line between the device server and the R/W. A byte crosses it intact only when the
// device server's speed equals the speed the R/W's UART runs at; otherwise it arrives garbled, into
// values (0xF0..0xFE) that can never start an R/W frame, a boot command or a matching byte. With
// real timing every byte takes 10 bits at the sender's speed and the device's processing times count;
// otherwise bytes cross at once. Order is kept in each direction whatever the delays.

#include <kx4sim/Faults.h>
#include <kx4sim/Snapshot.h>

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

namespace kx4sim {

quint8 garbledByte(quint8 byte);

class SerialLine : public QObject {
public:
    SerialLine(bool realTiming, Faults &faults, Counters &counters, QObject *parent = nullptr);
    ~SerialLine() override;

    std::function<void(const QByteArray &)> toDevice;  // bytes as the R/W's UART receives them
    std::function<void(const QByteArray &)> toHost;    // bytes as the device server receives them
    std::function<void()> closeLink;                   // device server drops the TCP link

    void setServerBaud(int baud) { serverBaud_ = baud; }
    int serverBaud() const { return serverBaud_; }
    void setDeviceBaud(int baud) { deviceBaud_ = baud; }
    int deviceBaud() const { return deviceBaud_; }

    void fromHost(const QByteArray &bytes);
    void fromDevice(const QByteArray &bytes, std::chrono::milliseconds processing, std::chrono::milliseconds delay);
    void closeAfterPending();
    void dropPendingToHost();  // the TCP link is gone: nothing queued for it will arrive
    void after(std::chrono::milliseconds delay, std::function<void()> action);

private:
    struct Pending {
        qint64 dueNs = 0;
        QByteArray bytes;
        std::function<void()> action;  // instead of bytes: a close or a timer action
    };
    // The monotonic clock in nanoseconds (what the line's wake-up timer is set on).
    static qint64 nowNs();
    qint64 wireNs(qsizetype bytes, int baud) const;
    QByteArray crossToHost(QByteArray bytes);
    QByteArray crossToDevice(QByteArray bytes);
    void enqueue(std::deque<Pending> &queue, Pending item);
    void pump();
    void arm();
    void armAt(qint64 dueNs);
    void countPacing(qint64 dueNs, qint64 deliveredNs);

    bool realTiming_;
    Faults &faults_;
    Counters &counters_;
    int serverBaud_ = 0;
    int deviceBaud_ = 0;
    QTimer timer_;      // wake-up where no nanosecond timer is at hand: whole milliseconds
    int timerFd_ = -1;  // Linux: a timerfd set to the next due moment to the nanosecond
    std::deque<Pending> toHostQueue_;
    std::deque<Pending> toDeviceQueue_;
    std::deque<Pending> timers_;
    qint64 hostLineFreeNs_ = 0;    // host -> device direction busy until
    qint64 deviceLineFreeNs_ = 0;  // device -> host direction busy until
};

}  // namespace kx4sim
