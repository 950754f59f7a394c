#pragma once

#include "UpdateOutcome.h"
#include "UpdateStep.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kx4 {

// The command a result belongs to.
enum class RunCommand { Update, Detect, Image, SettingsRestore, ReadFlash };

// How a run of one R/W ended.
enum class RunVerdict {
    Ok,
    Ng,
    NotFound,      // the start-up check found no R/W
    NotSupported,  // it found a R/W this tool may not work on
    Skipped,       // the R/W already ran the wanted ROM version: nothing was sent
    Interrupted,   // a stop ended the run
    InUse,         // another client held the device server: nothing was sent
};

// The result of one run of `update`, `detect` or `read-flash` (and of the other
// commands that talk to a R/W), as its `result` event carries it from a child to the
// fleet. Two forms: a session's (update, detect ...) and read-flash's, which names its
// file instead of the settings, the kept firmware and the detection's findings.
struct RunResult {
    RunCommand command = RunCommand::Update;
    QString target{};  // ADDR:PORT
    RunVerdict result = RunVerdict::Ng;
    int exitCode = 0;
    UpdateStep failingStep = UpdateStep::None;
    QString romVersionBefore{};
    QString romVersionAfter{};
    bool stopRequested = false;
    QString toolVersion{};
    qint64 durationMs = 0;
    bool readFlash = false;  // read-flash's form: `file` instead of the session's fields below
    QString file{};          // read-flash: the file written; empty when none was
    // The session's form:
    UpdateFailure failure = UpdateFailure::Other;
    SettingsRestoreState settings = SettingsRestoreState::NotAttempted;
    QString settingsBackup{};
    QString oldFirmware{};
    QString modelName{};
    int readerSpeed = 0;  // bit/s the detection found the R/W at; 0: none measured
    QString imageSource{};
    QString imageCrc{};

    friend bool operator==(const RunResult&, const RunResult&) = default;
};

// The result event: {"event":"result","command":...,"target":...,"result":"OK"|"NG"|
// "not found"|"not supported"|"skipped"|"interrupted"|"in use",...}. Texts a device
// sent go out with their control characters escaped; empty texts are null.
QJsonObject RunResultJson(const RunResult& result);
// A result event read back: none when it is not one, lacks a field of its form, or
// names a command, result, step or settings state this program does not know.
std::optional<RunResult> ReadRunResult(const QJsonObject& event);

// The names the result event uses.
QString RunCommandName(RunCommand command);
std::optional<RunCommand> RunCommandNamed(const QString& name);
QString RunVerdictName(RunVerdict verdict);
// UpdateStepName read back; None for an empty name, none for one not known.
std::optional<UpdateStep> UpdateStepNamed(const QString& name);

}  // namespace kx4
