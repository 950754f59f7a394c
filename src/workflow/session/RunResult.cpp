/*
 * Turns a RunResult into the JSON "result" event a child prints, and reads such an event back for
 * the fleet. Name tables map commands and verdicts to their texts in both directions, and each
 * lookup is a linear search. FieldReader keeps one ok flag over all field reads, so ReadRunResult
 * reads every field and checks once at the end. The read-flash and session forms share their
 * leading fields. The reader tells them apart by a "file" key with no "settings" key, which is
 * what RunResultJson writes for each form. Empty texts go out as null and come back empty.
 */
#include "RunResult.h"

#include "LogLines.h"

#include <QJsonValue>

#include <array>
#include <utility>

namespace kx4 {
namespace {

// Both RunCommandName and RunCommandNamed search this table, so one entry sets the text written
// and the text accepted. A command left out would be written as an empty name and never read back.
constexpr std::array kCommandNames{
    std::pair{RunCommand::Update, "update"},        std::pair{RunCommand::Detect, "detect"},
    std::pair{RunCommand::Image, "image"},          std::pair{RunCommand::SettingsRestore, "settings-restore"},
    std::pair{RunCommand::ReadFlash, "read-flash"},
};

// The verdict texts the event carries. RunVerdictName and ReadRunResult both use this table, so
// renaming one changes writer and reader together.
constexpr std::array kVerdictNames{
    std::pair{RunVerdict::Ok, "OK"},
    std::pair{RunVerdict::Ng, "NG"},
    std::pair{RunVerdict::NotFound, "not found"},
    std::pair{RunVerdict::NotSupported, "not supported"},
    std::pair{RunVerdict::Skipped, "skipped"},
    std::pair{RunVerdict::Interrupted, "interrupted"},
    std::pair{RunVerdict::InUse, "in use"},
};

// The states SettingsStateNamed tries, in order, against SettingsRestoreStateName. A state not
// listed here cannot be read back.
constexpr std::array kSettingsStates{SettingsRestoreState::NotAttempted, SettingsRestoreState::Restored,
                                     SettingsRestoreState::NotRestored};

// The highest failureCode FailureCoded accepts. It treats each integer from 0 through InUse's
// value as an UpdateFailure.
constexpr int kLastFailureCode = static_cast<int>(UpdateFailure::InUse);

template <typename Enum, std::size_t N>
QString NameIn(const std::array<std::pair<Enum, const char*>, N>& names, Enum value)
{
    // The first matching entry wins.
    for (const auto& [entry, name] : names) {
        if (entry == value) {
            return QString::fromLatin1(name);
        }
    }
    // An empty text for a value the table does not hold.
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> Named(const std::array<std::pair<Enum, const char*>, N>& names, const QString& text)
{
    for (const auto& [entry, name] : names) {
        // The comparison is exact and case-sensitive, so "ok" does not read as "OK".
        if (text == QLatin1String(name)) {
            return entry;
        }
    }
    return std::nullopt;
}

// Texts may carry what a device sent: its control characters go out escaped.
QJsonValue TextOrNull(const QString& text)
{
    // The null written for an empty text reads back through FieldReader::Text as empty again, so
    // an empty field survives the round trip.
    return text.isEmpty() ? QJsonValue() : QJsonValue(EscapeControls(text));
}

// Reads the event's fields; the first one missing or of a wrong kind makes it fail.
class FieldReader {
public:
    explicit FieldReader(const QJsonObject& event) : event_(event) {}
    bool Ok() const { return ok_; }

    // A text that may be null (empty).
    QString Text(const char* key)
    {
        const QJsonValue value = event_.value(QLatin1String(key));
        // A missing key yields an undefined value, not null, so it fails the string check below.
        if (value.isNull()) {
            return {};
        }
        // Once ok_ is false it stays false. Reading goes on, and the caller checks Ok() once after
        // all fields.
        ok_ = ok_ && value.isString();
        return value.toString();
    }
    QString RequiredText(const char* key)
    {
        const QJsonValue value = event_.value(QLatin1String(key));
        ok_ = ok_ && value.isString();
        return value.toString();
    }
    qint64 Integer(const char* key)
    {
        const QJsonValue value = event_.value(QLatin1String(key));
        // JSON numbers are doubles; an integer field that is absent or a string makes the event
        // unreadable.
        ok_ = ok_ && value.isDouble();
        return value.toInteger();
    }
    // A number that may be null (0).
    qint64 IntegerOrNull(const char* key) { return event_.value(QLatin1String(key)).isNull() ? 0 : Integer(key); }
    bool Flag(const char* key)
    {
        const QJsonValue value = event_.value(QLatin1String(key));
        ok_ = ok_ && value.isBool();
        return value.toBool();
    }
    template <typename T>
    T Known(std::optional<T> value)
    {
        // A failed name lookup marks the event unreadable, while T{} lets the caller keep
        // assigning fields.
        ok_ = ok_ && value.has_value();
        return value.value_or(T{});
    }

private:
    // Held by reference: the reader must not outlive the event object it was given.
    const QJsonObject& event_;
    bool ok_ = true;
};

std::optional<SettingsRestoreState> SettingsStateNamed(const QString& name)
{
    for (const SettingsRestoreState state : kSettingsStates) {
        if (SettingsRestoreStateName(state) == name) {
            return state;
        }
    }
    return std::nullopt;
}

std::optional<UpdateFailure> FailureCoded(qint64 code)
{
    // A negative code, or one above InUse's value, yields none, and Known then rejects the event.
    if (code < 0 || code > kLastFailureCode) {
        return std::nullopt;
    }
    return static_cast<UpdateFailure>(code);
}

}  // namespace

QString RunCommandName(RunCommand command)
{
    return NameIn(kCommandNames, command);
}

std::optional<RunCommand> RunCommandNamed(const QString& name)
{
    return Named(kCommandNames, name);
}

QString RunVerdictName(RunVerdict verdict)
{
    return NameIn(kVerdictNames, verdict);
}

std::optional<UpdateStep> UpdateStepNamed(const QString& name)
{
    // Tries every step from None through OutputFile by its integer value. A null failingStep reads
    // as empty and matches the step whose name is empty.
    for (int value = static_cast<int>(UpdateStep::None); value <= static_cast<int>(UpdateStep::OutputFile); ++value) {
        const auto step = static_cast<UpdateStep>(value);
        if (UpdateStepName(step) == name) {
            return step;
        }
    }
    return std::nullopt;
}

QJsonObject RunResultJson(const RunResult& result)
{
    // The read-flash form leaves out failureCode, settings and the other session fields. The
    // presence of "file" without "settings" is how ReadRunResult recognises it.
    if (result.readFlash) {
        return {{"event", "result"},
                {"command", RunCommandName(result.command)},
                {"target", result.target},
                {"result", RunVerdictName(result.result)},
                {"exitCode", result.exitCode},
                {"failingStep", TextOrNull(UpdateStepName(result.failingStep))},
                {"romVersionBefore", TextOrNull(result.romVersionBefore)},
                {"romVersionAfter", TextOrNull(result.romVersionAfter)},
                {"file", TextOrNull(result.file)},
                {"stopRequested", result.stopRequested},
                {"toolVersion", result.toolVersion},
                {"durationMs", result.durationMs}};
    }
    // A readerSpeed of 0 means none was measured and goes out as null.
    return {{"event", "result"},
            {"command", RunCommandName(result.command)},
            {"target", result.target},
            {"result", RunVerdictName(result.result)},
            {"exitCode", result.exitCode},
            {"failureCode", static_cast<int>(result.failure)},
            {"failingStep", TextOrNull(UpdateStepName(result.failingStep))},
            {"romVersionBefore", TextOrNull(result.romVersionBefore)},
            {"romVersionAfter", TextOrNull(result.romVersionAfter)},
            {"settings", SettingsRestoreStateName(result.settings)},
            {"settingsBackup", TextOrNull(result.settingsBackup)},
            {"oldFirmware", TextOrNull(result.oldFirmware)},
            {"stopRequested", result.stopRequested},
            {"modelName", TextOrNull(result.modelName)},
            {"readerSpeed", result.readerSpeed > 0 ? QJsonValue(result.readerSpeed) : QJsonValue()},
            {"toolVersion", result.toolVersion},
            {"imageSource", TextOrNull(result.imageSource)},
            {"imageCrc", TextOrNull(result.imageCrc)},
            {"durationMs", result.durationMs}};
}

std::optional<RunResult> ReadRunResult(const QJsonObject& event)
{
    // Any other event kind, or an event without an "event" key, gives none before any field is
    // read.
    if (event.value(QStringLiteral("event")).toString() != QStringLiteral("result")) {
        return std::nullopt;
    }
    FieldReader field(event);
    RunResult result;
    result.command = field.Known(RunCommandNamed(field.RequiredText("command")));
    result.target = field.RequiredText("target");
    result.result = field.Known(Named(kVerdictNames, field.RequiredText("result")));
    result.exitCode = static_cast<int>(field.Integer("exitCode"));
    result.failingStep = field.Known(UpdateStepNamed(field.Text("failingStep")));
    result.romVersionBefore = field.Text("romVersionBefore");
    result.romVersionAfter = field.Text("romVersionAfter");
    result.stopRequested = field.Flag("stopRequested");
    result.toolVersion = field.RequiredText("toolVersion");
    result.durationMs = field.Integer("durationMs");
    // read-flash's form names its file and carries no settings.
    result.readFlash = event.contains(QStringLiteral("file")) && !event.contains(QStringLiteral("settings"));
    // Only the fields of the recognised form are read. A session event without "settings" is
    // therefore taken as the read-flash form.
    if (result.readFlash) {
        result.file = field.Text("file");
    } else {
        result.failure = field.Known(FailureCoded(field.Integer("failureCode")));
        result.settings = field.Known(SettingsStateNamed(field.RequiredText("settings")));
        result.settingsBackup = field.Text("settingsBackup");
        result.oldFirmware = field.Text("oldFirmware");
        result.modelName = field.Text("modelName");
        result.readerSpeed = static_cast<int>(field.IntegerOrNull("readerSpeed"));
        result.imageSource = field.Text("imageSource");
        result.imageCrc = field.Text("imageCrc");
    }
    // A single check covers every field read above.
    if (!field.Ok()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace kx4
