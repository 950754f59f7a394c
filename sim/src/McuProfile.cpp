#include "McuProfile.h"

namespace kx4sim {

namespace {

// RX231: uniform 2 KiB blocks, erased by address.
QList<FlashBlock> uniformBlocks(quint32 size)
{
    QList<FlashBlock> blocks;
    for (quint32 top = 0; top < kUserAreaSize; top += size)
        blocks.append({0xFFFFFFFFu - top - size + 1, size});
    return blocks;
}

// RX630 / RX63T: blocks 0-7 of 4 KiB (0-3 are the top 16 KiB), 8-23 of 8 KiB, 24-29 of 16 KiB:
// blocks 0 to 29 cover the 256 KiB window from the top down.
QList<FlashBlock> numberedBlocks()
{
    QList<FlashBlock> blocks;
    quint32 next = 0x00000000u;  // one past the current block, wrapping at 2^32
    auto add = [&](int count, quint32 size) {
        for (int i = 0; i < count; ++i) {
            next -= size;
            blocks.append({next, size});
        }
    };
    add(8, 0x1000);
    add(16, 0x2000);
    add(6, 0x4000);
    return blocks;
}

McuProfile makeRx231()
{
    McuProfile p{};
    p.mcu = Mcu::RX231;
    p.deviceCode = "8a02";
    p.productName = "R5F52316";
    p.selectAck = 0x46;
    p.stateOk = 0x06;
    p.hasClockMode = false;
    p.eraseByAddress = true;
    p.checksFrequency = false;  // boot mode runs on the internal oscillator
    p.ratios = QByteArray("\x01", 1);
    p.inputFrequency = {100, 2000};
    p.clockRange[0] = {100, 5400};
    p.clockRange[1] = {100, 3200};
    p.userArea = {kUserAreaStart, 0xFFFFFFFFu};
    p.dataArea = {0x00100000u, 0x00101FFFu};
    p.eraseBlocks = uniformBlocks(0x800);
    return p;
}

McuProfile makeRx63(Mcu mcu, QByteArray code, QByteArray name)
{
    McuProfile p{};
    p.mcu = mcu;
    p.deviceCode = std::move(code);
    p.productName = std::move(name);
    p.selectAck = 0x06;
    p.stateOk = 0x26;
    p.hasClockMode = true;
    p.eraseByAddress = false;
    p.checksFrequency = true;
    p.ratios = QByteArray("\x01\x02\x04\x08", 4);
    p.inputFrequency = {800, 1400};
    p.clockRange[0] = {800, 10000};
    p.clockRange[1] = {800, 5000};
    p.userBootAreas = {{0xFF7FC000u, 0xFF7FFFFFu}};
    p.userArea = {kUserAreaStart, 0xFFFFFFFFu};
    p.dataArea = {0x00100000u, 0x00107FFFu};
    p.eraseBlocks = numberedBlocks();
    return p;
}

}  // namespace

const McuProfile &mcuProfile(Mcu mcu)
{
    static const McuProfile rx231 = makeRx231();
    static const McuProfile rx630 = makeRx63(Mcu::RX630, "7505", "R5F56304");
    static const McuProfile rx63t = makeRx63(Mcu::RX63T, "7n05", "R5F563T6");
    switch (mcu) {
    case Mcu::RX630: return rx630;
    case Mcu::RX63T: return rx63t;
    case Mcu::RX231: break;
    }
    return rx231;
}

}  // namespace kx4sim
