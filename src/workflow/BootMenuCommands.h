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

// The main window's log routine: a line that is not forced appears only with the
// debug display on.
using AddLogFunction = std::function<void(const QString& text, bool force)>;

// The handlers of the hidden maintenance menus. The command menu's boot-mode items
// send one command with fixed arguments and write "OK: ..." plus decoded details
// (not forced) or "NG: ..." (forced); the settings menu reads the ROM version or
// switches the R/W to boot mode. A handler started while another exchange runs is
// refused and writes nothing.
class BootMenuCommands {
public:
    // `windowSettings` are the main window's own (new bit rate, fCpuProg); `reader`
    // keeps the ROM version the settings menu reads.
    BootMenuCommands(BootProtocol& protocol, BootSetup& setup, RwCommands& rw, ReaderState& reader,
                     ExchangeLock& exchange, const AppSettings& windowSettings, AddLogFunction addLog);

    // --- the settings menu (MnConfig) ---------------------------------------
    // "Clse COM Port": the link itself stays as it is.
    void Clsoe1Click();
    // The ROM version; nothing is written when the R/W does not answer.
    void Rom1Click();
    // The program-mode entry, "SetProgMode :  : OK" or "... : NG".
    void Boot1Click();

    // --- the command menu (MnCmd) -------------------------------------------

    void MnBitRateClick() {}  // bit-rate matching belongs to an update; the item does nothing
    void MnSupportDeviceClick();
    void MnDeviceSelectClick();
    void MnClockInfoClick();
    void MnSelectClockModeClick();
    void MnTeibaiInfoClick();
    void MnGetClockInfoClick();
    void MnBootAreaInfoClick();
    void MnUserAreaInfoClick();
    void MnEraseBlockInfoClick();
    void MnWriteSizeinfoClick();
    void MnDataAreaChkClick();
    void MnDataAreaInfoClick();
    void MnSelectBitRateClick();
    void MnEraseStatusSetClick();
    void MnBootProgInfoClick();
    void MnRX210_IDCheckClick();
    void MnIDCheckClick() { MnRX210_IDCheckClick(); }
    void MnSelUserBootAreaClick();
    void MnSelUSerAreaClick();
    void MnWrite256BytesClick();
    void MnSelEraseClick();
    void MnBlockEraseClick();
    void MnMemReadClick();
    void MnUserBootSumCheckClick();
    void MnUserAreaSumCheckClick();
    void MnDataSumCheckClick();
    void MnUserBootBlankCheckClick();
    void MnUserAreaBlankCheckClick();
    void MnReadLockBitStatusClick();
    void MnProgLockBitClick();
    void MnEnLockBitClick();
    void MnDisaLockBitClick();
    // Items without an operation.
    void MnReadStsClick() {}
    void MnVer1Click() {}
    void MnEraseClick() {}
    void MnClrStsClick() {}
    void MnSetProgModeClick() {}
    void MnSetReStartClick() {}
    void MnCRC1Click() {}
    // The inquiries and selections of the opening as one batch; every item runs
    // whatever the previous one gave.
    void MnCmdCheckClick();

private:
    class HandlerScope;
    using Click = void (BootMenuCommands::*)();
    using Inquiry = bool (BootProtocol::*)(BootBuffer&);
    using Decoder = QStringList (*)(const BootBuffer&);

    // OK line and details (not forced) or the NG line (forced).
    void Report(bool ok, const QString& title, const QStringList& details = {});
    // Runs one handler's command under the exchange scope; `details` is asked for
    // only after success.
    void Run(const QString& title, const std::function<bool()>& command,
             const std::function<QStringList()>& details = {});
    void RunInquiry(Inquiry inquiry, const QString& title, Decoder decoder);

    BootProtocol& protocol_;
    BootSetup& setup_;
    RwCommands& rw_;
    ReaderState& reader_;
    ExchangeLock& exchange_;
    const AppSettings& windowSettings_;
    AddLogFunction addLog_;
    BootBuffer reply_;
    // Set by the batch just before it starts a step; the step's scope takes it.
    bool batchStepStarting_ = false;
};

}  // namespace kx4
