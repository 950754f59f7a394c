// The input is one datagram from the device server's configuration port. It is
// decoded twice: straight from libFuzzer's exact-size copy (so ASan sees any read
// past the datagram) and through the receive path that keeps it in ReplyBuffer.
// A device-information datagram must give exactly its three lines, anything else
// none.
#include "FuzzReplyChecks.h"
#include "LogPane.h"
#include "TXPortUDP.h"
#include "TickSource.h"
#include "XPortProtocol.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kx4::fuzz {
namespace {

class RecordingPane final : public LogPane {
public:
    int LineCount() const override { return static_cast<int>(lines.size()); }
    void Clear() override { lines.clear(); }
    void AppendLine(const QString& text) override { lines << text; }
    QStringList lines;
};

class FixedTicks final : public TickSource {
public:
    std::uint32_t NowMs() override { return 0; }
};

// The three lines of a device-information datagram, built from the field layout.
QStringList DeviceInfoLines(const std::uint8_t* bytes)
{
    const auto latin1 = [](int code) { return QChar(static_cast<char16_t>(code & 0xFF)); };
    QString mac;
    for (int i = 0; i < 6; ++i) {
        mac += QString::asprintf(i == 0 ? "%02X" : "-%02X", bytes[24 + i]);
    }
    return {QStringLiteral("ID : ") + latin1(bytes[8]) + latin1(bytes[9]),
            QStringLiteral("Firmware : ") + latin1(bytes[7] + 0x30) + QLatin1Char('.') + latin1((bytes[6] >> 4) + 0x30),
            QStringLiteral("MAC Address : ") + mac};
}

bool IsDeviceInfo(const std::uint8_t* bytes, std::size_t size)
{
    return size >= 30 && bytes[3] == 0xF7;
}

}  // namespace
}  // namespace kx4::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The socket inside TXPortUDP is a QObject of the network module; give it an
    // application object for the whole run, as the tool has one.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    using namespace kx4;
    using namespace kx4::fuzz;

    RecordingPane pane;
    FixedTicks ticks;
    TXPortUDP udp(&pane, 0, ticks);
    const bool deviceInfo = IsDeviceInfo(input, size);
    const QStringList expected = deviceInfo ? DeviceInfoLines(input) : QStringList{};

    const int decoded = udp.DecodeDeviceInfo(static_cast<int>(size), input);
    Check(decoded == (deviceInfo ? 1 : 0));
    Check(pane.lines == expected);
    CheckLines(pane.lines);

    pane.Clear();
    const QByteArray datagram(reinterpret_cast<const char*>(input), static_cast<qsizetype>(size));
    udp.IdUDPServer1UDPRead(datagram);
    const std::size_t kept = std::min<std::size_t>(size, TXPortUDP::kReplyBufferSize);
    Check(udp.ReplyLength == static_cast<int>(kept));
    Check(kept == 0 || std::memcmp(udp.ReplyBuffer.data(), input, kept) == 0);
    Check(pane.lines == expected);
    return 0;
}
