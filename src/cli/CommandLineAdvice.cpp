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

QStringList CommandLineAdvice(UpdateFailure failure, const CliOptions& options)
{
    const PrintedRun run = PrintedRunOf(options);
    return RetryAdviceLines(failure, options.rewrite,
                            [&run](bool rewrite) { return PrintedCommandLine(UpdateArguments(run, rewrite)); });
}

}  // namespace kx4::cli
