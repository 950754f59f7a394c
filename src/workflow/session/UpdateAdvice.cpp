/*
 * Builds the advice lines shown after an update fails, chosen by the failing step. The shared
 * lines are untranslated source texts marked with QT_TRANSLATE_NOOP. Tr translates them in the
 * "kx4::UpdateAdvice" context at call time, so the language chosen after start-up applies. The
 * window versions name only actions. The command-line versions end with the retry or restore
 * command the front end spells.
 */
#include "UpdateAdvice.h"

#include <QCoreApplication>

namespace kx4 {
namespace {

// The lines several failures share, translated when the advice is written (the
// language is chosen after static initialisation).
const char* const kCheckConnection = QT_TRANSLATE_NOOP("kx4::UpdateAdvice", "R/Wの接続、設定を確認してください。");
const char* const kPowerCycle = QT_TRANSLATE_NOOP("kx4::UpdateAdvice", "R/Wの電源を入れ直してください。");
const char* const kQuitAndPowerCycle =
    QT_TRANSLATE_NOOP("kx4::UpdateAdvice", "ソフトを終了し、R/Wの電源を入れ直してください。");
const char* const kRestartAndRewrite = QT_TRANSLATE_NOOP(
    "kx4::UpdateAdvice", "再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。");
const char* const kRestartAndWriteAgain =
    QT_TRANSLATE_NOOP("kx4::UpdateAdvice", "再度ソフトを起動し、もう一度書き込みを行ってください。");

// The context must match the one given to QT_TRANSLATE_NOOP, or the lookup finds no translation.
QString Tr(const char* text)
{
    return QCoreApplication::translate("kx4::UpdateAdvice", text);
}

}  // namespace

QStringList WindowAdviceLines(UpdateFailure failure)
{
    switch (failure) {
        case UpdateFailure::Write:
            return {Tr(kQuitAndPowerCycle), Tr(kRestartAndRewrite)};
        case UpdateFailure::IdCode:
        case UpdateFailure::Erase:
        case UpdateFailure::Verify:
            return {Tr(kQuitAndPowerCycle), Tr(kRestartAndWriteAgain)};
        // Other, Stopped and InUse are not flash-step failures, so these lines open with the
        // connection check.
        default:
            return {Tr(kCheckConnection), Tr(kQuitAndPowerCycle), Tr(kRestartAndWriteAgain)};
    }
}

QStringList RetryAdviceLines(UpdateFailure failure, bool rewrite, const RetryCommand& command)
{
    switch (failure) {
        // The failed run's mode is ignored here: with failure Write and rewrite false, the line
        // still carries command(true).
        case UpdateFailure::Erase:
        case UpdateFailure::Write:
        case UpdateFailure::Verify:
            // The flash no longer holds a whole firmware: the R/W's own firmware cannot take
            // the program-mode command, so the next run goes to the boot program directly.
            return {Tr(kPowerCycle),
                    QCoreApplication::translate("kx4::UpdateAdvice", "再書き込みするには: %1").arg(command(true))};
        case UpdateFailure::IdCode:
            // IdCode and the default case keep the mode the failed run used.
            return {Tr(kPowerCycle),
                    QCoreApplication::translate("kx4::UpdateAdvice",
                                                "ID コード (--id-code) を確認し、もう一度書き込むには: %1")
                        .arg(command(rewrite))};
        default:
            return {Tr(kCheckConnection), Tr(kPowerCycle),
                    QCoreApplication::translate("kx4::UpdateAdvice", "もう一度書き込むには: %1").arg(command(rewrite))};
    }
}

QStringList WindowNotRestoredAdviceLines()
{
    return {
        Tr(kCheckConnection),
        QCoreApplication::translate("kx4::UpdateAdvice",
                                    "R/Wの設定は書き戻されていません。"
                                    "メニュー［ファイル］→［設定の書き戻し...］でバックアップを書き戻してください。")};
}

QStringList NotRestoredAdviceLines(const QString& restoreCommand)
{
    // Both not-restored variants open with the connection check, then the write-back.
    return {Tr(kCheckConnection),
            QCoreApplication::translate("kx4::UpdateAdvice", "R/Wの設定は書き戻されていません。書き戻すには: %1")
                .arg(restoreCommand)};
}

}  // namespace kx4
