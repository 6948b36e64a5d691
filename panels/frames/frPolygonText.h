// The frame of the outline texts: the text base frame with the text itself, applied at every
// keystroke, the symbol dialog, the calendar modes of a text named "Text", "Month" or "Year"
// (the month chosen from the locale's month names, the year from 2000 to 2099), and the
// spacing that stacks several selected texts one under the other. The curved- and
// wavy-text frames build on it.
#pragma once

#include "frTextBaseShape.h"

#include <QStringList>

class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;

namespace plakora {

class TdtpShape;

// The twelve long month names of the user's locale, January first.
QStringList LocaleMonthNames();
// The month a month text shows: its text among the locale's names, else (a card that keeps
// the month in Tag) a Tag of 0 to 11; -1 for none.
int32_t MonthIndexOfText(const QString& Text, int32_t Tag);
// Stacks shapes one under the other: in the order of their tops (the page order among equal
// tops), each from the second on is placed Spacing mm below the bottom of the one before.
// The first does not move.
void StackShapes(std::vector<TdtpShape*> Shapes, float Spacing);

class TfrPolygonText : public TfrTextBaseShape
{
public:
    explicit TfrPolygonText(QWidget* Parent = nullptr);

    void UpdateControls() override;

    // Handlers of the controls.
    void edTextExit(); // every change of the text
    void sComboMonth1Change();
    void sComboYear1Change();
    void sText1Click();
    void sMonth1Click();
    void sYear1Click();
    void symbolbuttonClick();
    void mxSymbolDlg1InsertSymbol(QChar Chr);
    void odstepChange();

    QLineEdit* edText = nullptr;
    QRadioButton* sText1 = nullptr;
    QRadioButton* sMonth1 = nullptr;
    QRadioButton* sYear1 = nullptr;
    QComboBox* sComboMonth1 = nullptr;
    QComboBox* sComboYear1 = nullptr;
    QLabel* lbSpacing = nullptr;
    QDoubleSpinBox* odstep = nullptr;

private:
    void SetModeName(const char* Name);
    // Once several differing texts were shown, the edit stays disabled for the frame's life.
    bool FTextDisabled = false;
};

} // namespace plakora
