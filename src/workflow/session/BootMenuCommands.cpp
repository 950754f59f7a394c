/*
 * Carries out the hidden maintenance menus' commands. Each command takes the exchange lock through
 * CommandScope, sends one request through BootProtocol, BootSetup or RwCommands, and logs the
 * result through the session's log routine. Inquiries go through RunInquiry, which fills the
 * shared reply_ buffer and passes it to a replylines decoder only after success; the other
 * commands go straight through Run. OpeningCommands runs fourteen of these as a batch under one
 * scope. Before each step it sets batchStepStarting_, so that step's own scope steps aside instead
 * of being refused by the lock the batch holds.
 */
#include "BootMenuCommands.h"

#include "AppSettings.h"
#include "BootReplyLines.h"
#include "BootSetup.h"
#include "RwCommands.h"

#include <QCoreApplication>

#include <array>
#include <optional>

namespace kx4 {
namespace {

// Fixed arguments of the items that send data.
constexpr std::uint8_t kMenuClockMode = 0;
// Area, address and size of the MemRead item's fixed request.
constexpr std::uint8_t kMenuReadArea = 1;
constexpr std::uint32_t kMenuReadAddress = 0xFFFA0000;
constexpr std::uint32_t kMenuReadSize = 256;
// Shared by the lock-bit status read and the lock-bit program items.
constexpr std::uint32_t kMenuLockBitAddress = 0xFFFEFFFF;

}  // namespace

// Holds the one exchange with the device for a command. A step that the batch starts
// shares the batch's; any other click while the batch runs is refused.
class BootMenuCommands::CommandScope {
public:
    // A batch step finds the flag set, clears it and takes no scope of its own, so it runs under
    // the batch's held lock. Without this, every step would find the lock busy and be refused.
    // Clearing the flag at once limits the pass to the single scope that step creates.
    explicit CommandScope(BootMenuCommands& owner)
    {
        if (owner.batchStepStarting_) {
            owner.batchStepStarting_ = false;
        } else {
            scope_.emplace(owner.exchange_);
        }
    }
    // Refused only when a scope was tried and the lock was already busy; a batch step, which has
    // no scope, is never refused.
    bool Refused() const { return scope_.has_value() && !scope_->Acquired(); }

private:
    std::optional<ExchangeLock::Scope> scope_;
};

BootMenuCommands::BootMenuCommands(BootProtocol& protocol, BootSetup& setup, RwCommands& rw, ReaderState& reader,
                                   ExchangeLock& exchange, const AppSettings& appSettings, AddLogFunction addLog)
    : protocol_(protocol),
      setup_(setup),
      rw_(rw),
      reader_(reader),
      exchange_(exchange),
      appSettings_(appSettings),
      addLog_(std::move(addLog))
{
}

void BootMenuCommands::CloseComPort()
{
    // Without a log routine the item does nothing at all.
    if (addLog_) {
        addLog_(QStringLiteral("Clse COM Port"), true);
    }
}

void BootMenuCommands::QueryRomVersion()
{
    const CommandScope scope(*this);
    // A zero result means the R/W did not answer: the reader state keeps its previous ROM version
    // and nothing is logged.
    if (scope.Refused() || rw_.QueryRomVersion(false) == 0) {
        return;
    }
    // Copied into the reader state so the settings menu shows the version just read.
    reader_.RomVersion = rw_.RomVersion;
    if (addLog_) {
        addLog_(QStringLiteral("ROM Verision : ") + FieldText(reader_.RomVersion), true);
    }
}

void BootMenuCommands::EnterBootMode()
{
    const CommandScope scope(*this);
    if (scope.Refused()) {
        return;
    }
    // Any nonzero result counts as entered.
    const bool entered = rw_.EnterBootMode() != 0;
    if (addLog_) {
        addLog_(QStringLiteral("SetProgMode : ") + (entered ? QStringLiteral(" : OK") : QStringLiteral(" : NG")), true);
    }
}

void BootMenuCommands::Report(bool ok, const QString& title, const QStringList& details)
{
    if (!addLog_) {
        return;
    }
    // A failure is forced, so it shows even with the debug display off; the OK line and its
    // details appear only with that display on.
    if (!ok) {
        addLog_(QStringLiteral("NG: ") + title, true);
        return;
    }
    addLog_(QStringLiteral("OK: ") + title, false);
    for (const QString& line : details) {
        addLog_(line, false);
    }
}

void BootMenuCommands::Run(const QString& title, const std::function<bool()>& command,
                           const std::function<QStringList()>& details)
{
    const CommandScope scope(*this);
    if (scope.Refused()) {
        return;
    }
    const bool ok = command();
    // details is called only when the command succeeded and a details function was given, so a
    // failed reply is never decoded. For example, ReadLockBitStatus's status is turned into lines
    // only after the protocol call returned true.
    Report(ok, title, ok && details ? details() : QStringList{});
}

void BootMenuCommands::RunInquiry(Inquiry inquiry, const QString& title, Decoder decoder)
{
    // Both lambdas capture by reference and are called only inside Run, while inquiry, decoder and
    // reply_ are still alive. The inquiry writes into the member reply_ and the decoder reads it,
    // so each inquiry overwrites the previous reply.
    Run(
        title, [&] { return (protocol_.*inquiry)(reply_); }, [&] { return decoder(reply_); });
}

void BootMenuCommands::SupportDevice()
{
    // Both lines end in a blank.
    RunInquiry(&BootProtocol::SupportDevice,
               QCoreApplication::translate("kx4::BootMenuCommands", "サポートデバイス問い合わせ "),
               replylines::SupportedDevices);
}

void BootMenuCommands::ClockInfo()
{
    RunInquiry(&BootProtocol::ClockInfo,
               QCoreApplication::translate("kx4::BootMenuCommands", "クロックモード問い合わせ "),
               replylines::ClockMode);
}

void BootMenuCommands::TeibaiInfo()
{
    RunInquiry(&BootProtocol::TeibaiInfo, QCoreApplication::translate("kx4::BootMenuCommands", "逓倍比問い合わせ"),
               replylines::MultiplicationRatios);
}

void BootMenuCommands::GetClockInfo()
{
    RunInquiry(&BootProtocol::GetClockInfo,
               QCoreApplication::translate("kx4::BootMenuCommands", "動作周波数問い合わせ"),
               replylines::OperatingFrequencies);
}

void BootMenuCommands::BootAreaInfo()
{
    RunInquiry(&BootProtocol::BootAreaInfo,
               QCoreApplication::translate("kx4::BootMenuCommands", "ユーザブート領域情報問い合わせ"),
               replylines::AreaList);
}

void BootMenuCommands::UserAreaInfo()
{
    RunInquiry(&BootProtocol::UserAreaInfo,
               QCoreApplication::translate("kx4::BootMenuCommands", "ユーザ領域情報問い合わせ ユーザ領域の個数"),
               replylines::AreaList);
}

void BootMenuCommands::UserAreaInfoAsEraseBlocks()
{
    // The same command 0x25 as the user area inquiry, under its own title.
    RunInquiry(&BootProtocol::UserAreaInfo,
               QCoreApplication::translate("kx4::BootMenuCommands", "消去ブロック情報問い合わせ"),
               replylines::AreaList);
}

void BootMenuCommands::WriteSizeInfo()
{
    RunInquiry(&BootProtocol::WriteSizeInfo,
               QCoreApplication::translate("kx4::BootMenuCommands", "// 書き込みサイズ問い合わせ"),
               replylines::ProgrammingSize);
}

void BootMenuCommands::DataAreaChk()
{
    RunInquiry(&BootProtocol::DataAreaChk,
               QCoreApplication::translate("kx4::BootMenuCommands", "データ領域有無問い合わせ"),
               replylines::DataAreaAvailability);
}

void BootMenuCommands::DataAreaInfo()
{
    RunInquiry(&BootProtocol::DataAreaInfo,
               QCoreApplication::translate("kx4::BootMenuCommands", "データ領域情報問い合わせ"), replylines::DataAreas);
}

void BootMenuCommands::BootProgInfo()
{
    RunInquiry(&BootProtocol::BootProgInfo,
               QCoreApplication::translate("kx4::BootMenuCommands", "ブートプログラムステータス問い合わせ"),
               replylines::BootProgramStatus);
}

void BootMenuCommands::UserBootSumCheck()
{
    RunInquiry(&BootProtocol::UserBootSumCheck,
               QCoreApplication::translate("kx4::BootMenuCommands", "ユーザブート領域サムチェック"), replylines::Sum);
}

void BootMenuCommands::UserAreaSumCheck()
{
    RunInquiry(&BootProtocol::UserAreaSumCheck,
               QCoreApplication::translate("kx4::BootMenuCommands", "ユーザ領域サムチェック"), replylines::Sum);
}

void BootMenuCommands::DataSumCheck()
{
    RunInquiry(&BootProtocol::DataSumCheck,
               QCoreApplication::translate("kx4::BootMenuCommands", "データ領域チェックサム"), replylines::Sum);
}

// The device code is the RX231's whatever MCU is configured.
void BootMenuCommands::DeviceSelect()
{
    const std::string_view deviceCode = McuProfileFor(kCpuRX231).deviceCode;
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "デバイス選択"),
        [&] { return protocol_.DeviceSelect(deviceCode); });
}

