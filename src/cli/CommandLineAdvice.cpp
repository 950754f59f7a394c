#include "CommandLineAdvice.h"

#include <QRegularExpression>

namespace kx4::cli {
namespace {

// The update command for this R/W again, in re-write mode when REWRITE.
QString UpdateCommandLine(const CliOptions& options, bool rewrite)
{
    QString line = QStringLiteral("kx4update-cli update");
    if (rewrite) {
        line += QStringLiteral(" --rewrite");
    }
    line += QStringLiteral(" --host %1 --port %2").arg(options.host).arg(options.port);
    if (!options.imageFile.isEmpty()) {
        line += QStringLiteral(" --image ") + ShellWord(options.imageFile);
    }
    // Only a R/W that still runs its firmware has an old firmware worth keeping.
    if (!rewrite && options.settings.window.fKeepOldFirmware != 0) {
        line += QStringLiteral(" --keep-old-firmware");
    }
    return line;
}

}  // namespace

QStringList CommandLineAdvice(UpdateFailure failure, const CliOptions& options)
{
    return RetryAdviceLines(failure, options.rewrite,
                            [&options](bool rewrite) { return UpdateCommandLine(options, rewrite); });
}

QString RewriteCommandLine(const CliOptions& options)
{
    return UpdateCommandLine(options, true);
}

QString ShellWord(const QString& text)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./:=+,@%-]+$"));
    if (safe.match(text).hasMatch()) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace kx4::cli
