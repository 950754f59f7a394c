#pragma once

#include "SimulatedDeviceConfig.h"
#include "SoundPlayer.h"

#include <kx4sim/SimulatedDevice.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>

#include <functional>

namespace kx4::test {

// The sounds the window asked for.
class RecordingSound : public SoundPlayer {
public:
    void Play(ResultSound sound) override { played.append(sound); }
    QList<ResultSound> played;
};

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// The part of the flash the update writes (the top 16 KiB stay with the R/W's own
// boot code) equals the image.
template <typename Bytes>
bool FlashEquals(const kx4sim::SimulatedDevice& device, const Bytes& image)
{
    constexpr int kProgrammedBytes = 0x3C000;
    const QByteArray flash = device.snapshot().flash.left(kProgrammedBytes);
    return flash.size() == kProgrammedBytes && static_cast<int>(image.size()) >= kProgrammedBytes &&
           std::equal(image.begin(), image.begin() + kProgrammedBytes,
                      reinterpret_cast<const std::uint8_t*>(flash.constData()));
}

}  // namespace kx4::test
