/*
 * Turns each maintenance-menu click into one boot-protocol, setup or R/W command and writes the
 * result to the log. Every handler builds a HandlerScope first. That scope either holds the shared
 * exchange lock or makes the handler return without logging anything. Run and RunInquiry bundle
 * the scope, the command and Report. Inquiries fill the shared reply_ buffer, which a replylines
 * decoder turns into detail lines only on success. The batch handler takes the lock once and
 * raises batchStepStarting_ before each step, so the step's own scope skips the lock and the
 * batch's hold does not refuse it.
 */
#include "BootMenuCommands.h"

#include "AppSettings.h"
#include "BootReplyLines.h"
#include "BootSetup.h"
#include "RwCommands.h"

#include <array>
#include <optional>

namespace kx4 {
namespace {

// Fixed arguments of the items that send data.
constexpr std::uint8_t kMenuClockMode = 0;
// Area 1, address 0xFFFA0000 and 256 bytes are the memory-read item's fixed arguments. The
// lock-bit address is shared by the program-lock-bit and read-lock-bit-status items.
constexpr std::uint8_t kMenuReadArea = 1;
constexpr std::uint32_t kMenuReadAddress = 0xFFFA0000;
constexpr std::uint32_t kMenuReadSize = 256;
constexpr std::uint32_t kMenuLockBitAddress = 0xFFFEFFFF;

}  // namespace

// Holds the one exchange with the device for a handler. A step that the batch starts
// shares the batch's; any other click while the batch runs is refused.
class BootMenuCommands::HandlerScope {
public:
    // A batch step consumes the flag and builds no Scope, which leaves scope_ empty. Any other
    // click constructs a Scope on the shared lock, and its Acquired() decides whether the click is
    // refused.
    explicit HandlerScope(BootMenuCommands& owner)
    {
        if (owner.batchStepStarting_) {
            // Each batch step builds exactly one HandlerScope, inside Run. Clearing the flag here
            // therefore exempts that one scope and no later one.
            owner.batchStepStarting_ = false;
        } else {
            scope_.emplace(owner.exchange_);
        }
    }
    // An empty scope (a batch step) is never refused. A built scope is refused only when it did
    // not acquire the lock.
    bool Refused() const { return scope_.has_value() && !scope_->Acquired(); }

private:
    std::optional<ExchangeLock::Scope> scope_;
};

// Only references are stored, so every object passed in must outlive this one.
BootMenuCommands::BootMenuCommands(BootProtocol& protocol, BootSetup& setup, RwCommands& rw, ReaderState& reader,
                                   ExchangeLock& exchange, const AppSettings& windowSettings, AddLogFunction addLog)
    : protocol_(protocol),
      setup_(setup),
      rw_(rw),
      reader_(reader),
      exchange_(exchange),
      windowSettings_(windowSettings),
      addLog_(std::move(addLog))
{
}

void BootMenuCommands::Clsoe1Click()
{
    // Every log call is guarded because addLog_ may be an empty std::function.
    if (addLog_) {
        addLog_(QStringLiteral("Clse COM Port"), true);
    }
}

void BootMenuCommands::Rom1Click()
{
    const HandlerScope scope(*this);
    // A refused click or a zero answer from the query returns before anything is stored or logged.
    if (scope.Refused() || rw_.QueryRomVersion(false) == 0) {
        return;
    }
    // reader_ is updated only after a non-zero answer, so a failed query keeps the previous
    // version there.
    reader_.RomVersion = rw_.RomVersion;
    if (addLog_) {
        addLog_(QStringLiteral("ROM Verision : ") + FieldText(reader_.RomVersion), true);
    }
}

void BootMenuCommands::Boot1Click()
{
    const HandlerScope scope(*this);
    if (scope.Refused()) {
        return;
    }
    // Any non-zero return from EnterBootMode counts as entered.
    const bool entered = rw_.EnterBootMode() != 0;
    if (addLog_) {
        // The result word is appended after the prefix, and the line is forced whether the entry
        // succeeded or not.
        addLog_(QStringLiteral("SetProgMode : ") + (entered ? QStringLiteral(" : OK") : QStringLiteral(" : NG")), true);
    }
}

void BootMenuCommands::Report(bool ok, const QString& title, const QStringList& details)
{
    if (!addLog_) {
        return;
    }
    if (!ok) {
        addLog_(QStringLiteral("NG: ") + title, true);
        return;
    }
    addLog_(QStringLiteral("OK: ") + title, false);
    // Details follow the OK line in their given order. An empty list writes the OK line alone.
    for (const QString& line : details) {
        addLog_(line, false);
    }
}

void BootMenuCommands::Run(const QString& title, const std::function<bool()>& command,
                           const std::function<QStringList()>& details)
{
    const HandlerScope scope(*this);
    if (scope.Refused()) {
        return;
    }
    // The command runs only once this handler holds the lock or borrows the batch's.
    const bool ok = command();
    // details() is called only when the command succeeded and a decoder was supplied. Otherwise an
    // empty list goes to Report, so reply_ is decoded only after the inquiry reported success.
    Report(ok, title, ok && details ? details() : QStringList{});
}

void BootMenuCommands::RunInquiry(Inquiry inquiry, const QString& title, Decoder decoder)
{
    // Both lambdas capture by reference and run inside Run before this call returns, so inquiry,
    // decoder and reply_ stay valid. The inquiry writes reply_ and the decoder reads that same
    // buffer.
    Run(
        title, [&] { return (protocol_.*inquiry)(reply_); }, [&] { return decoder(reply_); });
}

void BootMenuCommands::MnSupportDeviceClick()
{
    // Both lines end in a blank.
    RunInquiry(&BootProtocol::SupportDevice, QStringLiteral("サポートデバイス問い合わせ "),
               replylines::SupportedDevices);
}

void BootMenuCommands::MnClockInfoClick()
{
    RunInquiry(&BootProtocol::ClockInfo, QStringLiteral("クロックモード問い合わせ "), replylines::ClockMode);
}

void BootMenuCommands::MnTeibaiInfoClick()
{
    RunInquiry(&BootProtocol::TeibaiInfo, QStringLiteral("逓倍比問い合わせ"), replylines::MultiplicationRatios);
}

void BootMenuCommands::MnGetClockInfoClick()
{
    RunInquiry(&BootProtocol::GetClockInfo, QStringLiteral("動作周波数問い合わせ"), replylines::OperatingFrequencies);
}

void BootMenuCommands::MnBootAreaInfoClick()
{
    RunInquiry(&BootProtocol::BootAreaInfo, QStringLiteral("ユーザブート領域情報問い合わせ"), replylines::AreaList);
}

void BootMenuCommands::MnUserAreaInfoClick()
{
    RunInquiry(&BootProtocol::UserAreaInfo, QStringLiteral("ユーザ領域情報問い合わせ ユーザ領域の個数"),
               replylines::AreaList);
}

void BootMenuCommands::MnEraseBlockInfoClick()
{
    // The same command 0x25 as the user area inquiry, under its own title.
    RunInquiry(&BootProtocol::UserAreaInfo, QStringLiteral("消去ブロック情報問い合わせ"), replylines::AreaList);
}

void BootMenuCommands::MnWriteSizeinfoClick()
{
    RunInquiry(&BootProtocol::WriteSizeInfo, QStringLiteral("// 書き込みサイズ問い合わせ"),
               replylines::ProgrammingSize);
}

void BootMenuCommands::MnDataAreaChkClick()
{
    RunInquiry(&BootProtocol::DataAreaChk, QStringLiteral("データ領域有無問い合わせ"),
               replylines::DataAreaAvailability);
}

void BootMenuCommands::MnDataAreaInfoClick()
{
    RunInquiry(&BootProtocol::DataAreaInfo, QStringLiteral("データ領域情報問い合わせ"), replylines::DataAreas);
}

void BootMenuCommands::MnBootProgInfoClick()
{
    RunInquiry(&BootProtocol::BootProgInfo, QStringLiteral("ブートプログラムステータス問い合わせ"),
               replylines::BootProgramStatus);
}

void BootMenuCommands::MnUserBootSumCheckClick()
{
    RunInquiry(&BootProtocol::UserBootSumCheck, QStringLiteral("ユーザブート領域サムチェック"), replylines::Sum);
}

void BootMenuCommands::MnUserAreaSumCheckClick()
{
    RunInquiry(&BootProtocol::UserAreaSumCheck, QStringLiteral("ユーザ領域サムチェック"), replylines::Sum);
}

void BootMenuCommands::MnDataSumCheckClick()
{
    RunInquiry(&BootProtocol::DataSumCheck, QStringLiteral("データ領域チェックサム"), replylines::Sum);
}

// The device code is the RX231's whatever MCU is configured.
void BootMenuCommands::MnDeviceSelectClick()
{
    const std::string_view deviceCode = McuProfileFor(kCpuRX231).deviceCode;
    // deviceCode is captured by reference and read only while Run executes, within this frame.
    Run(QStringLiteral("デバイス選択"), [&] { return protocol_.DeviceSelect(deviceCode); });
}

void BootMenuCommands::MnSelectClockModeClick()
{
    Run(QStringLiteral("クロックモード選択"), [&] { return protocol_.SelectClockMode(kMenuClockMode); });
}

void BootMenuCommands::MnSelUserBootAreaClick()
{
    Run(QStringLiteral("ユーザブート領域書き込み選択"), [&] { return protocol_.SelUserBootArea(); });
}

void BootMenuCommands::MnSelUSerAreaClick()
{
    Run(QStringLiteral("ユーザ領域書き込み選択"), [&] { return protocol_.SelUserArea(); });
}

// Address 0xFFFFFFFF: only the end-of-programming packet goes out.
void BootMenuCommands::MnWrite256BytesClick()
{
    Run(QStringLiteral("256バイト書き込み"), [&] { return protocol_.Write256Bytes(kEndAddress, {}); });
}

void BootMenuCommands::MnSelEraseClick()
{
    Run(QStringLiteral("消去選択"), [&] { return protocol_.SelErase(); });
}

// Block 0xFF: the end-of-erasure packet.
void BootMenuCommands::MnBlockEraseClick()
{
    Run(QStringLiteral("ブロック消去"), [&] { return protocol_.BlockErase(kEndBlock); });
}

void BootMenuCommands::MnUserBootBlankCheckClick()
{
    Run(QStringLiteral("ユーザブート領域ブランクチェック"), [&] { return protocol_.UserBootBlankCheck(); });
}

void BootMenuCommands::MnUserAreaBlankCheckClick()
{
    Run(QStringLiteral("ユーザ領域ブランクチェック"), [&] { return protocol_.UserAreaBlankCheck(); });
}

void BootMenuCommands::MnProgLockBitClick()
{
    Run(QStringLiteral("ロックビットプログラム"), [&] { return protocol_.ProgLockBit(kMenuLockBitAddress); });
}

void BootMenuCommands::MnEnLockBitClick()
{
    Run(QStringLiteral("ロックビット有効"), [&] { return protocol_.EnLockBit(); });
}

void BootMenuCommands::MnDisaLockBitClick()
{
    Run(QStringLiteral("ロックビット無効"), [&] { return protocol_.DisaLockBit(); });
}

// The data are not shown.
void BootMenuCommands::MnMemReadClick()
{
    // Sent as 0xFF while fCpuProg is set, which it always is.
    const bool alternative = windowSettings_.window.fCpuProg != 0;
    Run(QStringLiteral("メモリリード"),
        [&] { return protocol_.MemRead(kMenuReadArea, kMenuReadAddress, kMenuReadSize, alternative); });
}

void BootMenuCommands::MnSelectBitRateClick()
{
    // From the window's own settings, for every MCU type (no forced RX231 ratios here).
    const McuSettings& mcu = windowSettings_.mcu;
    Run(QStringLiteral("新ビットレート選択"), [&] {
        // The window's bit rate and frequency are converted to codes by BootSetup's static
        // helpers. The two teibai values are passed through unchanged.
        return setup_.SelectBitRate(BootSetup::RateCode(mcu.BPSspeed), BootSetup::FrequencyCode(mcu.freq), mcu.teibai1,
                                    mcu.teibai2);
    });
}

void BootMenuCommands::MnEraseStatusSetClick()
{
    std::uint8_t status = 0;  // not shown
    Run(QStringLiteral("書き込み消去ステータス遷移"), [&] { return protocol_.EraseStatusSet(status); });
}

void BootMenuCommands::MnRX210_IDCheckClick()
{
    // The array is value-initialised to zero and then filled, so all kIdCodeBytes bytes sent are
    // 0xFF.
    std::array<std::uint8_t, kIdCodeBytes> code{};
    code.fill(0xFF);
    Run(QStringLiteral("ID コードチェック"), [&] { return protocol_.IdCodeCheck(code); });
}

void BootMenuCommands::MnReadLockBitStatusClick()
{
    // ReadLockBitStatus fills status. The decoder reads it only after success, so a failed read
    // logs no status lines.
    std::uint8_t status = 0;
    Run(
        QStringLiteral("リードロックビットステータス"),
        [&] { return protocol_.ReadLockBitStatus(kMenuLockBitAddress, status); },
        [&] { return replylines::LockBitStatus(status); });
}

void BootMenuCommands::MnCmdCheckClick()
{
    // MnBitRate, which does nothing, leads the batch; the boot program must already
    // be matched.
    static constexpr std::array<Click, 14> kBatch{
        &BootMenuCommands::MnSupportDeviceClick, &BootMenuCommands::MnDeviceSelectClick,
        &BootMenuCommands::MnClockInfoClick,     &BootMenuCommands::MnSelectClockModeClick,
        &BootMenuCommands::MnTeibaiInfoClick,    &BootMenuCommands::MnGetClockInfoClick,
        &BootMenuCommands::MnSelectBitRateClick, &BootMenuCommands::MnBootAreaInfoClick,
        &BootMenuCommands::MnUserAreaInfoClick,  &BootMenuCommands::MnDataAreaChkClick,
        &BootMenuCommands::MnDataAreaInfoClick,  &BootMenuCommands::MnEraseBlockInfoClick,
        &BootMenuCommands::MnWriteSizeinfoClick, &BootMenuCommands::MnEraseStatusSetClick,
    };
    // One scope covers the whole batch: if another exchange holds the lock, none of the steps
    // runs.
    const HandlerScope scope(*this);
    if (scope.Refused()) {
        return;
    }
    MnBitRateClick();
    for (const Click step : kBatch) {
        // The flag is set before every step because that step's scope clears it.
        batchStepStarting_ = true;
        (this->*step)();
    }
    // Each step's scope has already cleared the flag. It is left false so the next click takes its
    // own scope.
    batchStepStarting_ = false;
}

}  // namespace kx4
