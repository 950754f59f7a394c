// `fleet` with its standard output on a pseudo-terminal of a given size, against a
// simulated R/W with real serial timing: during the write the live line shows the bar
// and the percentage within the width, no frame clears the screen, and after Ctrl-C the
// summary comes whole, below the last frame.
#include "CliProcess.h"
#include "TerminalScreen.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kx4::test {
namespace {

struct TerminalRun {
    QString output;
    int exitCode = -1;
    bool barSeen = false;
};

// Runs kx4update-cli with stdout on a terminal of `columns` x `rows`; once a frame shows
// `bar`, the fleet gets Ctrl-C.
TerminalRun RunOnTerminal(const QStringList& arguments, int columns, int rows, const QRegularExpression& bar)
{
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    QProcess process;
    process.setChildProcessModifier([slave] { ::dup2(slave, STDOUT_FILENO); });
    process.start(QStringLiteral(KX4_CLI_PATH), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    ::close(slave);
    TerminalRun run;
    QByteArray terminal;
    char buffer[4096];
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 200) == 0) {
            continue;
        }
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            terminal.append(buffer, static_cast<qsizetype>(n));
            if (!run.barSeen && bar.match(QString::fromUtf8(terminal)).hasMatch()) {
                run.barSeen = true;
                ::kill(static_cast<pid_t>(process.processId()), SIGINT);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break;  // EIO once the program has closed its end
    }
    ::close(master);
    EXPECT_TRUE(process.waitForFinished(120000));
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(terminal);
    return run;
}

TEST(FleetLiveViewOnATerminal, TheWriteShowsItsBarAndPercentageWithinTheWidth)
{
    const struct {
        int columns;
        int rows;
        const char* bar;  // the live line of the write, as wide as the terminal allows
    } cases[] = {
        {80, 24, R"(127\.0\.0\.151:\d+ +r151 +write +\[[#.]{20}\] +\d+%)"},
        {40, 12, R"(127\.0\.0\.151:\d+ +write +\[[#.]{4,9}\] +\d+%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        auto device = StartDevice(QStringLiteral("127.0.0.151"), 19200, 0,
                                  [](kx4sim::DeviceConfig& config) { config.realTiming = true; });
        QTemporaryDir dir;
        const QString targets = dir.filePath("targets.txt");
        QFile file(targets);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("127.0.0.151:%1 r151\n").arg(device->tcpPort()).toUtf8());
        file.close();

        const TerminalRun run =
            RunOnTerminal({"fleet", "--targets", targets, "--jobs", "1", "--udp-port",
                           QString::number(device->udpPort()), "--res-wait", "50", "--log-dir", dir.filePath("logs")},
                          c.columns, c.rows, QRegularExpression(QString::fromLatin1(c.bar)));

        EXPECT_TRUE(run.barSeen) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 1) << "interrupted";
        TerminalScreen screen(c.columns, c.rows);
        screen.Feed(run.output);
        EXPECT_EQ(screen.FullClears(), 0) << "no frame redraws the screen from the top";
        // Every frame line (what precedes an erase to the line's end) fits the width; the
        // summary follows the last frame.
        QStringList frames = run.output.split(QStringLiteral("\033[J"));
        frames.removeLast();
        for (const QString& frame : frames) {
            for (QString line : frame.split(QStringLiteral("\033[K"))) {
                line = line.section(QLatin1Char('\n'), -1).section(QLatin1Char('\r'), -1);
                if (!line.startsWith(QLatin1Char('['))) {  // a completion line wraps, it is never cut
                    EXPECT_LT(line.size(), c.columns) << line.toStdString();
                }
            }
        }
        // The summary after the last frame: whole, no terminal control in it.
        const QString summary = run.output.section(QStringLiteral("\033[J"), -1);
        EXPECT_FALSE(summary.contains(QLatin1Char('\033'))) << summary.toStdString();
        EXPECT_TRUE(summary.contains(QRegularExpression(QStringLiteral(R"(127\.0\.0\.151:\d+ +r151 +)"))))
            << summary.toStdString();
    }
}

}  // namespace
}  // namespace kx4::test
