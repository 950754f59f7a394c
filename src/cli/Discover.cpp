/*
 * Runs the `discover` command. It picks the search scopes, either from the options or from the
 * IPv4 adapter table, and checks the targets-file path before any query goes out. A ToolSession
 * then runs the search and, with --probe, the probes, handing each entry to a callback that prints
 * it at once, as a line on stdout or a JSON event. The log's debug lines go to stderr, into the
 * same JSON stream, or nowhere. After the run it writes the targets file, settles the exit code
 * and prints a summary on stderr or a result event; a Ctrl-C cancels the session, and what was
 * listed until then stays listed.
 */
#include "Discover.h"

#include "AdapterTable.h"
#include "DeviceAddress.h"
#include "DiscoverReport.h"
#include "EmbeddedResources.h"
#include "ExitCodes.h"
#include "InterruptWatcher.h"
#include "JsonEvents.h"
#include "Print.h"
#include "RunLogFile.h"
#include "TerminalSurfaces.h"
#include "ToolSession.h"

#include <QJsonObject>

#include <cstdio>
#include <functional>
#include <memory>

namespace kx4::cli {
namespace {

// The log pane of a search: stdout is the list, so the log's lines (the debug display
// with --debug: ignored datagrams, the probes' exchanges) go to stderr.
class StderrLogPane final : public LogPane {
public:
    // The pane keeps no lines, so LineCount is 0 and Clear has nothing to drop; each line passes
    // through TerminalText and is printed at once.
    int LineCount() const override { return 0; }
    void Clear() override {}
    void AppendLine(const QString& text) override { Print(stderr, TerminalText(text) + QLatin1Char('\n')); }
};

// Taken when no debug display is on, so Search always gets a pane; every line is dropped.
class DiscardedLogPane final : public LogPane {
public:
    int LineCount() const override { return 0; }
    void Clear() override {}
    void AppendLine(const QString&) override {}
};

// The scopes of the search: as the options give them, or the broadcast address of
// every IPv4 adapter (the table can be injected for tests, loopback only).
std::optional<std::vector<DiscoveryScope>> SearchScopes(const DiscoverOptions& options)
{
    // Scopes given on the command line (--broadcast, --range) take the place of the adapters
    // entirely.
    if (!options.scopes.empty()) {
        return options.scopes;
    }
    const std::unique_ptr<AdapterTable> adapters = FrontEndAdapterTable();
    // A null table is reported as a malformed injected-adapters variable; the nullopt makes
    // RunDiscover exit with the usage code.
    if (!adapters) {
        Print(stderr, QStringLiteral("kx4update-cli: %1 needs ADDR/NETMASK[,...] inside 127.0.0.0/8\n")
                          .arg(QLatin1String(kInjectedAdaptersVariable)));
        return std::nullopt;
    }
    // This can be empty when no adapter has a broadcast address; RunDiscover reports that case
    // itself, with exit 2.
    return AdapterScopes(adapters->IPv4Adapters());
}

// For example, found 1, two duplicates and none over the limit give "1 device server answered, 2
// repeated answers ignored"; zero counts add nothing.
QString CountsText(std::size_t found, const DiscoveryResult& result)
{
    QString text = QStringLiteral("%1 device server%2 answered").arg(found).arg(found == 1 ? "" : "s");
    if (result.duplicateAnswers > 0) {
        text += QStringLiteral(", %1 repeated answer%2 ignored")
                    .arg(result.duplicateAnswers)
                    .arg(result.duplicateAnswers == 1 ? "" : "s");
    }
    if (result.answersOverLimit > 0) {
        text += QStringLiteral(", %1 answer%2 beyond %3 device servers ignored")
                    .arg(result.answersOverLimit)
                    .arg(result.answersOverLimit == 1 ? "" : "s")
                    .arg(kMaxDiscoveredServers);
    }
    return text;
}

struct DiscoverRun {
    std::vector<SurveyedServer> servers;
    DiscoveryResult search;
    bool interrupted = false;
};

// The search, then (--probe) the probes, at most --jobs at once; each entry is shown
// in the search's order as soon as it and those before it are complete.
DiscoverRun Search(const CliOptions& options, const std::vector<DiscoveryScope>& scopes, LogPane& log,
                   OperatorPrompts& prompts, const std::function<void(const SurveyedServer&)>& show)
{
    SilentUpdateView noView;
    ToolSession session(options.settings, {&log, &prompts, nullptr, &noView});
    // Ctrl-C cancels the session, which ends the search or the probes early; the watcher also
    // remembers that it fired.
    InterruptWatcher interrupt([&session] { session.Cancel(); });

    DiscoverRun run;
    // The whole search ends (or is cancelled) before any entry is shown; entries then follow the
    // order of run.search.servers.
    run.search = session.FindDeviceServers({.scopes = scopes, .timeout = Millis{options.discover.timeoutMs}});
    // The entry is stored first and show gets the stored copy, so what is printed is exactly what
    // goes into run.servers and the targets file.
    const auto take = [&run, &show](const DiscoveredServer& server, const std::optional<ReaderProbe>& probe) {
        run.servers.push_back({server, probe});
        show(run.servers.back());
    };
    if (options.discover.probe) {
        std::vector<ReaderProbeOptions> targets;
        for (const DiscoveredServer& server : run.search.servers) {
            // Every server is probed at the same TCP port, the --port of this run.
            targets.push_back({.address = IPv4Text(server.address), .tcpPort = options.port});
        }
        // The index maps each probe result back to its server in run.search.servers.
        session.ProbeDeviceServers(targets, options.discover.jobs,
                                   [&](std::size_t index, const std::optional<ReaderProbe>& probe) {
                                       take(run.search.servers[index], probe);
                                   });
    } else {
        for (const DiscoveredServer& server : run.search.servers) {
            take(server, std::nullopt);
        }
    }
    // Both signs count: the watcher for a Ctrl-C during the probes, and DiscoveryEnd::Cancelled
    // for a search that was cut short.
    run.interrupted = interrupt.Interrupted() || run.search.end == DiscoveryEnd::Cancelled;
    return run;
}

}  // namespace

int RunDiscover(const CliOptions& options)
{
    const std::optional<std::vector<DiscoveryScope>> scopes = SearchScopes(options.discover);
    if (!scopes) {
        return kExitUsage;
    }
    // A targets file that could not be written is known before anything is asked.
    if (const QString& out = options.discover.targetsOut; !out.isEmpty()) {
        if (const QString problem = OutputFileProblem(out); !problem.isEmpty()) {
            Print(stderr, QStringLiteral("kx4update-cli: cannot write the targets file %1: %2\n").arg(out, problem));
            return kExitUsage;
        }
    }
    // This check comes after the targets path, so a bad path exits 64 even on a host with no
    // adapters; no adapters exits 2, as when nothing answers.
    if (scopes->empty()) {
        Print(stderr, QStringLiteral("kx4update-cli: no IPv4 adapter with a broadcast address; "
                                     "give --broadcast ADDR or --range RANGE\n"));
        return kExitReaderNotFound;
    }

    // The log's lines: the debug display and the datagrams' dumps.
    const RunSettings& display = options.settings.run;
    // Any one of the three display flags turns the log on.
    const bool debug = display.fDispDebugInfo != 0 || display.fDispTxInfo != 0 || display.fDispRecInfo != 0;
    JsonEventStream events;
    std::unique_ptr<LogPane> log;
    std::unique_ptr<OperatorPrompts> prompts;
    ProgressLine noProgress(false);
    if (options.json) {
        // With --json the debug lines become events in the same stream as the device-server
        // events, and the prompts write there too.
        log = debug ? std::unique_ptr<LogPane>(std::make_unique<JsonLogPane>(events)) : nullptr;
        prompts = std::make_unique<JsonPrompts>(events);
    } else {
        log = debug ? std::unique_ptr<LogPane>(std::make_unique<StderrLogPane>()) : nullptr;
        prompts = std::make_unique<TerminalPrompts>(noProgress);
    }
    if (!log) {
        log = std::make_unique<DiscardedLogPane>();
    }

    // Each entry is printed as it arrives, not after the run, so an interrupted run still shows
    // every server taken so far.
    const DiscoverRun run = Search(options, *scopes, *log, *prompts, [&](const SurveyedServer& entry) {
        if (options.json) {
            events.Write(DeviceServerEvent(entry));
        } else {
            Print(stdout, DiscoverLine(entry) + QLatin1Char('\n'));
        }
    });
    if (run.search.end == DiscoveryEnd::CannotBind) {
        Print(stderr, QStringLiteral("kx4update-cli: cannot open a local UDP endpoint for the search\n"));
        return kExitUpdateNg;
    }

    // Later steps override this code: a failed file write makes it 1, and an interrupt makes it
    // 130 whatever came before.
    int exitCode = run.servers.empty() ? kExitReaderNotFound : kExitOk;
    const QString& targetsOut = options.discover.targetsOut;
    bool targetsWritten = false;
    // Nothing is written when no server answered, so an existing targets file is left untouched;
    // the summary says so.
    if (!targetsOut.isEmpty() && !run.servers.empty()) {
        const QString error = ReplaceFile(targetsOut, TargetsFileText(run.servers, options.port));
        if (error.isEmpty()) {
            targetsWritten = true;
        } else {
            Print(stderr, QStringLiteral("kx4update-cli: cannot write %1: %2\n").arg(targetsOut, error));
            exitCode = kExitUpdateNg;
        }
    }
    if (run.interrupted) {
        exitCode = kExitInterrupted;
    }
    if (options.json) {
        events.Write({{"event", "result"},
                      {"command", "discover"},
                      {"deviceServers", static_cast<int>(run.servers.size())},
                      {"duplicateAnswers", run.search.duplicateAnswers},
                      {"answersOverLimit", run.search.answersOverLimit},
                      {"targetsFile", targetsWritten ? QJsonValue(targetsOut) : QJsonValue()},
                      {"interrupted", run.interrupted},
                      {"toolVersion", ProductVersion()},
                      {"exitCode", exitCode}});
    } else {
        // The summary goes to stderr so that stdout holds only the list.
        QString summary = QStringLiteral("kx4update-cli: ") + CountsText(run.servers.size(), run.search);
        if (targetsWritten) {
            summary += QStringLiteral("; targets: ") + targetsOut;
        } else if (!targetsOut.isEmpty() && run.servers.empty()) {
            summary += QStringLiteral("; %1 not written").arg(targetsOut);
        }
        if (run.interrupted) {
            summary += QStringLiteral("; interrupted");
        }
        Print(stderr, summary + QLatin1Char('\n'));
    }
    return exitCode;
}

}  // namespace kx4::cli
