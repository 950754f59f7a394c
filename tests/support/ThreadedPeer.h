#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace kx4::test {

// A scripted TCP peer on its own thread with blocking sockets: it answers while
// the tool sleeps without pumping events, as a real device does, and can spread a
// reply over pauses so that it arrives in several read events.
class ThreadedPeer {
public:
    struct Step {
        int requestLength = 0;               // bytes to receive before answering
        QByteArray reply;                    // may be empty: stay silent
        std::chrono::milliseconds delay{0};  // before the first piece
        int pieces = 1;                      // reply split into this many writes
        std::chrono::milliseconds gap{0};    // between two pieces
        int skip = -1;                       // leading bytes of this value are not counted
    };
    static Step Silent(int requestLength) { return Answer(requestLength, {}); }
    static Step Answer(int requestLength, QByteArray reply, std::chrono::milliseconds delay = {})
    {
        return Step{requestLength, std::move(reply), delay, 1, {}, -1};
    }
    static Step Spread(int requestLength, QByteArray reply, int pieces, std::chrono::milliseconds gap)
    {
        return Step{requestLength, std::move(reply), {}, pieces, gap, -1};
    }
    // Answers after skipping any repeats of `skip` (extra bit-rate matching zeros).
    static Step AnswerAfter(int skip, int requestLength, QByteArray reply)
    {
        return Step{requestLength, std::move(reply), {}, 1, {}, skip};
    }

    explicit ThreadedPeer(std::vector<Step> script);
    ~ThreadedPeer();
    ThreadedPeer(const ThreadedPeer&) = delete;
    ThreadedPeer& operator=(const ThreadedPeer&) = delete;

    // Listens on an ephemeral port of the address and starts serving one client.
    bool Start(const char* address = "127.0.0.1");
    quint16 Port() const { return port_; }
    QString Address() const { return address_; }
    QByteArray Received() const;
    int Connections() const;

private:
    void Serve();
    bool Accept();
    bool ReceiveAtLeast(int count, int skip);
    void SendReply(const Step& step);
    bool Stopping() const;

    std::vector<Step> script_;
    int listenFd_ = -1;
    int clientFd_ = -1;
    quint16 port_ = 0;
    QString address_;
    std::thread thread_;
    mutable std::mutex mutex_;
    QByteArray received_;
    int consumed_ = 0;
    int connections_ = 0;
    bool stopping_ = false;
};

}  // namespace kx4::test
