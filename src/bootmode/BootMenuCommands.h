#pragma once

#include "BootProtocol.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kx4 {

class BootSetup;
struct AppSettings;

// The main window's log routine: a line that is not forced appears only with the
// debug display on.
using AddLogFunction = std::function<void(const QString& text, bool force)>;

// The manual boot-mode commands of the hidden command menu. Each handler sends one
// command with fixed arguments and writes "OK: ..." plus decoded details (not
// forced) or "NG: ..." (forced). A handler started while another exchange holds
// the controller is refused and writes nothing.
class BootMenuCommands {
public:
    // `windowSettings` are the main window's own (new bit rate, fCpuProg).
    BootMenuCommands(BootProtocol& protocol, BootSetup& setup, const AppSettings& windowSettings,
                     AddLogFunction addLog);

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
    const AppSettings& windowSettings_;
    AddLogFunction addLog_;
    BootBuffer reply_;
    // Set by the batch just before it starts a step; the step's scope takes it.
    bool batchStepStarting_ = false;
};

}  // namespace kx4
