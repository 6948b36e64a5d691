// The bleed's spin edit: a number kept exactly as set (the text only shows it rounded to the
// edit's decimal places), clamped to 0..maximum, whose change event runs on every setting,
// also when the number stays the same. The step buttons and keys report to the owner, which
// decides what a step does; typing makes the number follow the text, and leaving the edit
// writes the text from the number again.
#pragma once

#include "platform/core/Events.h"

#include <QAbstractSpinBox>

namespace plakora {

class TBleedSpinEdit : public QAbstractSpinBox
{
public:
    explicit TBleedSpinEdit(QWidget* Parent = nullptr);

    double Value() const { return FValue; }
    // Clamps to 0..MaxValue, shows the number and runs OnChange.
    void SetValue(double V);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double V);
    double Increment() const { return FIncrement; }
    void SetIncrement(double V) { FIncrement = V; }
    int DecimalPlaces() const { return FDecimals; }
    // Re-sets the value with the new places (so OnChange runs again).
    void SetDecimalPlaces(int V);

    TEvent<TBleedSpinEdit*> OnChange;
    TEvent<TBleedSpinEdit*> OnUpClick;
    TEvent<TBleedSpinEdit*> OnDownClick;
    TEvent<TBleedSpinEdit*> OnExit;
    TEvent<TBleedSpinEdit*, int> OnKeyDown; // Windows key codes (13 for Enter)

    void stepBy(int Steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    QValidator::State validate(QString& Input, int& Pos) const override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ShowValue();
    void TextEdited(const QString& Text);

    double FValue = 0;
    double FMaxValue = 5.0;
    double FIncrement = 0.5;
    int FDecimals = 3;
};

} // namespace plakora