void BootMenuCommands::SelectClockMode()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "クロックモード選択"),
        [&] { return protocol_.SelectClockMode(kMenuClockMode); });
}

void BootMenuCommands::SelUserBootArea()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "ユーザブート領域書き込み選択"),
        [&] { return protocol_.SelUserBootArea(); });
}

void BootMenuCommands::SelUserArea()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "ユーザ領域書き込み選択"),
        [&] { return protocol_.SelUserArea(); });
}

// Address 0xFFFFFFFF: only the end-of-programming packet goes out.
void BootMenuCommands::EndProgramming()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "256バイト書き込み"),
        [&] { return protocol_.Write256Bytes(kEndAddress, {}); });
}

void BootMenuCommands::SelErase()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "消去選択"), [&] { return protocol_.SelErase(); });
}

// Block 0xFF: the end-of-erasure packet.
void BootMenuCommands::EndErasure()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "ブロック消去"),
        [&] { return protocol_.BlockErase(kEndBlock); });
}

void BootMenuCommands::UserBootBlankCheck()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "ユーザブート領域ブランクチェック"),
        [&] { return protocol_.UserBootBlankCheck(); });
}

void BootMenuCommands::UserAreaBlankCheck()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "ユーザ領域ブランクチェック"),
        [&] { return protocol_.UserAreaBlankCheck(); });
}

