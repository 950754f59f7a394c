// kx4update: the operator's window. It asks for the device server's address at
// every start, finds the R/W and updates its firmware.
#include "AboutBox.h"
#include "AdapterTable.h"
#include "DeviceOption.h"
#include "EmbeddedResources.h"
#include "Language.h"
#include "MainWindow.h"
#include "ProgramIcon.h"
#include "QtTranslations.h"
#include "WindowFonts.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitStartFailed = 1;

void Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

const char kHelp[] =
    "Usage: kx4update [--device ADDR[:PORT]]\n"
    "Writes new firmware into a KX4 N468 R/W through its network device server.\n"
    "\n"
    "Options:\n"
    "  --device ADDR[:PORT]  Start the network settings dialog from this device server (IPv4\n"
    "                        address, TCP port 1-64000, default 10777), for example the simulated\n"
    "                        device (kx4sim). For a loopback address the loopback adapter\n"
    "                        127.0.0.1/255.0.0.0 is listed, so that the dialog proposes it. A PORT\n"
    "                        given stands in the dialog's port box; without one the dialog\n"
    "                        proposes 10777 as always.\n"
    "  --lang ja|en          The language of the window (default ja; the environment variable\n"
    "                        KX4_LANG sets it too, --lang wins). The options dialog changes it.\n"
    "  -h, --help            Show this help.\n"
    "  --version             Show the product version.\n"
    "\n"
    "Exit codes: 0 when the window was closed, 1 when the program could not start, 64 usage error.\n";

struct Arguments {
    bool help = false;
    bool version = false;
    std::optional<kx4::DeviceOption> device;
    std::optional<kx4::Language> language;
    QString error;
};

// Read before the application object exists, so that --help and --version work
// without a display.
Arguments ParseArguments(int argc, char** argv)
{
    Arguments parsed;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help")) {
            parsed.help = true;
        } else if (argument == QStringLiteral("--version")) {
            parsed.version = true;
        } else if (argument == QStringLiteral("--device") || argument.startsWith(QStringLiteral("--device="))) {
            QString value;
            if (argument.contains(QLatin1Char('='))) {
                value = argument.section(QLatin1Char('='), 1);
            } else if (i + 1 < argc) {
                value = QString::fromLocal8Bit(argv[++i]);
            } else {
                parsed.error = QStringLiteral("--device needs ADDR[:PORT]");
                return parsed;
            }
            parsed.device = kx4::ParseDeviceOption(value, parsed.error);
            if (!parsed.device) {
                return parsed;
            }
        } else if (argument == QStringLiteral("--lang") || argument.startsWith(QStringLiteral("--lang="))) {
            QString value;
            if (argument.contains(QLatin1Char('='))) {
                value = argument.section(QLatin1Char('='), 1);
            } else if (i + 1 < argc) {
                value = QString::fromLocal8Bit(argv[++i]);
            }
            parsed.language = kx4::LanguageNamed(value);
            if (!parsed.language) {
                parsed.error = QStringLiteral("--lang needs ja or en");
                return parsed;
            }
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1 && argument.at(1) != QLatin1Char('-')) {
            // Qt's own options (-platform, -style, ...) are left to the application object.
            continue;
        } else {
            parsed.error = QStringLiteral("unknown argument: ") + argument;
            return parsed;
        }
    }
    return parsed;
}

}  // namespace

int main(int argc, char** argv)
{
    const Arguments arguments = ParseArguments(argc, argv);
    if (!arguments.error.isEmpty()) {
        Print(stderr, QStringLiteral("kx4update: %1 (see --help)\n").arg(arguments.error));
        return kExitUsage;
    }
    if (arguments.help) {
        Print(stdout, QString::fromUtf8(kHelp));
        return 0;
    }
    if (arguments.version) {
        Print(stdout, QStringLiteral("kx4update %1\n").arg(kx4::ProductVersion()));
        return 0;
    }

    kx4::MainWindowOptions options;
    if (arguments.language) {
        options.settings.language = *arguments.language;
    } else {
        const kx4::EnvironmentLanguage environment = kx4::LanguageFromEnvironment();
        if (!environment.error.isEmpty()) {
            Print(stderr, QStringLiteral("kx4update: %1 (see --help)\n").arg(environment.error));
            return kExitUsage;
        }
        options.settings.language = environment.language.value_or(kx4::Language::Japanese);
    }
    std::unique_ptr<kx4::AdapterTable> adapters;
    if (arguments.device) {
        kx4::ApplyDeviceOption(*arguments.device, options, adapters);
    }
    // The same table as the command line's: a harness keeps the dialog's list and its
    // search on loopback with KX4_TEST_ADAPTERS.
    if (!adapters) {
        adapters = kx4::FrontEndAdapterTable();
    }
    if (!adapters) {
        Print(stderr, QStringLiteral("kx4update: %1 needs ADDR/NETMASK[,...] inside 127.0.0.0/8\n")
                          .arg(QLatin1String(kx4::kInjectedAdaptersVariable)));
        return kExitUsage;
    }
    options.adapters = adapters.get();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kx4update"));
    // Qt's own Japanese for its standard dialogs and buttons comes with Japanese; in
    // English Qt's own texts show. The options dialog switches both the same way.
    if (!kx4::UseWindowLanguage(app, options.settings.language)) {
        Print(stderr, QStringLiteral("kx4update: the English texts could not be loaded\n"));
        return kExitStartFailed;
    }
    // The same icon as the desktop entry's, for every window of the program; the
    // entry's name lets a Wayland shell match the window with the entry.
    QApplication::setWindowIcon(kx4::ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("kx4update"));

    kx4::InstallFontSubstitutions();
    try {
        kx4::MainWindow window(options);
        // The version dialog: created after the main window, before the event loop.
        auto* about = new kx4::AboutBox(&window, [] { return kx4::ProductVersion(); });
        window.SetAboutBox(about);
        window.show();
        return QApplication::exec();
    } catch (const kx4::ResourceError& e) {
        QMessageBox::critical(nullptr, QCoreApplication::translate("kx4::main", "エラー"),
                              QString::fromLocal8Bit(e.what()));
        return kExitStartFailed;
    }
}
