#pragma once

#include <QAbstractSpinBox>

namespace kx4 {

// Numeric spin edit of the dialogs: a text field with up and down buttons whose
// value is a double. `decimals` is how many decimals the field shows at least;
// it never rounds what the operator typed: 4.9 in a field without decimals stays
// 4.9 (shown and returned), so a caller that truncates sees 4, not 5. No range is
// enforced beyond ±kLimit, which keeps every value convertible to a 64-bit integer.
class NumberEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged USER true)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(double singleStep READ singleStep WRITE setSingleStep)

public:
    static constexpr double kLimit = 1e15;
    static constexpr int kMaxTypedDecimals = 10;

    explicit NumberEdit(QWidget* parent = nullptr);

    double value() const { return value_; }
    // Clamped to ±kLimit; NaN is ignored.
    void setValue(double value);
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);
    double singleStep() const { return singleStep_; }
    void setSingleStep(double step) { singleStep_ = step; }

    // The text the field shows for a value: `decimals` fixed decimals, or more
    // when the value has digits those would hide.
    QString textFromValue(double value) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    void valueChanged(double value);

protected:
    StepEnabled stepEnabled() const override;

private:
    void TakeEditedText(const QString& text);
    void ShowValue();

    double value_ = 0.0;
    int decimals_ = 0;
    double singleStep_ = 1.0;
};

}  // namespace kx4
