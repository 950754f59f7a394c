/*
 * Runs the start-up search for the reader/writer. It presets and shows the network settings form,
 * then tries serial speeds in a fixed order until a probe answers. After that it checks the ROM
 * version and model name. The verdict is left in the controller's ReaderFound, LastMessage and
 * SpeedIndex, with log lines along the way. SearchCleanup ties the status-bar reset and the busy
 * notice's release to scope exit.
 */
#include "ReaderDetection.h"

#include "DeviceServerDefaults.h"
#include "RwCommands.h"
#include "TFlashWrRXCont.h"

#include <array>

namespace kx4 {
namespace {

struct SpeedTry {
    int speedIndex;
    int bitRate;
};
// The order in which the reader/writer's speed is searched.
constexpr std::array<SpeedTry, 4> kSpeedTries{{{1, 19200}, {2, 38400}, {0, 9600}, {4, 115200}}};

const QString kBusyCaption = QStringLiteral("しばらくお待ちください");
const QString kCheckLabel = QStringLiteral("------- Check KX4 R/W ----------");
const QString kNotFoundText = QStringLiteral("R/Wモジュールが見つかりませんでした。");
const QString kCheckConnectionText = QStringLiteral("R/Wの接続を確認してください。");
const QString kUnsupportedText =
    QStringLiteral("対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。");
const QString kRewriteModeText = QStringLiteral("再書き込みモードで、ファームのアップデートを実行します。");
// IsAcceptedModel compares a reply's text against the leading part of this padded name.
const QByteArray kAcceptedModel = QByteArrayLiteral("N468     ");

constexpr int kClientModeItem = 0;

// The probe's operation-mode setting: variant 0, modes 0, 0, 0x08, value 0.
constexpr std::uint8_t kProbeModeC = 0x08;

// Clears the status bar and frees the search's busy notice on every way out.
class SearchCleanup {
public:
    SearchCleanup(TFlashWrRXCont& controller, std::unique_ptr<BusyNotice>& notice)
        : c_(controller), notice_(notice)
    {
    }
    // Runs on every return from FindReaderWriter, including the early one when no speed answered.
    ~SearchCleanup()
    {
        c_.Prompts().SetStatusText(QString());
        notice_.reset();
    }
    SearchCleanup(const SearchCleanup&) = delete;
    SearchCleanup& operator=(const SearchCleanup&) = delete;

private:
    TFlashWrRXCont& c_;
    std::unique_ptr<BusyNotice>& notice_;
};

}  // namespace

void ReaderDetection::ApplyDialogPresets(NetworkSettingsForm& form)
{
    form.SetIpModeIndex(kClientModeItem);
    form.SetIpModeEnabled(false);
    form.SetClientPort(kDefaultClientPort);
    // Only the first octet selects a factory default. On a match, the last octet and port are
    // replaced; otherwise kDefaultClientPort stays.
    const int firstOctet = form.AddressOctet(0);
    for (const DeviceServerDefault& factory : {kFactoryDefault1, kFactoryDefault2}) {
        if (firstOctet == factory.FirstOctet()) {
            form.SetAddressOctet(3, factory.LastOctet());
            form.SetClientPort(factory.tcpPort);
            return;
        }
    }
}

int ReaderDetection::SpeedIndexOfBitRate(int bitRate)
{
    for (int index = 0; index < kSpeedIndexCount; ++index) {
        if (BitRateOfSpeedIndex(index) == bitRate) {
            return index;
        }
    }
    // An unknown bit rate falls back to index 1; for example, 12345 gives 1.
    return 1;
}

bool ReaderDetection::IsAcceptedModel(const QByteArray& modelName)
{
    const qsizetype nul = modelName.indexOf('\0');
    // The text is cut at the first NUL and at nine bytes, then must be a prefix of the accepted
    // name. For example, "N468" and "N468\0xyz" pass, while "N469" does not.
    const QByteArray text = modelName.left(nul < 0 ? modelName.size() : nul).left(kAcceptedModel.size());
    return kAcceptedModel.startsWith(text);
}

int ReaderDetection::CheckReaderWriter()
{
    // The notice is created before the form but shown only after the operator confirms.
    std::unique_ptr<BusyNotice> checkNotice = prompts_.CreateBusyNotice(false);
    std::unique_ptr<NetworkSettingsForm> form = prompts_.CreateNetworkSettingsForm(c_.LinkTarget);
    ApplyDialogPresets(*form);
    // A cancel asks the main window to close and returns 0 without searching or logging.
    if (!form->Execute()) {
        prompts_.RequestMainWindowClose();
        return 0;
    }
    c_.LinkTarget = form->Confirmed();
    c_.Prompts().SetStatusText(kCheckLabel);
    c_.PumpEvents();
    checkNotice->Show(kBusyCaption, kCheckLabel);

    // Re-write mode counts as found without touching the link or searching.
    const int found = c_.RewriteMode != 0 ? 1 : FindReaderWriter(true, false);
    form.reset();

    if (found != 0) {
        IdentifyReaderWriter();
    } else {
        ReportNotFound();
        c_.ShowLastMessage();
    }
    // An empty forced log line ends the check's output, whichever way it went.
    c_.WriteLog(QString(), true);
    return found;
}

int ReaderDetection::FindReaderWriter(bool showBusy, bool quiet)
{
    std::unique_ptr<BusyNotice> searchNotice;
    SearchCleanup cleanup(c_, searchNotice);
    if (showBusy) {
        searchNotice = prompts_.CreateBusyNotice(true);
        c_.Prompts().SetStatusText(kCheckLabel);
        c_.PumpEvents();
        searchNotice->Show(kBusyCaption, kCheckLabel);
    }
    c_.PumpEvents();

    const SpeedTry* found = nullptr;
    // The first speed whose probe answers wins, so 19200 is preferred over every later entry.
    for (const SpeedTry& attempt : kSpeedTries) {
        c_.PumpEvents();
        c_.SetLinkSpeed(attempt.speedIndex);
        // A failed connect shows as a closed link in the probe.
        c_.OpenLink();
        if (ProbeReaderWriter() != 0) {
            found = &attempt;
            break;
        }
    }
    if (found == nullptr) {
        return 0;
    }
    c_.WriteLog(QStringLiteral("Find KX4 R/W "), true);
    if (!quiet) {
        c_.WriteLog(QStringLiteral("Speed  : %1").arg(found->bitRate), false);
    }
    // SpeedIndex is derived from the found bit rate, not copied from the entry's own index.
    c_.SpeedIndex = SpeedIndexOfBitRate(found->bitRate);
    return 1;
}

int ReaderDetection::ProbeReaderWriter()
{
    try {
        // A closed link, including one whose connect just failed, answers 0 without sending
        // anything.
        if (!c_.IsLinkOpen()) {
            return 0;
        }
        RwCommands rw(c_);
        // The first setting may meet a reader/writer that is still settling; only the
        // second one counts.
        rw.DousaModeSet(false, 0, 0, kProbeModeC, 0);
        if (rw.DousaModeSet(false, 0, 0, kProbeModeC, 0) == 0) {
            return 0;
        }
        // The probe's result is that of the logged ROM version query.
        return rw.QueryRomVersion(true);
    } catch (...) {
        // Whatever was raised, the reader/writer did not answer at this speed.
        return 0;
    }
}

void ReaderDetection::IdentifyReaderWriter()
{
    // Re-write mode sets ReaderFound to 1 and clears LastMessage without querying the
    // reader/writer.
    if (c_.RewriteMode != 0) {
        c_.WriteLog(kRewriteModeText, true);
        c_.ReaderFound = 1;
        c_.LastMessage.clear();
        return;
    }
    if (RwCommands(c_).QueryRomVersion(false) == 0) {
        ReportNotFound();
        return;
    }
    // ReaderFound takes the 0 or 1 verdict directly. Only a rejected model sets and shows the
    // unsupported message.
    const int accepted = CheckModelName(true);
    if (accepted == 0) {
        c_.LastMessage = kUnsupportedText;
    }
    c_.ReaderFound = accepted;
    if (accepted == 0) {
        c_.ShowLastMessage();
    }
}

int ReaderDetection::CheckModelName(bool logResult)
{
    const int answered = RwCommands(c_).QueryModelName(logResult);
    // A missing answer and a rejected name both give 0.
    return answered != 0 && IsAcceptedModel(c_.ModelName) ? 1 : 0;
}

void ReaderDetection::ReportNotFound()
{
    // Sets the not-found verdict and message and logs both lines forced; the caller decides
    // whether to show the message.
    c_.ReaderFound = 0;
    c_.LastMessage = kNotFoundText;
    c_.WriteLog(kNotFoundText, true);
    c_.WriteLog(kCheckConnectionText, true);
}

}  // namespace kx4
