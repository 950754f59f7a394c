#pragma once

#include "SiteSurvey.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace kx4::cli {

// One device server `discover` lists: what it answered, and with --probe what its
// setup record and the detection said.
struct SurveyedServer {
    DiscoveredServer server;
    std::optional<ReaderProbe> probe;
};

// "found", "not found", "not supported", "interrupted": the R/W behind a probed device server.
QString ReaderResultName(DetectionResult result);

// One line per device server: address, device ID, firmware version, MAC; after a
// probe also the device server's serial speed, the R/W's ROM version and model and
// whether a R/W was found ("-" for what is not known). Columns padded; the device's
// texts shown safely.
QString DiscoverLine(const SurveyedServer& entry);

// {"event":"deviceServer","address":...,"deviceId":...,"firmwareVersion":...,"mac":...}
// and after a probe "serialSpeed", "reader", "romVersion", "model", "readerSpeed", "speedKept".
QJsonObject DeviceServerEvent(const SurveyedServer& entry);

// A targets file for `fleet`: a comment line, then `ADDR:PORT NAME` per device server,
// the name made from its MAC address (with the address added when a MAC repeats).
QByteArray TargetsFileText(const std::vector<SurveyedServer>& entries, int tcpPort);

// Writes the file by the rule every file the tool writes follows (WriteFileReplacing):
// a temporary file in its folder renamed over PATH, a symbolic link there replaced,
// never followed. The error, or empty.
QString ReplaceFile(const QString& path, const QByteArray& content);

}  // namespace kx4::cli
