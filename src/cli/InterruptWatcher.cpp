#include "InterruptWatcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <csignal>

namespace kx4::cli {
namespace {

// The self-pipe lives as long as the process: its write end is never closed under a
// handler, nor its number reused for another file.
int g_pipe[2] = {-1, -1};
constexpr std::array<int, 4> kStopSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void OnSignal(int signal)
{
    const char byte = static_cast<char>(signal);  // every stop signal's number fits
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

void InterruptWatcher::CatchStopSignals()
{
    if (g_pipe[0] >= 0) {
        return;
    }
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kStopSignals) {
        sigaddset(&stops, signal);
    }
    if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : kStopSignals) {
            sigaction(signal, &action, nullptr);
        }
    } else {
        g_pipe[0] = g_pipe[1] = -1;
    }
    // A fleet starts its children with the stop signals blocked: one that came while
    // this program was loading is delivered now, to the handler, and kept for the run.
    ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

InterruptWatcher::InterruptWatcher(std::function<void()> onSignal)
    : InterruptWatcher([onSignal = std::move(onSignal)](int) { onSignal(); })
{
}

InterruptWatcher::InterruptWatcher(std::function<void(int signal)> onSignal) : onSignal_(std::move(onSignal))
{
    CatchStopSignals();
    if (g_pipe[0] < 0) {
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InterruptWatcher::Drain);
    Drain();  // the signals that came before
}

InterruptWatcher::~InterruptWatcher()
{
    // What came meanwhile is nobody's any more.
    std::array<char, 64> buffer{};
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], buffer.data(), buffer.size()) > 0) {
    }
}

void InterruptWatcher::Drain()
{
    std::array<char, 16> buffer{};
    ssize_t count = 0;
    while ((count = ::read(g_pipe[0], buffer.data(), buffer.size())) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            ++signals_;
            onSignal_(static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]));
        }
    }
}

}  // namespace kx4::cli
