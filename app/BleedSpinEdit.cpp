// The bleed's spin edit.
#include "BleedSpinEdit.h"

#include "platform/core/NumberText.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace plakora {

TBleedSpinEdit::TBleedSpinEdit(QWidget* Parent) : QAbstractSpinBox(Parent)
{
    setKeyboardTracking(true);
    setAccelerated(false);
    // textEdited reports typing only, not setText, so ShowValue cannot come back through
    // TextEdited and replace the exact number with its rounded text.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { TextEdited(t); });
    ShowValue();
}

void TBleedSpinEdit::ShowValue()
{
    lineEdit()->setText(QString::number(FValue, 'f', FDecimals));
}

void TBleedSpinEdit::SetValue(double V)
{
    // NaN would pass through the clamp, and infinity becomes 0 here, not the maximum.
    if (!std::isfinite(V)) V = 0;
    FValue = std::clamp(V, 0.0, FMaxValue);
    ShowValue();
    Fire(OnChange, this);
}

void TBleedSpinEdit::SetMaxValue(double V)
{
    // Never below 0, so the bounds given to std::clamp stay in order. Lowering the number here
    // does not run OnChange.
    FMaxValue = std::max(0.0, V);
    if (FValue > FMaxValue) {
        FValue = FMaxValue;
        ShowValue();
    }
}

void TBleedSpinEdit::SetDecimalPlaces(int V)
{
    if (V == FDecimals) return;
    FDecimals = std::clamp(V, 0, 10);
    SetValue(FValue);
}

void TBleedSpinEdit::stepBy(int Steps)
{
    // Only reports, once per step: three steps up run OnUpClick three times, and FValue changes
    // only if a handler sets it.
    for (int i = 0; i < std::abs(Steps); ++i)
        Fire(Steps > 0 ? OnUpClick : OnDownClick, this);
}

QValidator::State TBleedSpinEdit::validate(QString& Input, int&) const
{
    const QString t = Input.trimmed();
    if (t.isEmpty() || t == u'-' || t == u'.' || t == u',') return QValidator::Intermediate;
    return TextToFloat(t) ? QValidator::Acceptable : QValidator::Invalid;
}

void TBleedSpinEdit::TextEdited(const QString& Text)
{
    // The number follows the text, clamped; the text stays as typed until the edit is left.
    const auto v = TextToFloat(Text.trimmed());
    // With a maximum of 5, typing "9" sets 5 while the text still reads "9"; unreadable text
    // counts as 0.
    FValue = std::clamp(v ? *v : 0.0, 0.0, FMaxValue);
    Fire(OnChange, this);
}

void TBleedSpinEdit::focusOutEvent(QFocusEvent* e)
{
    // Rewritten before OnExit runs, so its handler finds text and number in agreement.
    ShowValue();
    QAbstractSpinBox::focusOutEvent(e);
    Fire(OnExit, this);
}

void TBleedSpinEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Fire(OnKeyDown, this, 13);
        // Accepted and kept from the base class, so Enter does not travel on to a parent such as a
        // dialog.
        e->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(e);
}

} // namespace plakora
