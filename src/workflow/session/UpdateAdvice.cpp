#include "UpdateAdvice.h"

namespace kx4 {
namespace {

const QString kCheckConnection = QStringLiteral("R/Wの接続、設定を確認してください。");
const QString kPowerCycle = QStringLiteral("R/Wの電源を入れ直してください。");
const QString kQuitAndPowerCycle = QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。");
const QString kRestartAndRewrite =
    QStringLiteral("再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。");
const QString kRestartAndWriteAgain = QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。");
const QString kSettingsNotBack = QStringLiteral("R/Wの設定は書き戻されていません。");

}  // namespace

QStringList WindowAdviceLines(UpdateFailure failure)
{
    switch (failure) {
        case UpdateFailure::Write:
            return {kQuitAndPowerCycle, kRestartAndRewrite};
        case UpdateFailure::IdCode:
        case UpdateFailure::Erase:
        case UpdateFailure::Verify:
            return {kQuitAndPowerCycle, kRestartAndWriteAgain};
        default:
            return {kCheckConnection, kQuitAndPowerCycle, kRestartAndWriteAgain};
    }
}

QStringList RetryAdviceLines(UpdateFailure failure, bool rewrite, const RetryCommand& command)
{
    switch (failure) {
        case UpdateFailure::Erase:
        case UpdateFailure::Write:
        case UpdateFailure::Verify:
            // The flash no longer holds a whole firmware: the R/W's own firmware cannot take
            // the program-mode command, so the next run goes to the boot program directly.
            return {kPowerCycle, QStringLiteral("再書き込みするには: ") + command(true)};
        case UpdateFailure::IdCode:
            return {kPowerCycle,
                    QStringLiteral("ID コード (--id-code) を確認し、もう一度書き込むには: ") + command(rewrite)};
        default:
            return {kCheckConnection, kPowerCycle, QStringLiteral("もう一度書き込むには: ") + command(rewrite)};
    }
}

QStringList WindowNotRestoredAdviceLines()
{
    return {kCheckConnection,
            kSettingsNotBack +
                QStringLiteral("メニュー［ファイル］→［設定の書き戻し...］でバックアップを書き戻してください。")};
}

QStringList NotRestoredAdviceLines(const QString& restoreCommand)
{
    return {kCheckConnection, kSettingsNotBack + QStringLiteral("書き戻すには: ") + restoreCommand};
}

}  // namespace kx4
