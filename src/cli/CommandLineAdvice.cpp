#include "CommandLineAdvice.h"

namespace kx4::cli {

PrintedRun PrintedRunOf(const CliOptions& options)
{
    return {.host = options.host,
            .port = options.port,
            .settings = options.settings,
            .imageFile = options.imageFile,
            .skipIfVersion = options.skipIfVersion};
}

QString UpdateCommandLine(const CliOptions& options, bool rewrite)
{
    return PrintedCommandLine(UpdateArguments(PrintedRunOf(options), rewrite));
}

QString SettingsRestoreCommandLine(const CliOptions& options, const QString& backup)
{
    return PrintedCommandLine(SettingsRestoreArguments(PrintedRunOf(options), backup));
}

QString RewriteCommandLine(const CliOptions& options)
{
    return UpdateCommandLine(options, true);
}

QStringList CommandLineAdvice(UpdateFailure failure, const CliOptions& options)
{
    return RetryAdviceLines(failure, options.rewrite,
                            [&options](bool rewrite) { return UpdateCommandLine(options, rewrite); });
}

}  // namespace kx4::cli
