#pragma once

#include "BootProtocol.h"
#include "ExchangeLock.h"
#include "ReaderState.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kx4 {

class BootSetup;
class RwCommands;
struct AppSettings;

// The session's log routine (SessionLog::AddLog): a line that is not forced appears only with the
// debug display on.
using AddLogFunction = std::function<void(const QString& text, bool force)>;

// The commands of the hidden maintenance menus, each named after what it sends. The
// boot-mode commands send one command with fixed arguments and write "OK: ..." plus
// decoded details (not forced) or "NG: ..." (forced); the R/W commands read the ROM
// version or switch the R/W to boot mode. A command started while another exchange
// runs is refused and writes nothing. Which menu item runs which command is the
// window's table.
class BootMenuCommands {
public:
    // `appSettings` are the session's (new bit rate, fCpuProg); `reader`
    // keeps the ROM version the settings menu reads.
    BootMenuCommands(BootProtocol& protocol, BootSetup& setup, RwCommands& rw, ReaderState& reader,
                     ExchangeLock& exchange, const AppSettings& appSettings, AddLogFunction addLog);

    // --- through the R/W's firmware -------------------------------------------
    // "Clse COM Port": there is no COM port; the link itself stays as it is.
    void CloseComPort();
    // The ROM version; nothing is written when the R/W does not answer.
    void QueryRomVersion();
    // The program-mode entry, "SetProgMode :  : OK" or "... : NG".
    void EnterBootMode();

    // --- boot-mode commands -------------------------------------------------
    // Inquiries (0x20 .. 0x2B, 0x4F), with their replies decoded.
    void SupportDevice();
    void ClockInfo();
    void TeibaiInfo();
    void GetClockInfo();
    void BootAreaInfo();
    void UserAreaInfo();
    // The user area inquiry (0x25) again, shown as the erase blocks.
    void UserAreaInfoAsEraseBlocks();
    void WriteSizeInfo();
    void DataAreaChk();
    void DataAreaInfo();
    void BootProgInfo();
    // Selections: the RX231's device code whatever MCU is configured, clock mode 0,
    // and the new bit rate from the window's settings for every MCU.
    void DeviceSelect();
    void SelectClockMode();
    void SelectBitRate();
    void EraseStatusSet();
    // Sixteen 0xFF bytes as the ID code.
    void IdCodeCheck();
    void SelUserBootArea();
    void SelUserArea();
    // The 256-byte programming at 0xFFFFFFFF: the end-of-programming packet alone.
    void EndProgramming();
    void SelErase();
    // The block erasure of block 0xFF: the end-of-erasure packet.
    void EndErasure();
    // 256 bytes at 0xFFFA0000 of area 1; the data are not shown.
    void MemRead();
    void UserBootSumCheck();
    void UserAreaSumCheck();
    void DataSumCheck();
    void UserBootBlankCheck();
    void UserAreaBlankCheck();
    // Lock bits at 0xFFFEFFFF.
    void ReadLockBitStatus();
    void ProgLockBit();
    void EnLockBit();
    void DisaLockBit();
    // The inquiries and selections of the opening as one batch (the bit-rate
    // matching, which must come first, is not among them); every command runs
    // whatever the previous one gave.
    void OpeningCommands();

private:
    class CommandScope;
    using Command = void (BootMenuCommands::*)();
    using Inquiry = bool (BootProtocol::*)(BootBuffer&);
    using Decoder = QStringList (*)(const BootBuffer&);

    // OK line and details (not forced) or the NG line (forced).
    void Report(bool ok, const QString& title, const QStringList& details = {});
    // Runs one command under the exchange scope; `details` is asked for
    // only after success.
    void Run(const QString& title, const std::function<bool()>& command,
             const std::function<QStringList()>& details = {});
    void RunInquiry(Inquiry inquiry, const QString& title, Decoder decoder);

    BootProtocol& protocol_;
    BootSetup& setup_;
    RwCommands& rw_;
    ReaderState& reader_;
    ExchangeLock& exchange_;
    const AppSettings& appSettings_;
    AddLogFunction addLog_;
    BootBuffer reply_;
    // Set by the batch just before it starts a step; the step's scope takes it.
    bool batchStepStarting_ = false;
};

}  // namespace kx4
