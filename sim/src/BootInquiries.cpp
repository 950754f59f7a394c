// Inquiry commands of the boot program: what the chip reports about itself before programming.
#include "BootProgram.h"
#include "ReaderWriter.h"

namespace kx4sim {

namespace {

// Big-endian 16-bit field that keeps only the low 16 bits of value, e.g. 0x1234 gives 12 34.
QByteArray word16(int value)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(value >> 8)).append(static_cast<char>(value & 0xFF));
    return bytes;
}

QByteArray areaList(const QList<AddressRange> &areas)
{
    QByteArray bytes(1, static_cast<char>(areas.size()));
    for (const AddressRange &a : areas)
        bytes.append(bigEndian32(a.first)).append(bigEndian32(a.last));
    return bytes;
}

}  // namespace

BootProgram::Reply BootProgram::inquiry(quint8 command)
{
    const McuProfile &mcu = rw_.profile();
    // The reply code is the command plus 0x10, so 0x20 answers 0x30 and 0x2B answers 0x3B.
    const quint8 code = static_cast<quint8>(command + 0x10);
    switch (command) {
    case 0x20: {  // supported devices: count, then per device: chars, code, product name
        QByteArray data(1, 1);
        // The length byte counts the 4 device-code characters plus the name, e.g. a six-character
        // name gives 10.
        data.append(static_cast<char>(4 + mcu.productName.size())).append(mcu.deviceCode).append(mcu.productName);
        return sized(code, data, QStringLiteral("supported device inquiry"));
    }
    case 0x21:  // clock modes
        return sized(code, QByteArray(1, '\0'), QStringLiteral("clock mode inquiry"));
    case 0x22: {  // multiplication ratios per clock
        QByteArray data(1, 2);
        for (int c = 0; c < 2; ++c)
            data.append(static_cast<char>(mcu.ratios.size())).append(mcu.ratios);
        return sized(code, data, QStringLiteral("multiplication ratio inquiry"));
    }
    case 0x23: {  // operating frequency range per clock
        QByteArray data(1, 2);
        for (const AddressRange &r : mcu.clockRange)
            data.append(word16(static_cast<int>(r.first))).append(word16(static_cast<int>(r.last)));
        return sized(code, data, QStringLiteral("operating frequency inquiry"));
    }
    case 0x24: return sized(code, areaList(mcu.userBootAreas), QStringLiteral("user boot area inquiry"));
    case 0x25: return sized(code, areaList({mcu.userArea}), QStringLiteral("user area inquiry"));
    case 0x26: {  // erase blocks: too many for a one-byte size, so this reply has a two-byte size
        QByteArray data(1, static_cast<char>(mcu.eraseBlocks.size()));
        for (const FlashBlock &b : mcu.eraseBlocks)
            data.append(bigEndian32(b.start)).append(bigEndian32(b.start + b.size - 1));
        // Built by hand rather than through sized(), so it must clear lastError_ itself and never
        // consults the checksum-corruption setting.
        QByteArray bytes(1, static_cast<char>(code));
        bytes.append(word16(static_cast<int>(data.size()))).append(data);
        bytes.append(static_cast<char>(bootSum(bytes)));
        lastError_ = 0;
        return {bytes, QStringLiteral("erase block inquiry")};
    }
    case 0x27: return sized(code, word16(kUnitSize), QStringLiteral("programming size inquiry"));
    case 0x2A: return sized(code, QByteArray(1, 0x21), QStringLiteral("data area availability inquiry"));
    case 0x2B: return sized(code, areaList({mcu.dataArea}), QStringLiteral("data area inquiry"));
    // Reached for 0x28 and 0x29, which allowedInState() lets through as inquiries but which have
    // no reply here.
    default: return negative(command, bootError::kCommand, QStringLiteral("unknown command"));
    }
}

BootProgram::Reply BootProgram::statusInquiry()
{
    QByteArray data;
    data.append(static_cast<char>(statusCode())).append(static_cast<char>(lastError_));
    // sized() zeroes lastError_; the data above already holds the error, and it is put back
    // afterwards.
    const quint8 error = lastError_;
    Reply reply = sized(0x5F, data, QStringLiteral("status inquiry"));
    lastError_ = error;  // asking does not clear the error
    return reply;
}

}  // namespace kx4sim
