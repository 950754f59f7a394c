#pragma once

// Header only, on Qt Core alone: the simulated device's own tests use it too, and
// they link nothing of the tool.
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <csignal>
#include <utility>

#include <sys/types.h>

namespace kx4::test {

// The kx4sim program started as a process, as an operator or a script starts it.
// Its ports come from the line it prints once it listens
// ("kx4sim: RX231 at 127.0.0.2, TCP 40123, UDP 40124, ..."); everything it prints
// on standard output is kept in `output`.
class Kx4simProcess {
public:
    explicit Kx4simProcess(QString program) : program_(std::move(program)) {}
    ~Kx4simProcess() { Stop(); }
    Kx4simProcess(const Kx4simProcess&) = delete;
    Kx4simProcess& operator=(const Kx4simProcess&) = delete;

    // Starts kx4sim with `arguments` and reads its output until the listening line
    // (true, with the ports set) or until it ends or the time runs out (false).
    bool Start(const QStringList& arguments, int timeoutMs = 10000)
    {
        process_.start(program_, arguments);
        if (!process_.waitForStarted(timeoutMs)) {
            return false;
        }
        static const QRegularExpression ports(QStringLiteral("TCP (\\d+), UDP (\\d+)"));
        QRegularExpressionMatch match;
        const bool listening = ReadUntil([&] { return (match = ports.match(output)).hasMatch(); }, timeoutMs);
        if (listening) {
            tcpPort = match.captured(1).toUShort();
            udpPort = match.captured(2).toUShort();
        }
        return listening;
    }

    // Reads output until it contains `text`; false when it ends or the time runs out first.
    bool ReadUntil(const QString& text, int timeoutMs = 5000)
    {
        return ReadUntil([&] { return output.contains(text); }, timeoutMs);
    }

    // Sends `signal` and waits for the end; the rest of the output is read. False
    // when it does not end in time (it is killed then).
    bool Finish(int signal = SIGTERM, int timeoutMs = 10000)
    {
        if (process_.state() == QProcess::NotRunning) {
            return true;
        }
        ::kill(static_cast<pid_t>(process_.processId()), signal);
        const bool finished = process_.waitForFinished(timeoutMs);
        if (!finished) {
            process_.kill();
            process_.waitForFinished(timeoutMs);
        }
        output += QString::fromUtf8(process_.readAllStandardOutput());
        return finished;
    }

    // Ends it (SIGTERM) and returns all it printed.
    QString Stop()
    {
        Finish();
        return output;
    }

    // The process itself: exit code and status, standard error.
    QProcess& Process() { return process_; }

    quint16 tcpPort = 0;
    quint16 udpPort = 0;
    QString output;

private:
    template <class Condition>
    bool ReadUntil(const Condition& condition, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        output += QString::fromUtf8(process_.readAllStandardOutput());
        while (!condition()) {
            if (clock.elapsed() > timeoutMs || process_.state() == QProcess::NotRunning) {
                output += QString::fromUtf8(process_.readAllStandardOutput());
                return condition();
            }
            process_.waitForReadyRead(100);
            output += QString::fromUtf8(process_.readAllStandardOutput());
        }
        return true;
    }

    QString program_;
    QProcess process_;
};

}  // namespace kx4::test
