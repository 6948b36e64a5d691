// The star frame: the number of arms (4 to 20) and how deep the sides are indented (1 to 99
// percent) of every selected star, on top of the polygon frame. Stars keep their aspect.
#pragma once

#include "frPolygonShape.h"

class QGroupBox;
class QLabel;

namespace plakora {

class TFrameSpinEdit;

class TfrStarShape : public TfrPolygonShape
{
public:
    explicit TfrStarShape(QWidget* Parent = nullptr);

    void UpdateControls() override;

    void spwidthChange();
    void spheightChange();
    // Apply the arms and the indentation, corrected into their ranges first.
    void edCornerWidthExit();
    void edCornerHeightExit();

    // The write-back guard of the two edits.
    bool DontChange = false;

    QGroupBox* sGroupBox3 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    TFrameSpinEdit* spwidth = nullptr;
    TFrameSpinEdit* spheight = nullptr;
};

} // namespace plakora
