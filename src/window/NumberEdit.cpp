#include "NumberEdit.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace kx4 {
namespace {

// Optional sign, digits, optional point and decimals; nothing else (no blanks, no exponent).
const QRegularExpression& NumberShape()
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?([0-9]*)(\\.([0-9]*))?$"));
    return shape;
}

std::optional<double> ParseNumber(const QString& text)
{
    const QRegularExpressionMatch match = NumberShape().match(text);
    if (!match.hasMatch() || (match.capturedLength(1) == 0 && match.capturedLength(3) == 0)) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);  // C locale: the point is the decimal separator
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The shortest fixed-point text that reads back as exactly `value`.
QString ShortestFixed(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return QString::number(value, 'f', NumberEdit::kMaxTypedDecimals);
    }
    return QString::fromLatin1(buffer.data(), static_cast<int>(result.ptr - buffer.data()));
}

int DecimalsShown(const QString& text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
}

}  // namespace

NumberEdit::NumberEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textEdited, this, &NumberEdit::TakeEditedText);
    // Once the operator leaves the field, show the value in the field's own format.
    connect(this, &QAbstractSpinBox::editingFinished, this, &NumberEdit::ShowValue);
    ShowValue();
}

void NumberEdit::setValue(double value)
{
    if (std::isnan(value)) {
        return;
    }
    value = std::clamp(value, -kLimit, kLimit) + 0.0;  // + 0.0: no "-0"
    const bool changed = value != value_;
    value_ = value;
    ShowValue();
    if (changed) {
        emit valueChanged(value_);
    }
}

void NumberEdit::setDecimals(int decimals)
{
    decimals_ = std::clamp(decimals, 0, kMaxTypedDecimals);
    ShowValue();
}

QString NumberEdit::textFromValue(double value) const
{
    QString fixed = QString::number(value, 'f', decimals_);
    if (fixed.toDouble() == value) {
        return fixed;
    }
    // More digits than `decimals`: all of them, never rounded away.
    return ShortestFixed(value);
}

void NumberEdit::stepBy(int steps)
{
    // Step on the grid of what the field shows, so 13.56 + 0.01 reads 13.57 and
    // not the binary sum 13.569999999999999.
    const int places = std::max(DecimalsShown(textFromValue(value_)), DecimalsShown(ShortestFixed(singleStep_)));
    setValue(QString::number(value_ + singleStep_ * steps, 'f', places).toDouble());
    selectAll();
}

QValidator::State NumberEdit::validate(QString& input, int& /*pos*/) const
{
    const QRegularExpressionMatch match = NumberShape().match(input);
    if (!match.hasMatch() || match.capturedLength(3) > kMaxTypedDecimals) {
        return QValidator::Invalid;
    }
    const std::optional<double> value = ParseNumber(input);
    if (!value) {
        return QValidator::Intermediate;  // "", "-", "." on the way to a number
    }
    return std::abs(*value) <= kLimit ? QValidator::Acceptable : QValidator::Invalid;
}

void NumberEdit::fixup(QString& input) const
{
    input = textFromValue(value_);
}

QAbstractSpinBox::StepEnabled NumberEdit::stepEnabled() const
{
    if (isReadOnly()) {
        return StepNone;
    }
    StepEnabled enabled = StepNone;
    if (value_ < kLimit) {
        enabled |= StepUpEnabled;
    }
    if (value_ > -kLimit) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

void NumberEdit::TakeEditedText(const QString& text)
{
    const std::optional<double> value = ParseNumber(text);
    if (value && std::abs(*value) <= kLimit && *value != value_) {
        value_ = *value + 0.0;
        emit valueChanged(value_);
    }
}

void NumberEdit::ShowValue()
{
    const QString text = textFromValue(value_);
    if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
    }
}

}  // namespace kx4
