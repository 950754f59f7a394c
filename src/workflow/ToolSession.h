#pragma once

#include "DetectionPrompts.h"
#include "DeviceServerSpeedControl.h"
#include "FirmwareFileLoader.h"
#include "LiveUpdateSteps.h"
#include "MainLog.h"
#include "ReaderDetection.h"
#include "Settings.h"
#include "TFlashWrRXCont.h"
#include "UpdateSequence.h"
#include "UpdateView.h"

#include <QObject>

namespace kx4 {

// The operator's surfaces a front end provides: the window with widgets, the
// command line with terminal output, tests with recorders.
struct OperatorSurfaces {
    LogPane* log = nullptr;
    OperatorPrompts* prompts = nullptr;
    DetectionPrompts* detection = nullptr;
    UpdateView* view = nullptr;
};

// Everything below the front end, put together in the order the program starts:
// settings, the controller with its log pane and MCU group, the display switches,
// the device-server control, then the embedded firmware.
class ToolSession {
public:
    ToolSession(const AppSettings& settings, const OperatorSurfaces& surfaces, QObject* owner = nullptr);
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // Copies the resource "HexData1" into the image and marks it loaded. Throws
    // ResourceError when the program lacks it.
    void LoadEmbeddedImage();
    // A file dropped on the window (or given with --image): loads it and logs
    // "OK: Read ROM Data" or "NG: Read ROM Data"; an unreadable file also shows an
    // error box with the reason. True when loaded.
    bool LoadDroppedFile(const QString& path);
    // The start-up check; the verdict stays in the controller. Refused (0, nothing
    // done) while another exchange with the device runs.
    int CheckReaderWriter();
    // The Update command. True when an update ran and ended OK.
    bool UpdateCommand() { return sequence_.TB_WriteClick(); }
    int FailureCode() const { return sequence_.FailureCode; }
    // The settings dialog was confirmed: the MCU group and the display switches go
    // to the controller again.
    void ApplySettings();

    AppSettings& Settings() { return settings_; }
    TFlashWrRXCont& Controller() { return controller_; }
    const MainLog& Log() const { return log_; }
    LiveUpdateSteps& Steps() { return steps_; }

private:
    AppSettings settings_;
    MainLog log_;
    TFlashWrRXCont controller_;
    DeviceServerSpeedControl speedControl_;
    LiveUpdateSteps steps_;
    UpdateSequence sequence_;
    ReaderDetection detection_;
    FirmwareFileLoader loader_;
};

}  // namespace kx4
