/*
 * A scripted TCP peer on POSIX sockets, served from its own thread, so it answers even while the
 * test thread blocks. Start binds an ephemeral port and launches Serve, which accepts a client and
 * then, for each step, waits for its request bytes and sends its reply; after the script it keeps
 * recording. The counters and received bytes are shared with the test thread under mutex_, and the
 * destructor sets stopping_ and joins.
 */
#include "ThreadedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kx4::test {
namespace {
// Every poll returns within this time so that the thread rechecks stopping_ and the destructor's
// join does not hang.
constexpr int kPollMs = 20;
}

ThreadedPeer::ThreadedPeer(std::vector<Step> script) : script_(std::move(script)) {}

ThreadedPeer::~ThreadedPeer()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // The listening socket is closed only after the join, because Serve may still be polling it.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
}

bool ThreadedPeer::Start(const char* address)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (::inet_pton(AF_INET, address, &addr.sin_addr) != 1 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 4) != 0) {
        return false;
    }
    socklen_t length = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    address_ = QString::fromLatin1(address);
    thread_ = std::thread([this] { Serve(); });
    return true;
}

QByteArray ThreadedPeer::Received() const
{
    const std::lock_guard lock(mutex_);
    return received_;
}

int ThreadedPeer::Connections() const
{
    const std::lock_guard lock(mutex_);
    return connections_;
}

bool ThreadedPeer::Stopping() const
{
    const std::lock_guard lock(mutex_);
    return stopping_;
}

bool ThreadedPeer::Accept()
{
    if (clientFd_ >= 0) {
        ::close(clientFd_);
        clientFd_ = -1;
    }
    // A failed accept leaves clientFd_ at -1, and the loop polls again.
    while (clientFd_ < 0) {
        if (Stopping()) {
            return false;
        }
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) > 0) {
            clientFd_ = ::accept(listenFd_, nullptr, nullptr);
        }
    }
    {
        const std::lock_guard lock(mutex_);
        ++connections_;
    }
    return true;
}

bool ThreadedPeer::ReceiveAtLeast(int count, int skip)
{
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return false;
            }
            // Leading bytes equal to skip are dropped before counting, and -1 turns this off: with
            // bytes 05 05 02 00, skip 5 and count 2, consumed_ ends at 4.
            while (skip >= 0 && consumed_ < received_.size() &&
                   static_cast<std::uint8_t>(received_[consumed_]) == skip) {
                ++consumed_;
            }
            // Bytes beyond count stay unconsumed for the next step, and received_ keeps everything
            // for Received.
            if (received_.size() - consumed_ >= count) {
                consumed_ += count;
                return true;
            }
        }
        pollfd p{clientFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::recv(clientFd_, buffer, sizeof buffer, 0);
        // consumed_ is not reset, so bytes already received still count on the new connection.
        if (n <= 0) {
            // The tool dropped the link: the script goes on with its next connection.
            if (!Accept()) {
                return false;
            }
            continue;
        }
        const std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<qsizetype>(n));
    }
}

void ThreadedPeer::SendReply(const Step& step)
{
    // delay comes before the first piece and gap between the later ones.
    std::this_thread::sleep_for(step.delay);
    const int pieces = std::max(1, step.pieces);
    const qsizetype pieceSize = std::max<qsizetype>(1, (step.reply.size() + pieces - 1) / pieces);
    for (qsizetype at = 0; at < step.reply.size(); at += pieceSize) {
        if (at > 0) {
            std::this_thread::sleep_for(step.gap);
        }
        const QByteArray piece = step.reply.mid(at, pieceSize);
        ::send(clientFd_, piece.constData(), static_cast<size_t>(piece.size()), MSG_NOSIGNAL);
    }
}

void ThreadedPeer::Serve()
{
    if (!Accept()) {
        return;
    }
    for (const Step& step : script_) {
        if (!ReceiveAtLeast(step.requestLength, step.skip)) {
            break;
        }
        SendReply(step);
    }
    // Keep receiving until the test ends, so that every byte sent is recorded.
    ReceiveAtLeast(1 << 30, -1);
    if (clientFd_ >= 0) {
        ::close(clientFd_);
    }
}

}  // namespace kx4::test
