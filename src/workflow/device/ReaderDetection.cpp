/*
 * Searches a device server's serial speeds for the reader/writer, identifies it by ROM version and
 * model name, and leaves the verdict in the shared reader state. Detect drives the sequence: it
 * records the target and re-write mode, runs FindReaderWriter unless re-write mode is set, then
 * either IdentifyReaderWriter or ReportSearchEnd followed by an error box. FindReaderWriter
 * records how a fruitless search ended in searchEnd_ and searchFailure_, and ReportSearchEnd turns
 * those into Cause, LastMessage and the flags. Outcome reads only the reader state and the link's
 * cancellation, so it reflects whatever the last Detect left.
 */
#include "ReaderDetection.h"

#include "ByteLink.h"
#include "OperatorPrompts.h"

#include <QCoreApplication>

#include <array>

namespace kx4 {
namespace {

// The order in which the reader/writer's speed is searched.
constexpr std::array<SpeedIndex, 4> kSpeedTries{SpeedIndex::Bps19200, SpeedIndex::Bps38400, SpeedIndex::Bps9600,
                                                SpeedIndex::Bps115200};

// The search's texts, translated where they are shown (the language is chosen after
// static initialisation).
const char* const kBusyCaption = QT_TRANSLATE_NOOP("kx4::ReaderDetection", "しばらくお待ちください");
// Not translated; the same text is shown both in the status bar and as the busy notice's label.
const QString kCheckLabel = QStringLiteral("------- Check KX4 R/W ----------");
const char* const kNotFoundText = QT_TRANSLATE_NOOP("kx4::ReaderDetection", "R/Wモジュールが見つかりませんでした。");
const char* const kCheckConnectionText = QT_TRANSLATE_NOOP("kx4::ReaderDetection", "R/Wの接続を確認してください。");
const char* const kUnsupportedText =
    QT_TRANSLATE_NOOP("kx4::ReaderDetection", "対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。");
const char* const kRewriteModeText =
    QT_TRANSLATE_NOOP("kx4::ReaderDetection", "再書き込みモードで、ファームのアップデートを実行します。");
// Nine bytes including the trailing spaces; IsAcceptedModel accepts any leading part of it.
const QByteArray kAcceptedModel = QByteArrayLiteral("N468     ");

// Looks the text up at call time, so the language chosen after start-up applies.
QString Tr(const char* text)
{
    return QCoreApplication::translate("kx4::ReaderDetection", text);
}

// The probe's operation-mode setting: variant 0, modes 0, 0, 0x08, value 0.
constexpr std::uint8_t kProbeModeC = 0x08;

// Clears the status bar and frees the search's busy notice on every way out.
class SearchCleanup {
public:
    // Holds a reference to the caller's pointer, so a notice created after the guard is still
    // freed by it.
    SearchCleanup(OperatorPrompts& prompts, std::unique_ptr<BusyNotice>& notice) : prompts_(prompts), notice_(notice) {}
    ~SearchCleanup()
    {
        prompts_.SetStatusText(QString());
        notice_.reset();
    }
    SearchCleanup(const SearchCleanup&) = delete;
    SearchCleanup& operator=(const SearchCleanup&) = delete;

private:
    OperatorPrompts& prompts_;
    std::unique_ptr<BusyNotice>& notice_;
};

}  // namespace

bool ReaderDetection::IsAcceptedModel(const QByteArray& modelName)
{
    // Cuts at the first NUL, then to at most nine bytes. For example, "N468\0xyz" becomes "N468"
    // and is accepted, "N468     X" is cut to nine bytes and accepted, and "N469" is refused at
    // its fourth byte.
    const qsizetype nul = modelName.indexOf('\0');
    const QByteArray text = modelName.left(nul < 0 ? modelName.size() : nul).left(kAcceptedModel.size());
    return kAcceptedModel.startsWith(text);
}

int ReaderDetection::Detect(const tagTCPIPPara& target, bool rewrite)
{
    // The target and mode are stored before any search, so Outcome and TargetText name them even
    // when the check ends early.
    reader_.RewriteMode = rewrite ? 1 : 0;
    reader_.LinkTarget = target;
    link_.SetLinkTarget(reader_.LinkTarget);
    const std::unique_ptr<BusyNotice> checkNotice = view_.CreateBusyNotice(false);
    prompts_.SetStatusText(kCheckLabel);
    link_.PumpEvents();
    if (checkNotice) {
        checkNotice->Show(Tr(kBusyCaption), kCheckLabel);
    }

    // In re-write mode nothing is sent during the search; IdentifyReaderWriter then marks the
    // reader as found without querying it.
    const int found = reader_.RewriteMode != 0 ? 1 : FindReaderWriter(true, false);
    // A cancelled check returns before ReportSearchEnd, so the reader state keeps the flags and
    // message from before this check.
    if (link_.Cancelled()) {
        // Stopped by the operator: nothing was found wanting, so nothing is reported.
        return 0;
    }

    if (found != 0) {
        IdentifyReaderWriter();
    } else {
        ReportSearchEnd();
        ShowLastMessage();
    }
    // Closes the check's log with an empty line on every path except cancellation.
    link_.WriteLog(QString(), true);
    return found;
}

DetectionOutcome ReaderDetection::Outcome() const
{
    // The search may find a R/W that the identification then refuses: the reader
    // state has the verdict.
    DetectionResult result = DetectionResult::Found;
    // Cancellation takes precedence even over a found reader; an in-use device server takes
    // precedence over NotSupported and NotFound.
    if (link_.Cancelled()) {
        result = DetectionResult::Cancelled;
    } else if (reader_.ReaderFound == 0 && reader_.DeviceServerInUse) {
        result = DetectionResult::InUse;
    } else if (reader_.ReaderFound == 0) {
        result = reader_.NotSupported ? DetectionResult::NotSupported : DetectionResult::NotFound;
    }
    return {.result = result,
            .romVersion = FieldText(reader_.RomVersion),
            .modelName = FieldText(reader_.ModelName),
            .speed = reader_.Speed,
            .rewrite = reader_.RewriteMode != 0,
            .target = reader_.LinkTarget,
            .cause = reader_.Cause,
            .linkFailure = reader_.LinkFailureReason};
}

int ReaderDetection::FindReaderWriter(bool showBusy, bool quiet)
{
    std::unique_ptr<BusyNotice> searchNotice;
    SearchCleanup cleanup(prompts_, searchNotice);
    if (showBusy) {
        searchNotice = view_.CreateBusyNotice(true);
        prompts_.SetStatusText(kCheckLabel);
        link_.PumpEvents();
        if (searchNotice) {
            searchNotice->Show(Tr(kBusyCaption), kCheckLabel);
        }
    }
    link_.PumpEvents();
    // Reset at the start of every search, so a search that only gets no answers ends as NoAnswer.
    searchEnd_ = SearchEnd::NoAnswer;
    searchFailure_ = {};
    struct SearchProgress {
        DetectionView& view;
        // The view's speed search is ended on every return, including the early ones on
        // cancellation.
        ~SearchProgress() { view.SpeedSearchEnded(); }
    } progress{view_};

    const SpeedIndex* found = nullptr;
    const int tries = static_cast<int>(kSpeedTries.size());
    for (int index = 0; index < tries; ++index) {
        const SpeedIndex& attempt = kSpeedTries.at(static_cast<std::size_t>(index));
        link_.PumpEvents();
        // A cancelled search switches the device server no further.
        if (link_.Cancelled()) {
            return 0;
        }
        // Reports the try as 1-based out of four, so the first try is shown as "1/4" at 19200.
        view_.SpeedSearchTry(index + 1, tries, BitRateOf(attempt));
        link_.WriteLog(QStringLiteral("Try Speed : %1 (%2/%3)").arg(BitRateOf(attempt)).arg(index + 1).arg(tries),
                       false);
        const SpeedSwitchResult switched = link_.SetLinkSpeed(attempt);
        if (link_.Cancelled()) {
            return 0;
        }
        if (switched == SpeedSwitchResult::NotWritten) {
            // Not ours to reconfigure, or not reachable at all: left as it is. Retrying
            // other speeds cannot change that.
            searchFailure_ = link_.LastLinkFailure();
            searchEnd_ = searchFailure_.kind == LinkFailureKind::InUse ? SearchEnd::InUse : SearchEnd::ConnectFailed;
            return 0;
        }
        if (switched == SpeedSwitchResult::Unanswered) {
            // The device server runs at a speed nobody knows: a R/W that answered now
            // would be taken for one at this speed, and an update would then leave it in
            // its boot program.
            EndOnSilentPort();
            return 0;
        }
        // A failed connect shows as a closed link in the probe; the reason counts only
        // while no later connect succeeded.
        searchFailure_ = link_.OpenLink() == 0 ? link_.LastLinkFailure() : LinkFailure{};
        if (ProbeReaderWriter() != 0) {
            found = &attempt;
            break;
        }
    }
    // Only a connect failure left by the last try that reached a connect turns a fruitless search
    // into ConnectFailed.
    if (found == nullptr) {
        if (searchFailure_.Failed()) {
            searchEnd_ = SearchEnd::ConnectFailed;
        }
        return 0;
    }
    link_.WriteLog(QStringLiteral("Find KX4 R/W "), true);
    if (!quiet) {
        link_.WriteLog(QStringLiteral("Speed  : %1").arg(BitRateOf(*found)), false);
    }
    // The speed is recorded only when a reader/writer answered; a failed search leaves the
    // previous value.
    reader_.Speed = *found;
    return 1;
}

void ReaderDetection::EndOnSilentPort()
{
    // Set before the TCP check, so it stands unless that check fails with a named reason.
    searchEnd_ = SearchEnd::ConfigurationPortSilent;
    link_.WriteLog(SilentPortText(), true);
    // The TCP port is opened once only to tell a closed port from a silent configuration port;
    // when it opens, it is dropped at once and nothing is sent.
    if (link_.OpenLink() == 0) {
        searchFailure_ = link_.LastLinkFailure();
        if (searchFailure_.Failed()) {
            searchEnd_ = SearchEnd::ConnectFailed;
        }
        return;
    }
    link_.DropLink();
}

QString ReaderDetection::InUseText(const QString& target)
{
    return QCoreApplication::translate(
               "kx4::ReaderDetection",
               "デバイスサーバー（%1）は、他のPCまたはツールが使用中です。R/Wには何も送っていません。"
               "その作業が終わってから、もう一度実行してください。")
        .arg(target);
}

QString ReaderDetection::NotFoundText(const QString& target, const LinkFailure& failure)
{
    if (!failure.Failed()) {
        return Tr(kNotFoundText);
    }
    return QCoreApplication::translate("kx4::ReaderDetection",
                                       "R/Wモジュールが見つかりませんでした。（%1 に接続できません: %2）")
        .arg(target, LinkFailureText(failure));
}

QString ReaderDetection::SilentPortText() const
{
    return QCoreApplication::translate("kx4::ReaderDetection",
                                       "デバイスサーバーの設定ポート（UDP %1）が応答しません。"
                                       "R/Wには何も送っていません。設定ポートの番号を確認してください。")
        .arg(configurationPort_);
}

QString ReaderDetection::TargetText() const
{
    return QStringLiteral("%1:%2").arg(reader_.LinkTarget.IPAddress).arg(reader_.LinkTarget.ClientPort);
}

void ReaderDetection::ReportSearchEnd()
{
    // Clears the previous verdict first, so each branch sets only what differs.
    reader_.ReaderFound = 0;
    reader_.NotSupported = false;
    reader_.DeviceServerInUse = false;
    reader_.LinkFailureReason.clear();
    switch (searchEnd_) {
        // Returns before ReportNotFound, so the "check the connection" log lines are not written.
        case SearchEnd::InUse:
            // Nothing is wrong with the R/W: no advice to check or restart it.
            reader_.DeviceServerInUse = true;
            reader_.Cause = NotFoundCause::NoAnswer;
            reader_.LastMessage = InUseText(TargetText());
            link_.WriteLog(reader_.LastMessage, true);
            return;
        // The text was already logged by EndOnSilentPort, so it is only stored here.
        case SearchEnd::ConfigurationPortSilent:
            reader_.Cause = NotFoundCause::ConfigurationPortSilent;
            reader_.LastMessage = SilentPortText();
            return;
        case SearchEnd::ConnectFailed:
        case SearchEnd::NoAnswer:
            break;
    }
    // For ConnectFailed, ReportNotFound's plain texts are still logged; after that its Cause and
    // message are replaced with ones that name the target and the reason.
    ReportNotFound();
    if (searchEnd_ == SearchEnd::ConnectFailed) {
        reader_.Cause = NotFoundCause::ConnectFailed;
        reader_.LinkFailureReason = LinkFailureText(searchFailure_);
        reader_.LastMessage = NotFoundText(TargetText(), searchFailure_);
    }
}

int ReaderDetection::ProbeReaderWriter()
{
    try {
        // A closed link means the connect on this try failed; FindReaderWriter has already kept
        // the reason.
        if (!link_.IsLinkOpen()) {
            return 0;
        }
        // The first setting may meet a reader/writer that is still settling; only the
        // second one counts.
        rw_.DousaModeSet(false, 0, 0, kProbeModeC, 0);
        if (rw_.DousaModeSet(false, 0, 0, kProbeModeC, 0) == 0) {
            return 0;
        }
        // Only the ROM version's answer decides; the model name is checked later, by
        // IdentifyReaderWriter.
        const int answered = rw_.QueryRomVersion(true);
        if (answered != 0) {
            reader_.RomVersion = rw_.RomVersion;
        }
        return answered;
    } catch (...) {
        // Whatever was raised, the reader/writer did not answer at this speed.
        return 0;
    }
}

void ReaderDetection::IdentifyReaderWriter()
{
    // The ROM version and model name are left as they were, because nothing is queried in this
    // mode.
    if (reader_.RewriteMode != 0) {
        link_.WriteLog(Tr(kRewriteModeText), true);
        reader_.ReaderFound = 1;
        reader_.NotSupported = false;
        reader_.DeviceServerInUse = false;
        reader_.LastMessage.clear();
        return;
    }
    // Queried again without logging its result, because the search has already logged it. A
    // reader/writer that stops answering here is reported as not found, without an error box.
    if (rw_.QueryRomVersion(false) == 0) {
        ReportNotFound();
        return;
    }
    reader_.RomVersion = rw_.RomVersion;
    // ReaderFound is this result, so a reader/writer that answers with an unaccepted model counts
    // as not found and is flagged NotSupported.
    const int accepted = CheckModelName(true);
    if (accepted == 0) {
        reader_.LastMessage = Tr(kUnsupportedText);
    }
    reader_.ReaderFound = accepted;
    reader_.NotSupported = accepted == 0;
    reader_.DeviceServerInUse = false;
    if (accepted == 0) {
        ShowLastMessage();
    }
}

int ReaderDetection::CheckModelName(bool logResult)
{
    // The answered model name is stored even when it is refused, so Outcome can show what was
    // found.
    const int answered = rw_.QueryModelName(logResult);
    if (answered != 0) {
        reader_.ModelName = rw_.ModelName;
    }
    return answered != 0 && IsAcceptedModel(reader_.ModelName) ? 1 : 0;
}

void ReaderDetection::ReportNotFound()
{
    // Resets every flag and writes only to the log; the error box is shown by the callers that
    // need it.
    reader_.ReaderFound = 0;
    reader_.NotSupported = false;
    reader_.DeviceServerInUse = false;
    reader_.Cause = NotFoundCause::NoAnswer;
    reader_.LinkFailureReason.clear();
    reader_.LastMessage = Tr(kNotFoundText);
    link_.WriteLog(reader_.LastMessage, true);
    link_.WriteLog(Tr(kCheckConnectionText), true);
}

void ReaderDetection::ShowLastMessage()
{
    prompts_.ShowError(reader_.LastMessage);
}

}  // namespace kx4
