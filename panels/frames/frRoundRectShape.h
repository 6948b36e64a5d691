// The rounded-rectangle frame: the corner width and height (millimetres, never below 0) of
// every selected rounded rectangle, on top of the polygon frame.
#pragma once

#include "frPolygonShape.h"

class QGroupBox;
class QLabel;

namespace plakora {

class TFrameSpinEdit;

class TfrRoundRectShape : public TfrPolygonShape
{
public:
    explicit TfrRoundRectShape(QWidget* Parent = nullptr);

    void UpdateControls() override;

    void spwidthChange();
    void spheightChange();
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
