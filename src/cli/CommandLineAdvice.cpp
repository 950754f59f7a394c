#include "CommandLineAdvice.h"

#include <QRegularExpression>

namespace kx4::cli {
namespace {

const QString kCheckConnection = QStringLiteral("R/Wの接続、設定を確認してください。");
const QString kPowerCycle = QStringLiteral("R/Wの電源を入れ直してください。");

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
    return line;
}

}  // namespace

QStringList CommandLineAdvice(UpdateFailure failure, const CliOptions& options)
{
    switch (failure) {
        case UpdateFailure::Erase:
        case UpdateFailure::Write:
        case UpdateFailure::Verify:
            // The flash no longer holds a whole firmware: the R/W's own firmware cannot take
            // the program-mode command, so the next run goes to the boot program directly.
            return {kPowerCycle, QStringLiteral("再書き込みするには: ") + UpdateCommandLine(options, true)};
        case UpdateFailure::IdCode:
            return {kPowerCycle, QStringLiteral("ID コード (--id-code) を確認し、もう一度書き込むには: ") +
                                     UpdateCommandLine(options, options.rewrite)};
        default:
            return {kCheckConnection, kPowerCycle,
                    QStringLiteral("もう一度書き込むには: ") + UpdateCommandLine(options, options.rewrite)};
    }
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
