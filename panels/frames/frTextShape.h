// The frame of the plain (device-drawn) text shape: the text base frame with the text itself,
// applied when the edit is left, and auto-size.
#pragma once

#include "frTextBaseShape.h"

class QLineEdit;

namespace plakora {

class TfrTextShape : public TfrTextBaseShape
{
public:
    explicit TfrTextShape(QWidget* Parent = nullptr);

    void UpdateControls() override;

    // Handlers of the controls.
    void edTextExit();
    void chbAutoSizeClick();
    void cbbAlignmentChange();

    QLabel* Label11 = nullptr;
    QLineEdit* edText = nullptr;
    QCheckBox* chbAutoSize = nullptr;
    QLabel* lbAlignment = nullptr;
    QComboBox* cbbAlignment = nullptr;
};

} // namespace plakora
