/*
 * Checks the advice lines that an update failure leads to, both for the window and for front ends
 * that supply their own retry command. Each table row maps an UpdateFailure, and for retry advice
 * the rewrite flag, to the exact list of expected lines, so wording, order and punctuation are all
 * fixed here.
 */
#include "UpdateAdvice.h"

#include <gtest/gtest.h>

namespace kx4 {
namespace {

// Shared expected lines; the comparisons are exact, so full-width brackets and punctuation must
// match.
const QString kCheckConnection = QStringLiteral("R/Wの接続、設定を確認してください。");
const QString kQuitAndPowerCycle = QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。");
const QString kRestartAndRewrite =
    QStringLiteral("再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。");
const QString kRestartAndWriteAgain = QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。");
const QString kPowerCycle = QStringLiteral("R/Wの電源を入れ直してください。");

TEST(UpdateAdvice, TheWindowsLinesFollowTheFailingStep)
{
    const struct {
        UpdateFailure failure;
        QStringList lines;
    } cases[] = {
        {UpdateFailure::Write, {kQuitAndPowerCycle, kRestartAndRewrite}},
        {UpdateFailure::IdCode, {kQuitAndPowerCycle, kRestartAndWriteAgain}},
        {UpdateFailure::Erase, {kQuitAndPowerCycle, kRestartAndWriteAgain}},
        {UpdateFailure::Verify, {kQuitAndPowerCycle, kRestartAndWriteAgain}},
        {UpdateFailure::Other, {kCheckConnection, kQuitAndPowerCycle, kRestartAndWriteAgain}},
        {UpdateFailure::Stopped, {kCheckConnection, kQuitAndPowerCycle, kRestartAndWriteAgain}},
    };
    for (const auto& c : cases) {
        // A write failure ends with the rewrite instruction, ID, erase and verify failures with
        // the plain retry, and Other and Stopped put the connection check first.
        EXPECT_EQ(WindowAdviceLines(c.failure), c.lines) << static_cast<int>(c.failure);
    }
}

// The front end spells the command; the advice decides the mode it runs in.
TEST(UpdateAdvice, TheRetryCommandKeepsTheModeUnlessTheFlashIsNoLongerWhole)
{
    // The callable only spells the command for a given rewrite flag; RetryAdviceLines chooses the
    // flag it passes in.
    const RetryCommand command = [](bool rewrite) {
        return rewrite ? QStringLiteral("again --rewrite") : QStringLiteral("again");
    };
    const struct {
        UpdateFailure failure;
        bool rewrite;
        QStringList lines;
    } cases[] = {
        {UpdateFailure::Erase, false, {kPowerCycle, QStringLiteral("再書き込みするには: again --rewrite")}},
        {UpdateFailure::Write, false, {kPowerCycle, QStringLiteral("再書き込みするには: again --rewrite")}},
        {UpdateFailure::Verify, true, {kPowerCycle, QStringLiteral("再書き込みするには: again --rewrite")}},
        {UpdateFailure::IdCode,
         true,
         {kPowerCycle, QStringLiteral("ID コード (--id-code) を確認し、もう一度書き込むには: again --rewrite")}},
        {UpdateFailure::Other,
         true,
         {kCheckConnection, kPowerCycle, QStringLiteral("もう一度書き込むには: again --rewrite")}},
        {UpdateFailure::Stopped, false, {kCheckConnection, kPowerCycle, QStringLiteral("もう一度書き込むには: again")}},
    };
    for (const auto& c : cases) {
        // The Erase and Write rows, given rewrite false, still get the --rewrite command, so those
        // failures force rewrite mode; the other rows keep the mode they were given, as Stopped
        // with false shows.
        EXPECT_EQ(RetryAdviceLines(c.failure, c.rewrite, command), c.lines) << static_cast<int>(c.failure);
    }
}

// After a write-back that did not happen, only the write-back is advised: neither the
// power cycle nor another update, whichever step the failure code names.
TEST(UpdateAdvice, SettingsNotWrittenBackAreTheOnlyAdvice)
{
    EXPECT_EQ(
        WindowNotRestoredAdviceLines(),
        (QStringList{kCheckConnection, QStringLiteral("R/Wの設定は書き戻されていません。メニュー［ファイル］→"
                                                      "［設定の書き戻し...］でバックアップを書き戻してください。")}));
    // The restore command passed in is appended verbatim after the second line's text.
    EXPECT_EQ(NotRestoredAdviceLines(QStringLiteral("kx4update-cli settings-restore --from /b.txt")),
              (QStringList{kCheckConnection, QStringLiteral("R/Wの設定は書き戻されていません。書き戻すには: "
                                                            "kx4update-cli settings-restore --from /b.txt")}));
}

}  // namespace
}  // namespace kx4
