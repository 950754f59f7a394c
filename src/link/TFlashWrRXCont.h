#pragma once

#include "FirmwareImage.h"
#include "LogPane.h"
#include "OperatorPrompts.h"
#include "RxRing.h"
#include "Settings.h"
#include "TickSource.h"
#include "Timing.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QTcpSocket;

namespace kx4 {

// Switches the device server's serial speed (implemented over UDP by the network
// setup layer); the controller only forwards to it.
class SerialSpeedControl {
public:
    virtual ~SerialSpeedControl() = default;
    // Drops the TCP link and switches the device server to the speed of the index;
    // the link stays closed until the caller's next OpenLink.
    virtual void SetLinkSpeed(int speedIndex) = 0;
};

// Platform services handed to the controller; null members get the defaults.
struct ControllerServices {
    OperatorPrompts* prompts = nullptr;
    TickSource* ticks = nullptr;
    ProtocolKeys keys{};
    NetworkSettings network{};
};

// The one owner of the link to the device server and of the reader's state. The
// R/W commands, the boot-mode operations, the speed switch and the loaders are
// classes of their own layers that use these services.
class TFlashWrRXCont : public QObject {
    Q_OBJECT

public:
    TFlashWrRXCont(QObject* owner, LogPane* logMemo, const McuSettings& settings, ControllerServices services = {});
    ~TFlashWrRXCont() override;
    TFlashWrRXCont(const TFlashWrRXCont&) = delete;
    TFlashWrRXCont& operator=(const TFlashWrRXCont&) = delete;

    // --- settings -----------------------------------------------------------
    // Copies the MCU group again and re-selects the target device.
    void ApplySettings(const McuSettings& settings);
    const McuSettings& Settings() const { return settings_; }
    McuSettings& MutableSettings() { return settings_; }
    const ProtocolKeys& Keys() const { return keys_; }
    void SetKeys(const ProtocolKeys& keys) { keys_ = keys; }
    const NetworkSettings& Network() const { return network_; }

    // --- log ----------------------------------------------------------------
    void WriteLog(const QString& text, bool force);
    LogPane* LogMemo() const { return logMemo_; }
    int fDispDebugInfo = 0;
    int fDispTxInfo = 1;
    int fDispRecInfo = 1;

    // --- operator -----------------------------------------------------------
    OperatorPrompts& Prompts() { return *prompts_; }
    void ShowLastMessage();

    // --- time and waits -----------------------------------------------------
    // The one stopwatch: mode 0 starts it, mode 1 tells whether the timeout has
    // elapsed (modulo 2^32), any other mode returns 0.
    int ElapsedTimer(int mode, std::uint32_t timeoutMs);
    int ElapsedTimer(int mode, Millis timeout) { return ElapsedTimer(mode, static_cast<std::uint32_t>(timeout.count())); }
    TickSource& Ticks() { return *ticks_; }
    // One pass of the event queue.
    void PumpEvents();
    // One wait pass: pump events, then sleep up to the poll interval; the sleep
    // ends early when received bytes are stored or the link state changes.
    void PumpAndWait();
    // The reply loop of every request: wait passes until `count` unread bytes are
    // in the ring, or until the stopwatch (started by the caller) reaches the
    // timeout. Does not restart the stopwatch, so a reply read in phases shares
    // one time budget.
    bool WaitRxBytes(int count, Millis timeout);
    // A fixed pause that does not process events.
    static void Pause(Millis duration);
    // Sum of every fixed pause taken in this process (benchmarks weigh the wall
    // time of a job against the pauses the protocols mandate).
    static Millis PausedTotal();

    // --- link ---------------------------------------------------------------
    tagTCPIPPara LinkTarget;
    bool IsLinkOpen() const;
    int OpenLink();
    int WaitLinkState(int wanted);
    // Deactivates the socket (the first half of a reconnect or a speed switch).
    void DropLink();
    void ClosePort() {}
    int SendBytes(const QByteArray& bytes);
    // As SendBytes; the transmit dump shows bytes [maskFrom, maskFrom+maskLength) as "**".
    int SendBytes(const QByteArray& bytes, int maskFrom, int maskLength);
    int RxAvailable() const { return ring_.Available(); }
    std::uint8_t ReadRxByte() { return ring_.ReadByte(); }
    std::uint8_t PeekRxByte(int offset) const { return ring_.Peek(offset); }
    void FlushRx() { ring_.Flush(); }
    RxRing& Ring() { return ring_; }

    void SetSpeedControl(SerialSpeedControl* control) { speedControl_ = control; }
    void SetLinkSpeed(int speedIndex);

    // --- reader state (left by detection, read by the update) ----------------
    int LastResult = 0;
    QByteArray RomVersion;  // 9 characters as received
    QByteArray ModelName;   // 9 characters as received
    int ReaderFound = 0;
    QString LastMessage;
    int SpeedIndex = 0;
    int RewriteMode = 0;
    // The version or model as text, up to the first NUL.
    static QString FieldText(const QByteArray& field);

    // --- image --------------------------------------------------------------
    FirmwareImage& Image() { return image_; }
    const FirmwareImage& Image() const { return image_; }
    void SelectTargetDevice(int cpuType, int romSizeIndex) { image_.SelectTargetDevice(cpuType, romSizeIndex); }
    void ClearImage() { image_.ClearImage(); }

    // --- one exchange at a time --------------------------------------------
    // Operator commands take an ExchangeScope; while one is held, another is refused.
    bool ExchangeRunning() const { return exchangeRunning_; }
    class ExchangeScope {
    public:
        explicit ExchangeScope(TFlashWrRXCont& owner);
        ~ExchangeScope();
        ExchangeScope(const ExchangeScope&) = delete;
        ExchangeScope& operator=(const ExchangeScope&) = delete;
        bool Acquired() const { return acquired_; }

    private:
        TFlashWrRXCont& owner_;
        bool acquired_;
    };

    // --- cancellation -------------------------------------------------------
    // The operator stopped the program (Ctrl-C on the command line): the link is
    // dropped and every wait ends at its next check, so the running operation
    // fails through its normal path and its closing steps still run.
    void Cancel();
    bool Cancelled() const { return cancelled_; }

    // --- socket events ------------------------------------------------------
    void ClientSocket1Connect();
    void ClientSocket1Disconnect();
    void ClientSocket1Read();
    void ClientSocket1Error(QAbstractSocket::SocketError error);

signals:
    // Received bytes were stored or the link changed state: ends a wait pass early.
    void WakeWaiters();

private:
    void ReadRemaining();

    QTcpSocket* socket_;
    LogPane* logMemo_;
    McuSettings settings_;
    ProtocolKeys keys_;
    NetworkSettings network_;
    std::unique_ptr<OperatorPrompts> ownPrompts_;
    OperatorPrompts* prompts_;
    std::unique_ptr<TickSource> ownTicks_;
    TickSource* ticks_;
    SerialSpeedControl* speedControl_ = nullptr;
    RxRing ring_;
    FirmwareImage image_;
    std::uint32_t stopwatchStart_ = 0;
    bool rereadQueued_ = false;
    bool exchangeRunning_ = false;
    bool cancelled_ = false;
};

}  // namespace kx4
