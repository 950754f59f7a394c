#pragma once

#include "FirmwareImage.h"
#include "LinkParameters.h"
#include "LogPane.h"
#include "McuProfile.h"
#include "OperatorPrompts.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>

namespace kx4::test {

// A log pane that keeps every line, like the window's memo.
class RecordingLogPane : public LogPane {
public:
    int LineCount() const override { return static_cast<int>(lines.size()); }
    void Clear() override
    {
        lines.clear();
        ++clears;
    }
    void AppendLine(const QString& text) override
    {
        lines.append(text);
        if (onLine) {
            onLine(text);
        }
    }

    bool Contains(const QString& line) const { return lines.contains(line); }
    QStringList lines;
    int clears = 0;
    // Called with every line as it is written (a pane that fails, say).
    std::function<void(const QString&)> onLine;
};

// Records what would have reached the operator.
class RecordingPrompts : public OperatorPrompts {
public:
    void ShowError(const QString& text) override { errors.append(text); }
    void ShowNotice(const QString& text) override { notices.append(text); }
    void SetStatusText(const QString& text) override { statusTexts.append(text); }

    QStringList errors;
    QStringList notices;
    QStringList statusTexts;
};

// The link target of a device server (or a peer standing in for one).
// Turns one of the log's display switches of `link`, the others as they are.
template <class Link>
void SetDisplaySwitch(Link& link, std::int32_t DisplaySwitches::*displaySwitch, std::int32_t on)
{
    DisplaySwitches display = link.Display();
    display.*displaySwitch = on;
    link.SetDisplay(display);
}

// A firmware image for the MCU `cpuType` with ROM size `romSizeIndex`: its device
// and window selected, all erased, not loaded (as a session starts).
inline FirmwareImage BlankImage(int cpuType = kCpuRX231, int romSizeIndex = kDefaultRomSizeIndex)
{
    FirmwareImage image;
    image.SelectTargetDevice(cpuType, romSizeIndex);
    image.ClearImage();
    return image;
}

inline tagTCPIPPara LinkTargetAt(const QString& address, int port)
{
    tagTCPIPPara target;
    target.IPAddress = address;
    target.ClientPort = port;
    return target;
}

// Pumps the event loop until the condition holds or the time runs out.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Formats bytes as "AA BB CC" for readable byte-exact assertions.
QString Hex(const QByteArray& bytes);
// Parses "02 00 4F" into bytes.
QByteArray Bytes(const char* hex);

}  // namespace kx4::test
