// The line frame: the width of every selected line and the style, width and length of the
// arrow heads at its two ends, on top of the polygon frame (a line is drawn in its fill
// colour).
#pragma once

#include "frPolygonShape.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;

namespace plakora {

class TfrLineShape : public TfrPolygonShape
{
public:
    explicit TfrLineShape(QWidget* Parent = nullptr);

    void UpdateControls() override;

    void edLineWidth2Exit();
    void cbbArrow1StyleChange();
    void cbbArrow2StyleChange();
    void edArrow1Width2Exit();
    void edArrow2Width2Exit();
    void edArrow1Leng2thExit();
    void edArrow2Le3ngthExit();

    QGroupBox* sGroupBox3 = nullptr;
    QDoubleSpinBox* edLineWidth = nullptr;
    QComboBox* cbbArrow1Style = nullptr;
    QComboBox* cbbArrow2Style = nullptr;
    QDoubleSpinBox* edArrow1Width = nullptr;
    QDoubleSpinBox* edArrow2Width = nullptr;
    QDoubleSpinBox* edArrow1Length = nullptr;
    QDoubleSpinBox* edArrow2Length = nullptr;

private:
    void ArrowStyleChange(int32_t Index, QComboBox* Box);
    void ArrowSizeChange(int32_t Index, bool Width, QDoubleSpinBox* Edit);
};

} // namespace plakora
