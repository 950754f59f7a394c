// The whole update from the device's side: erase, program, CRC, restart; then the firmware answers
// at its own speed with the new ROM version, its EEPROM intact, and a settings restore leaves the
// new firmware's defaults exactly at the words the tool takes from them.
#include "SimTestSupport.h"

#include "Crc16X25.h"
#include "Eeprom.h"

using namespace kx4simtest;

namespace {

// The 0x40000-byte flash ends at 0xFFFFFFFF, so it starts at 0xFFFC0000.
constexpr quint32 kStart = 0xFFFC0000u;
// The top 0x40000 - 0x3C000 bytes. Neither the erase nor the programming loop touches them.
constexpr int kKeptTop = 16384;

QByteArray address(quint32 a)
{
    QByteArray bytes(4, '\0');
    // Most significant byte first: 0xFFFC0100 gives FF FC 01 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(a >> (24 - 8 * i));
    return bytes;
}

// A new firmware: code in the low 80 KiB, a ROM version marker, erased above.
QByteArray newImage(const QByteArray &version)
{
    QByteArray image(0x40000, '\xFF');
    // Fills the low 0x14000 bytes with a pattern. For example, i = 0x101 gives (3341 + 1) & 0xFF =
    // 0x0E. Within one 256-byte unit, i >> 8 is constant and i * 13 varies, so no unit here is all
    // FF.
    for (int i = 0; i < 0x14000; ++i)
        image[i] = static_cast<char>((i * 13 + (i >> 8)) & 0xFF);
    const QByteArray marker = "ROMVER:" + version;
    // The marker lies inside the patterned area and overwrites part of it.
    image.replace(0x300, marker.size(), marker);
    return image;
}

// The restore as the tool runs it (read FE, FF; init; read FE; patch; write FF and 0-3; verify).
bool restoreSettings(RawClient &c)
{
    auto read = [&](const char *frame) {
        // A 134-byte reply with '0' in byte 2 carries its 124 data bytes from offset 7. Anything
        // else yields an empty array.
        const QByteArray r = c.exchange(hex(frame), 134);
        return r.size() == 134 && r[2] == '0' ? r.mid(7, 124) : QByteArray();
    };
    auto ok = [&](const QByteArray &frame) {
        const QByteArray r = c.exchange(frame, 8);
        return r.size() == 8 && r[2] == '0';
    };
    QByteArray factory = read("02 00 4F 04 83 FE 01 3E 03 18 0D");
    QByteArray all = read("02 00 4F 04 83 FF 01 3E 03 19 0D");
    // The restore stops before init when either read failed.
    if (factory.isEmpty() || all.isEmpty() || !ok(hex("02 00 4E 01 71 03 C5 0D")))
        return false;
    // After init, block FE holds the new firmware's defaults.
    const QByteArray fresh = read("02 00 4F 04 83 FE 01 3E 03 18 0D");
    for (int i = 0; i < 124; ++i) {
        // Bytes 2w and 2w+1 of words 25, 31, 39 and every word from 40 on take the fresh defaults.
        // All other bytes keep the values read before init.
        if (i == 50 || i == 51 || i == 62 || i == 63 || i == 78 || i == 79 || i >= 80) {
            factory[i] = fresh[i];
            all[i] = fresh[i];
        }
    }
    auto write = [&](quint8 block, const QByteArray &bytes) {
        QByteArray data;
        data.append(static_cast<char>(0x83)).append(static_cast<char>(block)).append('\x01');
        // Data layout: 83, block, 01, word count (half the byte count), then the bytes.
        data.append(static_cast<char>(bytes.size() / 2)).append(bytes);
        return ok(rwFrame(0x4E, data));
    };
    QByteArray padded = all;
    // Padding makes mid(60, 78) return all 78 bytes; the part past 124 is zeros.
    padded.resize(256, '\0');
    // Short-circuits at the first refused write. Both final reads must equal exactly what was
    // written.
    return write(0xFF, factory) && write(0, padded.mid(0, 40)) && write(1, padded.mid(40, 20))
           && write(2, padded.mid(60, 78)) && write(3, padded.mid(76, 48))
           && read("02 00 4F 04 83 FE 01 3E 03 18 0D") == factory && read("02 00 4F 04 83 FF 01 3E 03 19 0D") == all;
}

// Runs once per MCU. SetUp leaves a client connected to the firmware at 38400.
class UpdateFlowTest : public ::testing::TestWithParam<Mcu> {
protected:
    void SetUp() override
    {
        DeviceConfig config = testConfig(GetParam());
        config.rwBaud = 38400;  // the firmware's own speed differs from the boot program's
        config.serverBaud = 38400;
        device = std::make_unique<SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        session = std::make_unique<HostSession>(*device);
        ASSERT_TRUE(session->client().connectTo(*device));
    }
    // Returns dump text, so replies compare directly with string literals.
    QString ask(const QByteArray &packet, int replyBytes) { return dump(session->bootCommand(packet, replyBytes)); }
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<HostSession> session;
};

TEST_P(UpdateFlowTest, EraseProgramCrcRestartAndRestore)
{
    const Mcu mcu = GetParam();
    const kx4sim::Snapshot before = device->snapshot();
    // Saved before any boot command, to prove later that the top was kept.
    const QByteArray oldTop = before.flash.right(kKeptTop);
    ASSERT_NO_FATAL_FAILURE(session->toProgramEraseState(mcu));

    EXPECT_EQ(ask(hex("4D"), 2), QStringLiteral("CD 52")) << "the old firmware is there";
    EXPECT_EQ(ask(hex("48"), 1), QStringLiteral("06"));
    if (mcu == Mcu::RX231) {
        EXPECT_EQ(ask(hex("59 04 FF FF B8 00 ED"), 1), QStringLiteral("06"));
        // The loop runs from 0xFFFFB000 down to kStart in 0x800 steps, which is 119 packets.
        // Together with the 0xFFFFB800 packet that makes 120, the count expected. The all-FF
        // packet closes the erase. a never wraps, because it stops once it drops below kStart.
        for (quint32 a = 0xFFFFB000u; a >= kStart; a -= 0x800)
            ASSERT_EQ(ask(bootPacket(0x59, address(a)), 1), QStringLiteral("06")) << Qt::hex << a;
        EXPECT_EQ(ask(hex("59 04 FF FF FF FF A7"), 1), QStringLiteral("06"));
        EXPECT_EQ(device->snapshot().counters.eraseCommands, 120);
    } else {
        // Block numbers 4 to 29 make 26 packets, matching the count. The FF packet closes the
        // erase.
        for (int b = 4; b <= 29; ++b)
            ASSERT_EQ(ask(bootPacket(0x58, QByteArray(1, static_cast<char>(b))), 1), QStringLiteral("06")) << b;
        EXPECT_EQ(ask(hex("58 01 FF A8"), 1), QStringLiteral("06"));
        EXPECT_EQ(device->snapshot().counters.eraseCommands, 26);
    }
    const kx4sim::Snapshot erased = device->snapshot();
    // Everything below the kept top is erased to FF.
    EXPECT_EQ(erased.flash.left(0x3C000), QByteArray(0x3C000, '\xFF'));
    EXPECT_EQ(erased.flash.right(kKeptTop), oldTop) << "the top 16 KiB was not erased";

    const QByteArray image = newImage("N468-2.00");
    EXPECT_EQ(ask(hex("43"), 1), QStringLiteral("06"));
    int units = 0;
    // 960 units of 256 bytes cover 0x3C000. All-FF units are skipped, so units ends at 0x14000 /
    // 256 = 320.
    for (int i = 0; i < 960; ++i) {
        const QByteArray unit = image.mid(256 * i, 256);
        if (unit == QByteArray(256, '\xFF'))
            continue;
        QByteArray packet = hex("50") + address(kStart + 256 * i) + unit;
        packet.append(static_cast<char>(bootSum(packet)));
        ASSERT_EQ(ask(packet, 1), QStringLiteral("06")) << i;
        ++units;
    }
    // The all-FF address ends programming.
    EXPECT_EQ(ask(hex("50 FF FF FF FF B4"), 1), QStringLiteral("06"));
    EXPECT_EQ(device->snapshot().counters.programmedUnits, units);

    // The CRC covers the whole programmed range, erased FF bytes included. The reply carries it
    // high byte first after 9F.
    const quint16 crc = kx4sim::crc16X25(QByteArrayView(image).first(0x3C000));
    QByteArray crcReply;
    crcReply.append('\x9F').append(static_cast<char>(crc >> 8)).append(static_cast<char>(crc & 0xFF));
    EXPECT_EQ(ask(hex("9F"), 3), dump(crcReply));

    // Read back inside the window, with the alternative command byte.
    QByteArray read = hex("FF 09 01") + address(kStart + 0x100) + hex("00 00 01 00");
    read.append(static_cast<char>(bootSum(read)));
    // 262 bytes: a 5-byte header, 256 data bytes and a SUM over the first 261.
    const QByteArray readReply = session->bootCommand(read, 262);
    EXPECT_EQ(dump(readReply.left(5)), QStringLiteral("52 00 00 01 00"));
    EXPECT_EQ(readReply.mid(5, 256), image.mid(0x100, 256));
    EXPECT_EQ(bootSum(readReply.left(261)), static_cast<quint8>(readReply[261]));

    // Taken before the restart, for the CRC check at the end.
    const kx4sim::Snapshot programmed = device->snapshot();
    // 9D is echoed. The device is back in firmware at its own 38400 with the new ROM version.
    EXPECT_EQ(ask(hex("9D"), 1), QStringLiteral("9D"));
    kx4sim::Snapshot s = device->snapshot();
    EXPECT_EQ(s.mode, kx4sim::DeviceMode::Firmware);
    EXPECT_EQ(s.deviceBaud, 38400);
    EXPECT_EQ(s.romVersion, QByteArray("N468-2.00"));
    EXPECT_EQ(s.eepromWork, before.eepromWork) << "EEPROM kept across the update";
    EXPECT_EQ(s.eepromFactory, before.eepromFactory);
    EXPECT_FALSE(s.eepromSettingsKept) << "the new firmware's defaults are not in yet";

    // The host is still at 115200 from the boot program and must move to the firmware's 38400.
    ASSERT_NO_FATAL_FAILURE(session->reconnectAt(38400));
    EXPECT_EQ(session->client().exchange(hex("02 00 4F 02 90 00 03 E6 0D"), 17).mid(5, 9), QByteArray("N468-2.00"));
    ASSERT_TRUE(restoreSettings(session->client()));
    s = device->snapshot();
    EXPECT_TRUE(s.eepromSettingsKept);
    const QByteArray defaults = kx4sim::Eeprom::defaultsFor("N468-2.00", false);
    // These words come from the new defaults, because restoreSettings patched bytes 50, 51, 62,
    // 63, 78, 79 and from 80 on.
    for (int word : {25, 31, 39, 40, 45, 61}) {
        EXPECT_EQ(s.eepromWork.mid(2 * word, 2), defaults.mid(2 * word, 2)) << word;
        EXPECT_EQ(s.eepromFactory.mid(2 * word, 2), defaults.mid(2 * word, 2)) << word;
    }
    // Words outside the patched bytes keep the values they had before the update.
    for (int word : {0, 10, 24, 26, 30, 32, 38}) {
        EXPECT_EQ(s.eepromWork.mid(2 * word, 2), before.eepromWork.mid(2 * word, 2)) << word;
        EXPECT_EQ(s.eepromFactory.mid(2 * word, 2), before.eepromFactory.mid(2 * word, 2)) << word;
    }
    // The CRC the device computed over its flash matches the one computed on the host from the
    // image.
    EXPECT_EQ(programmed.flashCrc, crc);
}

// Names each instance after mcuName, such as RX231.
INSTANTIATE_TEST_SUITE_P(AllMcus, UpdateFlowTest, ::testing::Values(Mcu::RX231, Mcu::RX630, Mcu::RX63T),
                         [](const auto &info) { return kx4sim::mcuName(info.param).toStdString(); });

TEST(Crc16X25Test, CheckValueAndEmpty)
{
    EXPECT_EQ(kx4sim::crc16X25("123456789"), 0x906E);
    // With no input, the initial 0xFFFF is cancelled by the final inversion, giving 0.
    EXPECT_EQ(kx4sim::crc16X25(""), 0x0000);
}

}  // namespace
