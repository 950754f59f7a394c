#pragma once
// kx4update-cli as a separate process, and simulated devices on loopback addresses of
// their own, for the tests of the JSON events, the skip and the fleet.
#include <kx4sim/SimulatedDevice.h>

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace kx4::test {

struct CliResult {
    int exitCode = -1;  // -1: did not exit by itself
    QStringList out;    // stdout lines
    QString err;
};

// Runs kx4update-cli with `arguments`; `whileRunning` is called once it started. With
// `ownProcessGroup` it leads a process group of its own, as a shell's foreground job
// does, so that the test can signal the whole group as the terminal's Ctrl-C does.
CliResult RunCliProcess(const QStringList& arguments, const std::function<void(QProcess&)>& whileRunning = {},
                        int timeoutMs = 300000, const QString& workingDirectory = QString(),
                        bool ownProcessGroup = false, const std::map<QString, QString>& environment = {});

// Runs kx4update-cli with its stderr on a terminal (a pseudo-terminal this reads), stdout
// on a pipe; what reached the terminal.
QByteArray RunWithTerminalStderr(const QStringList& arguments, int* exitCode);

// LINE as a shell runs it, with kx4update-cli on the PATH as an installed one is, the
// user's data (settings backups) in `dataHome` and KX4_LANG empty, so that the line alone
// decides the language: how an operator runs a command the tool printed.
CliResult RunAsPrinted(const QString& line, const QString& dataHome);

// A TCP port on `address` that nobody listens on any more, owned by this test.
quint16 ClosedTcpPort(const QString& address);

// A simulated R/W behind its device server on `address`, TCP port free, UDP port
// `udpPort` (0: free), R/W at `rwBaud`; `tweak` changes the configuration first.
std::unique_ptr<kx4sim::SimulatedDevice> StartDevice(const QString& address, int rwBaud, quint16 udpPort = 0,
                                                     const std::function<void(kx4sim::DeviceConfig&)>& tweak = {});

// Every stdout line as a JSON object; a line that is not one fails the test.
QList<QJsonObject> ParseEventLines(const QStringList& lines);

// The local ports the device server's configuration requests came from, as its log shows them.
QList<quint16> UdpRequestPorts(const kx4sim::SimulatedDevice& device);

// The embedded firmware's bytes as the update writes them.
QByteArray FirmwareImageBytes();

}  // namespace kx4::test
