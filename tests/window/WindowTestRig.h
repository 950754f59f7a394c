#pragma once

#include "AdapterTable.h"
#include "NetworkPanelOpener.h"
#include "SimulatedDeviceConfig.h"
#include "SoundPlayer.h"

#include <kx4sim/SimulatedDevice.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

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

// The PC's adapters as kx4update --device lists them for a loopback device server.
class LoopbackAdapters : public AdapterTable {
public:
    std::vector<AdapterAddress> IPv4Adapters() const override { return {kLoopbackAdapter}; }
};

class NoPanel : public NetworkPanelOpener {
public:
    void OpenNetworkPanel(QWidget*) override {}
};

// A drop as the desktop delivers it: drag enter, then drop, with file URLs; false
// when the window refuses it at the drag enter.
inline bool DropOn(QWidget& target, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    data.setUrls(urls);
    const QPoint at = target.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return true;
}

}  // namespace kx4::test
