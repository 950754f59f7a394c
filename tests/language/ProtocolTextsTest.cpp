// The protocol layers' texts in an English run: boot program codes, the inquiries'
// reply lines, the file and device-server messages. The Japanese texts stay pinned
// by each layer's own tests; these switch to English and back.
#include "BootProtocol.h"
#include "BootReplies.h"
#include "BootReplyLines.h"
#include "BootTexts.h"
#include "DeviceServerSpeedControl.h"
#include "EnglishTexts.h"
#include "FirmwareFileLoader.h"
#include "FirmwareFileWriter.h"
#include "Language.h"
#include "NewFile.h"
#include "TestSupport.h"
#include "TextLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace kx4 {
namespace {

// The member is built before each test body and destroyed after it, so whatever it sets holds for
// the whole body.
class ProtocolTextsInEnglish : public ::testing::Test {
protected:
    test::EnglishTexts english;
};

// Wraps the shared helper that frames a reply with its code and size, so each case only states the
// code and payload.
BootBuffer Reply(std::uint8_t code, const QByteArray& data)
{
    return test::SizedReplyBuffer(code, data);
}

TEST_F(ProtocolTextsInEnglish, BootProgramCodes)
{
    const struct {
        std::uint8_t code;
        const char* error;
        const char* status;
    } cases[] = {
        {0x00, "No error", "????"},
        {0x11, "Checksum error", "Waiting for device selection"},
        {0x13, "????", "Waiting for bit rate selection"},
        {0x1F, "????", "Waiting to change to waiting for a program/erase host command (bit rate selected)"},
        {0x29, "Block number error", "????"},
        {0x3F, "????", "Waiting for a program/erase host command"},
        {0x51, "Erase error", "????"},
        {0x53, "Programming error", "????"},
        {0xFF, "Bit rate matching confirmation error", "????"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BootErrorText(c.code), QString::fromUtf8(c.error)) << int{c.code};
        EXPECT_EQ(BootStatusText(c.code), QString::fromUtf8(c.status)) << int{c.code};
    }
}

TEST_F(ProtocolTextsInEnglish, InquiryReplyLines)
{
    // The two payload bytes are looked up separately, 0x3F as the status and 0x51 as the error, in
    // the same tables as BootProgramCodes.
    EXPECT_EQ(replylines::BootProgramStatus(Reply(0x5F, test::Bytes("3F 51"))),
              (QStringList{"Status: Waiting for a program/erase host command", "Error: Erase error"}));
    // The payload starts with the device count and character count; the 8 characters are split 4
    // and 4 into code and name.
    EXPECT_EQ(replylines::SupportedDevices(Reply(0x30, QByteArray("\x01\x08", 2) + "RX23PROG")),
              (QStringList{"Devices: 1", "Characters: 8", "Device code: RX23", "Product name: PROG"}));
    // After the count byte, each area gives its start and end as big-endian 32-bit addresses.
    EXPECT_EQ(replylines::AreaList(Reply(0x34, test::Bytes("01 FF F8 00 00 FF FF FF FF"))),
              (QStringList{"Areas: 1", "1--------------------------", "Area start address: 0xFFF80000",
                           "Area end address: 0xFFFFFFFF"}));
    // Frequencies are big-endian in units of 10 kHz: 0x03E8 = 1000 gives 10.00MHz, and 0x0FA0 =
    // 4000 gives 40.00MHz.
    EXPECT_EQ(replylines::OperatingFrequencies(Reply(0x33, test::Bytes("01 03 E8 0F A0"))),
              (QStringList{"Clocks: 1", "Minimum frequency: 10.00MHz", "Maximum frequency: 40.00MHz"}));
    EXPECT_EQ(replylines::DataAreaAvailability(Reply(0x3A, test::Bytes("21"))), QStringList{"Data area present"});
    // The four bytes are read big-endian and printed as eight hex digits with a 0x prefix.
    EXPECT_EQ(replylines::Sum(Reply(0x5A, test::Bytes("00 12 AB CD"))), QStringList{"Checksum: 0x0012ABCD"});
    // The status prints in decimal, 0x40 as 64, and the lock state follows from the same byte.
    EXPECT_EQ(replylines::LockBitStatus(0x40), (QStringList{"Status: 64", "Unlocked"}));
    EXPECT_EQ(replylines::LockBitStatus(0x00), (QStringList{"Status: 0", "Locked"}));
}

// A device's text that looks like a place marker stays as the device sent it.
TEST_F(ProtocolTextsInEnglish, DeviceTextIsNotRescanned)
{
    // Each device field is inserted once into the translated text, so "%1" sent by the device is
    // not filled again.
    EXPECT_EQ(replylines::SupportedDevices(Reply(0x30, QByteArray("\x01\x08", 2) + "%1%2%3%4")),
              (QStringList{"Devices: 1", "Characters: 8", "Device code: %1%2", "Product name: %3%4"}));
}

TEST_F(ProtocolTextsInEnglish, FileMessages)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString taken = folder.filePath(QStringLiteral("taken.mot"));
    QFile file(taken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Keep refuses a name that exists, even when the file there is empty.
    EXPECT_EQ(WriteFileAtomically(taken, "x", ExistingFile::Keep).error, taken + QStringLiteral(": already exists"));
    EXPECT_EQ(WriteFileAtomically(folder.path(), "x", ExistingFile::Replace).error,
              folder.path() + QStringLiteral(": not a regular file"));
    const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
    const QString binary = folder.filePath(QStringLiteral("old.bin"));
    // The name is checked before anything is written: only .mot and .hex endings are accepted.
    EXPECT_EQ(WriteFirmwareFile(binary, {0xFFF80000, bytes}, {}, ExistingFile::Keep).error,
              binary + QStringLiteral(": use a file name ending in .mot or .hex"));
    const QString missing = folder.filePath(QStringLiteral("missing.mot"));
    const TextFileRead read = ReadTextFile(missing);
    EXPECT_FALSE(read.ok);
    // Only the start is checked, because the system's reason follows the newline and its wording
    // varies.
    EXPECT_TRUE(read.failureReason.startsWith(QStringLiteral("Cannot read the file: ") + missing + QLatin1Char('\n')))
        << read.failureReason.toStdString();
    EXPECT_EQ(FirmwareFileLoader::OutOfRangeMessage(), QStringLiteral("Data is out of range!"));
}

// A name taken in English is still told apart from other failures: the next number.
TEST_F(ProtocolTextsInEnglish, NumberedNamesStillCountUp)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Two writes under the same base: the English "already exists" must still be seen as a taken
    // name, so the second write moves on to _2.
    const FileWriteResult first = WriteNewFileIn(folder.path(), QStringLiteral("backup"), QStringLiteral(".txt"), "1");
    const FileWriteResult second = WriteNewFileIn(folder.path(), QStringLiteral("backup"), QStringLiteral(".txt"), "2");
    ASSERT_TRUE(first.ok && second.ok) << first.error.toStdString() << second.error.toStdString();
    EXPECT_EQ(QFileInfo(second.path).fileName(), QStringLiteral("backup_2.txt"));
}

