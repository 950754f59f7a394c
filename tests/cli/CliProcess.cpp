/*
 * Helpers that start kx4update-cli as a child process and collect what it printed, start simulated
 * devices, and pick apart output and logs already gathered. RunCliProcess starts the binary
 * directly. RunAsPrinted goes through /bin/sh. Both wait for the child to end and fold its exit
 * status, stdout lines and stderr into a CliResult, where -1 stands for an end by crash or signal.
 * RunWithTerminalStderr instead reads stderr from a pseudo-terminal until the child's side closes.
 * ParseEventLines works on stdout lines, UdpRequestPorts on a simulated device's log, and
 * ClosedTcpPort and StartDevice prepare the network side of a test.
 */
#include "CliProcess.h"

#include "EmbeddedResources.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cerrno>

namespace kx4::test {

CliResult RunCliProcess(const QStringList& arguments, const std::function<void(QProcess&)>& whileRunning, int timeoutMs,
                        const QString& workingDirectory, bool ownProcessGroup,
                        const std::map<QString, QString>& environment)
{
    QProcess process;
    // An environment is set only when extra variables are given, otherwise the child inherits as
    // QProcess does by default; each given name replaces any inherited value of the same name.
    if (!environment.empty()) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment) {
            variables.insert(name, value);
        }
        process.setProcessEnvironment(variables);
    }
    process.setWorkingDirectory(workingDirectory);
    if (ownProcessGroup) {
        // The modifier runs in the child between fork and exec, so setpgid(0, 0) makes the child
        // the leader of a new group whose id is its own pid, and a signal sent to that group
        // reaches it and whatever it starts.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    process.start(QStringLiteral(KX4_CLI_PATH), arguments);
    // A start that takes over 10 s only records a failure; the result is still built from whatever
    // the process gave.
    EXPECT_TRUE(process.waitForStarted(10000));
    if (whileRunning) {
        whileRunning(process);
    }
    // A timeout marks the test failed but does not kill the process here; the joined arguments
    // name the run that hung.
    EXPECT_TRUE(process.waitForFinished(timeoutMs)) << arguments.join(' ').toStdString();
    CliResult result;
    // A crash or a death by signal is CrashExit, mapped to -1 so it can never read as a normal
    // exit code such as 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives {"a", "b", ""}, so the empty entry from the final newline is
    // dropped; empty output splits to {""} and ends as an empty list.
    if (!result.out.isEmpty() && result.out.last().isEmpty()) {
        result.out.removeLast();
    }
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Runs kx4update-cli with its stderr on a terminal (a pseudo-terminal this test reads),
// stdout on a pipe; what reached the terminal.
QByteArray RunWithTerminalStderr(const QStringList& arguments, int* exitCode)
{
    // Both stay -1 unless openpty fills them with a connected master and slave.
    int master = -1;
    int slave = -1;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess process;
    // In the child, dup2 puts the slave on fd 2, so the CLI sees a terminal on stderr while stdout
    // stays the QProcess pipe; slave is captured by value because the lambda runs after fork.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(QStringLiteral(KX4_CLI_PATH), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    ::close(slave);
    QByteArray terminal;
    char buffer[4096];
    // Reading before waitForFinished keeps the terminal's buffer drained, so the child is never
    // stalled writing to a full terminal.
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            terminal.append(buffer, static_cast<qsizetype>(n));
            continue;
        }
        // A read cut short by a signal is retried; zero or any other error ends the loop.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break;  // EIO once the child has closed its end
    }
    ::close(master);
    EXPECT_TRUE(process.waitForFinished(120000));
    *exitCode = process.exitCode();
    return terminal;
}

std::unique_ptr<kx4sim::SimulatedDevice> StartDevice(const QString& address, int rwBaud, quint16 udpPort,
                                                     const std::function<void(kx4sim::DeviceConfig&)>& tweak)
{
    kx4sim::DeviceConfig config;
    config.address = QHostAddress(address);
    // Port 0 lets the simulated device take a free TCP port; the tweak below runs after these
    // defaults, so it can override any of them, the address and ports included.
    config.tcpPort = 0;
    config.udpPort = udpPort;
    config.rwBaud = rwBaud;
    if (tweak) {
        tweak(config);
    }
    auto device = std::make_unique<kx4sim::SimulatedDevice>(config);
    // A failed start only records a failure; the device is returned either way.
    EXPECT_TRUE(device->start()) << address.toStdString();
    return device;
}

QList<QJsonObject> ParseEventLines(const QStringList& lines)
{
    QList<QJsonObject> events;
    for (const QString& line : lines) {
        // Every line is appended even when a check fails (an unparseable line becomes an empty
        // object), so the result always has as many entries as the input has lines.
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        EXPECT_TRUE(document.object().contains(QStringLiteral("event"))) << line.toStdString();
        events.append(document.object());
    }
    return events;
}

QList<quint16> UdpRequestPorts(const kx4sim::SimulatedDevice& device)
{
    static const QRegularExpression request(QStringLiteral("^UDP   <- .* from [0-9.]+:(\\d+) "));
    QList<quint16> ports;
    for (const QString& line : device.log()) {
        const QRegularExpressionMatch match = request.match(line);
        if (match.hasMatch()) {
            // Ports are kept in log order, repeats included.
            ports.append(static_cast<quint16>(match.captured(1).toUInt()));
        }
    }
    return ports;
}

QByteArray FirmwareImageBytes()
{
    return EmbeddedFirmwareImage();
}

CliResult RunAsPrinted(const QString& line, const QString& dataHome)
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The CLI's build directory goes in front of the inherited PATH, so the bare name
    // kx4update-cli in the line resolves to the binary under test before any other copy.
    environment.insert(
        "PATH", QFileInfo(QStringLiteral(KX4_CLI_PATH)).absolutePath() + QLatin1Char(':') + environment.value("PATH"));
    environment.insert("XDG_DATA_HOME", dataHome);
    // The variable is set to an empty value, not removed, so the child sees KX4_LANG present but
    // empty.
    environment.insert("KX4_LANG", QString());
    shell.setProcessEnvironment(environment);
    // sh -c applies the shell's own quoting and word splitting to the line, as an operator's shell
    // would to the printed command.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    EXPECT_TRUE(shell.waitForFinished(300000)) << line.toStdString();
    CliResult result;
    result.exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    // SkipEmptyParts drops every empty line, blank lines within the output included, not just the
    // trailing one.
    result.out = QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.err = QString::fromUtf8(shell.readAllStandardError());
    return result;
}

quint16 ClosedTcpPort(const QString& address)
{
    QTcpServer server;
    // Port 0 asks the system for a free port; once the server is closed nothing listens there, so
    // a connection attempt finds it closed, though the system may hand the port out again later.
    EXPECT_TRUE(server.listen(QHostAddress(address), 0));
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

}  // namespace kx4::test
