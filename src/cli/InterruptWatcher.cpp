#include "InterruptWatcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <csignal>

namespace kx4::cli {
namespace {

int g_pipe[2] = {-1, -1};
constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

extern "C" void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onSignal) : onSignal_(std::move(onSignal))
{
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe(g_pipe) != 0) {
        return;
    }
    ::fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InterruptWatcher::Drain);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        sigaction(signal, &action, nullptr);
    }
}

InterruptWatcher::~InterruptWatcher()
{
    for (const int signal : kStopSignals) {
        std::signal(signal, SIG_DFL);
    }
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void InterruptWatcher::Drain()
{
    std::array<char, 16> buffer{};
    ssize_t count = 0;
    while ((count = ::read(g_pipe[0], buffer.data(), buffer.size())) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            ++signals_;
            onSignal_();
        }
    }
}

}  // namespace kx4::cli
