#pragma once

#include "DetectionView.h"
#include "LinkFailure.h"
#include "ReaderState.h"
#include "RwCommands.h"
#include "SpeedIndex.h"
#include "UpdateOutcome.h"

#include <QByteArray>

#include <cstdint>

namespace kx4 {

class ByteLink;
class OperatorPrompts;

// The start-up check for a device server a front end names: search the serial speeds
// for the reader/writer, identify it, and leave the verdict in the reader state
// (ReaderFound, LastMessage, Speed, LinkTarget, RewriteMode). How the target was
// chosen (the window's network dialog, the command line's options) is the front
// end's affair.
class ReaderDetection {
public:
    ReaderDetection(ByteLink& link, const ProtocolKeys& keys, ReaderState& reader, OperatorPrompts& prompts,
                    DetectionView& view)
        : link_(link), rw_(link, keys), reader_(reader), prompts_(prompts), view_(view)
    {
    }

    // The whole check of the device server at `target`; 1 when a reader/writer was
    // found (or `rewrite`, the re-write mode, skips the search). A busy notice stays
    // up from the start to the verdict.
    int Detect(const tagTCPIPPara& target, bool rewrite);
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
    // The text when the device server's configuration port did not answer.
    QString SilentPortText() const;
    QString TargetText() const;

    ByteLink& link_;
    RwCommands rw_;
    ReaderState& reader_;
    OperatorPrompts& prompts_;
    DetectionView& view_;
    std::uint16_t configurationPort_ = 30718;
    SearchEnd searchEnd_ = SearchEnd::NoAnswer;
    LinkFailure searchFailure_;  // the last connect failure of the search
};

}  // namespace kx4