void BootMenuCommands::ProgLockBit()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "ロックビットプログラム"),
        [&] { return protocol_.ProgLockBit(kMenuLockBitAddress); });
}

void BootMenuCommands::EnLockBit()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "ロックビット有効"),
        [&] { return protocol_.EnLockBit(); });
}

void BootMenuCommands::DisaLockBit()
{
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "ロックビット無効"),
        [&] { return protocol_.DisaLockBit(); });
}

// The data are not shown.
void BootMenuCommands::MemRead()
{
    // Sent as 0xFF while fCpuProg is set, which it always is.
    const bool alternative = appSettings_.run.fCpuProg != 0;
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "メモリリード"),
        [&] { return protocol_.MemRead(kMenuReadArea, kMenuReadAddress, kMenuReadSize, alternative); });
}

void BootMenuCommands::SelectBitRate()
{
    // From the window's own settings, for every MCU type (no forced RX231 ratios here).
    const McuSettings& mcu = appSettings_.mcu;
    // RateCode and FrequencyCode turn the configured speed and frequency into the codes
    // SelectBitRate takes; the two multiplication ratios are passed as configured.
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "新ビットレート選択"), [&] {
        return setup_.SelectBitRate(BootSetup::RateCode(mcu.BPSspeed), BootSetup::FrequencyCode(mcu.freq), mcu.teibai1,
                                    mcu.teibai2);
    });
}

void BootMenuCommands::EraseStatusSet()
{
    std::uint8_t status = 0;  // not shown
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "書き込み消去ステータス遷移"),
        [&] { return protocol_.EraseStatusSet(status); });
}

void BootMenuCommands::IdCodeCheck()
{
    std::array<std::uint8_t, kIdCodeBytes> code{};
    code.fill(0xFF);
    Run(QCoreApplication::translate("kx4::BootMenuCommands", "ID コードチェック"),
        [&] { return protocol_.IdCodeCheck(code); });
}

void BootMenuCommands::ReadLockBitStatus()
{
    // Filled by the protocol call and read by the details lambda only after that call succeeded;
    // it starts at 0 so it holds a defined value either way.
    std::uint8_t status = 0;
    Run(
        QCoreApplication::translate("kx4::BootMenuCommands", "リードロックビットステータス"),
        [&] { return protocol_.ReadLockBitStatus(kMenuLockBitAddress, status); },
        [&] { return replylines::LockBitStatus(status); });
}

void BootMenuCommands::OpeningCommands()
{
    // The boot program must already be matched.
    static constexpr std::array<Command, 14> kBatch{
        &BootMenuCommands::SupportDevice, &BootMenuCommands::DeviceSelect,
        &BootMenuCommands::ClockInfo,     &BootMenuCommands::SelectClockMode,
        &BootMenuCommands::TeibaiInfo,    &BootMenuCommands::GetClockInfo,
        &BootMenuCommands::SelectBitRate, &BootMenuCommands::BootAreaInfo,
        &BootMenuCommands::UserAreaInfo,  &BootMenuCommands::DataAreaChk,
        &BootMenuCommands::DataAreaInfo,  &BootMenuCommands::UserAreaInfoAsEraseBlocks,
        &BootMenuCommands::WriteSizeInfo, &BootMenuCommands::EraseStatusSet,
    };
    // One scope covers the whole batch. A click while another exchange runs refuses the batch
    // before any step is sent. The lock then stays held across all fourteen steps, so no other
    // command can start between them while waits pump events.
    const CommandScope scope(*this);
    if (scope.Refused()) {
        return;
    }
    // The flag is set again before every step because each step's scope clears it. Every step runs
    // whether or not the one before succeeded, since the commands return nothing.
    for (const Command step : kBatch) {
        batchStepStarting_ = true;
        (this->*step)();
    }
    // Leaves the flag clear once the batch ends, so no later command can run without taking a
    // scope.
    batchStepStarting_ = false;
}

}  // namespace kx4
