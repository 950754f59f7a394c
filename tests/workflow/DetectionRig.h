#pragma once

#include "DetectionFakes.h"
#include "ReaderDetection.h"
#include "SimLink.h"

#include <gtest/gtest.h>

namespace kx4::test {

// One start-up check against one simulated reader/writer, with what it shows
// recorded. The display switches are the main window's defaults (all off).
struct DetectionRig {
    ::testing::AssertionResult Start(const kx4sim::DeviceConfig& config)
    {
        if (!link.Start(config, &prompts)) {
            return ::testing::AssertionFailure() << "the simulated device cannot bind";
        }
        Controller().SetDisplay({.fDispDebugInfo = 0, .fDispTxInfo = 0, .fDispRecInfo = 0});
        target = link.Target();
        return ::testing::AssertionSuccess();
    }

    ReaderDetection Detection()
    {
        ReaderDetection detection{Controller(), Controller().Keys(), reader, prompts, view};
        detection.SetConfigurationPort(link.device->udpPort());
        return detection;
    }
    // The check of `target` (the simulated device unless a test names another).
    int Check(bool rewrite = false) { return Detection().Detect(target, rewrite); }
    TFlashWrRXCont& Controller() { return *link.controller; }
    kx4sim::Counters Counters() const { return link.device->snapshot().counters; }
    const QStringList& Log() const { return link.pane.lines; }

    RecordingPrompts prompts;
    FakeDetectionView view;
    tagTCPIPPara target;
    ReaderState reader;
    SimLink link;  // declared last: the controller goes before the prompts it uses
};

inline const QString kNotFound = QStringLiteral("R/Wモジュールが見つかりませんでした。");
inline const QString kCheckConnection = QStringLiteral("R/Wの接続を確認してください。");
inline const QString kUnsupported =
    QStringLiteral("対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。");
inline const QString kCheckLabel = QStringLiteral("------- Check KX4 R/W ----------");
inline const QString kBusyCaption = QStringLiteral("しばらくお待ちください");

}  // namespace kx4::test
