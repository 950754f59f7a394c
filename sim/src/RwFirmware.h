#pragma once
// The R/W's own firmware: framed commands at its normal speed (operation mode, ROM version, model
// name, program-mode entry, EEPROM). Strict: a frame with a wrong checksum, an unknown command or
// wrong parameters is refused with a non-"0" status.

#include "DeviceContext.h"
#include "RwFrame.h"

#include <QString>

namespace kx4sim {

class ReaderWriter;

class RwFirmware {
public:
    explicit RwFirmware(ReaderWriter &rw);
    void receive(QByteArrayView bytes);

private:
    struct Answer {
        QByteArray reply;  // empty: no reply
        QString what;      // for the log
        milliseconds delay{0};
        bool enterBoot = false;
    };
    Answer handle(const RwRequest &request);
    Answer handleQuery(const QByteArray &data);
    Answer handleSet(const QByteArray &data);
    Answer readEeprom(const QByteArray &data);
    Answer writeEeprom(const QByteArray &data);
    Answer initEeprom(const QByteArray &data);
    Answer refuse(char status, const QByteArray &data, const QString &why);
    QByteArray reply(const QByteArray &data);  // accepted reply, checksum fault applied

    ReaderWriter &rw_;
    RwFrameReader reader_;
    bool eepromWritten_ = false;   // reads after a write are read-backs (fault knob)
    int eepromWriteRequests_ = 0;  // for the refused-write fault knob
};

}  // namespace kx4sim