TEST_F(ProtocolTextsInEnglish, DeviceServerNotice)
{
    // The port number is placed inside the sentence; the text says a free port is used in its
    // place.
    EXPECT_EQ(DeviceServerSpeedControl::FreePortNotice(40001),
              QStringLiteral("UDP port 40001 is in use by another program; using a free port instead."));
}

// Back in Japanese the same calls answer with the Japanese source texts, byte for byte.
TEST(ProtocolTextsBackInJapanese, SourceTextsReturn)
{
    // Without the fixture, this test switches language itself and ends in Japanese, the state
    // other tests expect.
    auto& app = *QCoreApplication::instance();
    ASSERT_TRUE(UseLanguage(app, Language::English));
    ASSERT_EQ(BootErrorText(0x11), QStringLiteral("Checksum error"));
    ASSERT_TRUE(UseLanguage(app, Language::Japanese));
    EXPECT_EQ(BootErrorText(0x11), QStringLiteral("サムチェックエラー"));
    EXPECT_EQ(replylines::LockBitStatus(0x40), (QStringList{"ステータス: 64", "アンロック状態"}));
    EXPECT_EQ(DeviceServerSpeedControl::FreePortNotice(40001),
              QStringLiteral("UDPポート40001は他のプログラムが使用中のため、空いているポートから通信します。"));
}

}  // namespace
}  // namespace kx4
