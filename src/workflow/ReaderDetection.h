#pragma once

#include "DetectionPrompts.h"
#include "LinkFailure.h"
#include "ReaderState.h"
#include "RwCommands.h"
#include "SpeedIndex.h"
#include "UpdateOutcome.h"

#include <QByteArray>

#include <cstdint>

namespace kx4 {

class ByteLink;
class NetworkSettingsForm;
class OperatorPrompts;

// The start-up check: ask for the device server's address, search the serial speeds
// for the reader/writer, identify it, and leave the verdict in the reader state
// (ReaderFound, LastMessage, Speed, LinkTarget).
class ReaderDetection {
public:
    ReaderDetection(ByteLink& link, const ProtocolKeys& keys, ReaderState& reader, OperatorPrompts& prompts,
                    DetectionPrompts& detection)
        : link_(link), rw_(link, keys), reader_(reader), prompts_(prompts), detection_(detection)
    {
    }

    // The whole check, once at start-up; 1 when a reader/writer was found (or the
    // re-write mode skips the search). 0 without anything else when the operator
    // cancels the settings, after asking the main window to close.
    int CheckReaderWriter();
    // The last check ended because the operator cancelled the network settings.
    bool SettingsCancelled() const { return settingsCancelled_; }
    // The last check's verdict as a typed outcome (from the reader state it left).
    DetectionOutcome Outcome() const;
    // Tries 19200, 38400, 9600 and 115200 bit/s; 57600 is not tried.
    int FindReaderWriter(bool showBusy, bool quiet);
    // Does a reader/writer answer at the device server's current speed?
    int ProbeReaderWriter();
    // ROM version and model checks after the search.
    void IdentifyReaderWriter();
    int CheckModelName(bool logResult);

    // The device server's configuration port, named when it does not answer.
    void SetConfigurationPort(std::uint16_t port) { configurationPort_ = port; }

    // Presets the settings dialog: client mode locked, port 10777, and the factory
    // default's last octet and port when the first octet names one of them.
    static void ApplyDialogPresets(NetworkSettingsForm& form);
    // The error box's text when another client holds the device server at `target` ("ADDR:PORT").
    static QString InUseText(const QString& target);
    // "R/Wモジュールが見つかりませんでした。" and why the link to `target` could not be had.
    static QString NotFoundText(const QString& target, const LinkFailure& failure);

    // The model text up to its first NUL is a leading part of "N468     ".
    static bool IsAcceptedModel(const QByteArray& modelName);

private:
    // How the last search ended when it found nothing.
    enum class SearchEnd { NoAnswer, InUse, ConnectFailed, ConfigurationPortSilent };

    // One try's switch was not answered: the search ends, the R/W untouched; the TCP
    // port is tried once so that the reason can be named when it is closed too.
    void EndOnSilentPort();
    void ReportSearchEnd();
    void ReportNotFound();
    void ShowLastMessage();
    QString TargetText() const;

    ByteLink& link_;
    RwCommands rw_;
    ReaderState& reader_;
    OperatorPrompts& prompts_;
    DetectionPrompts& detection_;
    bool settingsCancelled_ = false;
    std::uint16_t configurationPort_ = 30718;
    SearchEnd searchEnd_ = SearchEnd::NoAnswer;
    LinkFailure searchFailure_;  // the last connect failure of the search
};

}  // namespace kx4
