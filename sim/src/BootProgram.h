#pragma once
// The RX MCU's boot program as the R/W's serial line meets it after the program-mode entry:
// bit-rate matching at 19200 bit/s, the selections (device, clock mode, new bit rate), the
// program/erase transition with optional ID-code protection, then erase, program, read, sums,
// lock bits and the R/W's two extra commands 0x9F (CRC) and 0x9D (restart the firmware).

#include "BootPacket.h"
#include "DeviceContext.h"
#include "FlashModel.h"

#include <QString>

namespace kx4sim {

class ReaderWriter;

class BootProgram {
public:
    explicit BootProgram(ReaderWriter &rw);
    void receive(QByteArrayView bytes);
    quint8 statusCode() const;  // as the status inquiry reports it

private:
    enum class State {
        AutoBaud,         // waiting for 0x00 bytes
        AwaitSync,        // answered 0x00, waiting for 0x55
        DeviceSelection,  // 0x11
        ClockMode,        // 0x12
        BitRate,          // 0x13
        Confirmation,     // new bit rate acknowledged, waiting for 0x06 at the new speed
        Transition,       // 0x1F
        IdCode,           // transition asked for the ID code
        Commands,         // 0x3F
        ProgramData,      // 0x4F
        EraseBlocks,      // 0x5F
    };
    struct Reply {
        QByteArray bytes;
        QString what;
        milliseconds processing{0};
        int baudAfter = 0;          // UART switches to this speed once the reply is out
        bool closeAfter = false;    // device server drops the link once the reply is out
        bool restartAfter = false;  // 0x9D: the firmware takes the line once the reply is out
    };

    void receiveMatching();
    void receiveConfirmation();
    void handle(const BootPacket &packet);
    Reply dispatch(const BootPacket &packet);
    bool allowedInState(quint8 command) const;
    void send(const QByteArray &rx, const Reply &reply);

    Reply ack(quint8 code, const QString &what);
    Reply negative(quint8 command, quint8 error, const QString &what);
    Reply sized(quint8 code, const QByteArray &data, const QString &what);

    // Selections and the transition (BootProgram.cpp).
    Reply deviceSelection(const BootPacket &packet);
    Reply clockModeSelection(const BootPacket &packet);
    Reply bitRateSelection(const BootPacket &packet);
    Reply transition();
    Reply idCodeCheck(const BootPacket &packet);
    // Inquiries (BootInquiries.cpp).
    Reply inquiry(quint8 command);
    Reply statusInquiry();
    // Flash commands (BootFlashCommands.cpp).
    Reply areaSelection(quint8 command);
    Reply programUnit(const BootPacket &packet);
    Reply eraseSelection();
    Reply eraseByNumber(const BootPacket &packet);
    Reply eraseByAddress(const BootPacket &packet);
    Reply blankCheck(quint8 command);
    Reply memoryRead(const BootPacket &packet);
    Reply sumCheck(quint8 command);
    Reply lockBitCommand(const BootPacket &packet);
    Reply crcCheck();
    Reply restart();

    ReaderWriter &rw_;
    DeviceContext &ctx_;
    FlashModel &flash_;
    BootPacketReader reader_;
    State state_ = State::AutoBaud;
    quint8 lastError_ = 0;
    FlashArea programArea_ = FlashArea::User;
    int unitAttempts_ = 0;     // data units received this session (fault "refuse the Nth unit")
    int unitsProgrammed_ = 0;  // units written this session
    bool muted_ = false;       // fault: silent after N units
    bool restarted_ = false;
};

}  // namespace kx4sim
