// kx4sim: a simulated KX4 N468 reader/writer behind its device server, for the demo and for anyone
// debugging the update tool without hardware.

#include "Options.h"

#include <kx4sim/SimulatedDevice.h>

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

// Both ends of the socket pair made in main: onSignal writes to index 1 and a QSocketNotifier
// watches index 0, so SIGINT and SIGTERM reach the event loop without any Qt call inside the
// signal handler.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it does only one write(2), which is async-signal-safe; the byte's
// value is never read, since the notifier only needs the read end to become readable.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Flushes after every line so that log lines and the verdict appear at once even when stdout is a
// pipe; as the device's log sink it is called on the device thread.
void printLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Builds four VERDICT lines from the final snapshot; the CRC is padded to four hex digits and
// upper-cased, e.g. 0x00ab becomes "0x00AB".
QString verdict(const kx4sim::Snapshot &s)
{
    QStringList lines;
    lines << QStringLiteral("VERDICT flash CRC-16/X-25 FFFC0000..FFFFBFFF: 0x%1")
                 .arg(QStringLiteral("%1").arg(s.flashCrc, 4, 16, QLatin1Char('0')).toUpper());
    lines << QStringLiteral("VERDICT ROM version: %1").arg(QString::fromLatin1(s.romVersion));
    lines << QStringLiteral("VERDICT EEPROM settings: %1")
                 .arg(s.eepromSettingsKept ? QStringLiteral("kept") : QStringLiteral("NOT kept"));
    lines << QStringLiteral(
                 "VERDICT counters: %1 units programmed, %2 blocks erased, %3 CRC queries, %4 restarts, "
                 "%5 TCP connects, %6 UDP writes")
                 .arg(s.counters.programmedUnits)
                 .arg(s.counters.eraseCommands)
                 .arg(s.counters.crcQueries)
                 .arg(s.counters.restarts)
                 .arg(s.counters.tcpConnects)
                 .arg(s.counters.udpWrites);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kx4sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KX4SIM_VERSION));

    kx4sim::Options options;
    QString message;
    int exitCode = 0;
    // A false return covers both --help (exitCode 0, message to stdout) and a bad argument
    // (non-zero exitCode, message to stderr).
    if (!kx4sim::parseOptions(app.arguments(), &options, &message, &exitCode)) {
        std::fputs(message.toUtf8().constData(), exitCode == 0 ? stdout : stderr);
        std::fputc('\n', exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    // A given flash file replaces the generated old firmware; its contents go into the config as
    // read, with no size check here.
    if (!options.flashFile.isEmpty()) {
        QFile file(options.flashFile);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "kx4sim: cannot read %s\n", qPrintable(options.flashFile));
            return 2;
        }
        options.config.flash = file.readAll();
    }

    // Signals first: the device answers as soon as it listens, and a stop may follow at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    // Quitting the loop makes app.exec() return, so the verdict below is printed on Ctrl-C or a
    // kill as well.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // Faults are set before start() so that even the first exchange sees them.
    kx4sim::SimulatedDevice device(options.config);
    device.faults().set(options.faults);
    // Quiet mode drops only the per-exchange log; the startup line and the verdict are still
    // printed.
    if (!options.quiet)
        device.setLogSink(printLine);
    if (!device.start()) {
        std::fprintf(stderr, "kx4sim: cannot listen on %s (TCP %u, UDP %u)\n",
                     qPrintable(options.config.address.toString()), options.config.tcpPort, options.config.udpPort);
        return 1;
    }
    // Reports the bound ports from the device rather than from the config, because a configured
    // port of 0 means a free port is picked.
    printLine(QStringLiteral("kx4sim: %1 at %2, TCP %3, UDP %4, R/W at %5 bit/s, device server at %6 bit/s%7")
                  .arg(kx4sim::mcuName(options.config.mcu), options.config.address.toString())
                  .arg(device.tcpPort())
                  .arg(device.udpPort())
                  .arg(options.config.rwBaud)
                  .arg(options.config.serverBaud)
                  .arg(options.config.idCode.isEmpty() ? QString() : QStringLiteral(", ID code protected")));

    app.exec();

    // The device is still alive here, because it is destroyed only when main returns, so the
    // snapshot holds its state at shutdown.
    const kx4sim::Snapshot last = device.snapshot();
    QString text = verdict(last);
    if (!options.dumpFlashFile.isEmpty()) {
        QFile dump(options.dumpFlashFile);
        // Counts as dumped only if the file opened and every byte of the flash was written;
        // otherwise the verdict shows the file's error string.
        const bool dumped =
            dump.open(QIODevice::WriteOnly | QIODevice::Truncate) && dump.write(last.flash) == last.flash.size();
        text += dumped ? QStringLiteral("\nVERDICT flash dump: %1 (%2 bytes from %3)")
                             .arg(options.dumpFlashFile)
                             .arg(last.flash.size())
                             .arg(QStringLiteral("%1").arg(last.flashStart, 8, 16, QLatin1Char('0')).toUpper())
                       : QStringLiteral("\nVERDICT flash dump: %1 NOT written (%2)")
                             .arg(options.dumpFlashFile, dump.errorString());
    }
    printLine(text);
    // The file gets the same text as stdout plus a final newline; if it cannot be opened it is
    // skipped without a message and the exit code stays 0.
    if (!options.verdictFile.isEmpty()) {
        QFile file(options.verdictFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8() + '\n');
    }
    return 0;
}
