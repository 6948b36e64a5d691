// The colour controls of the shape frames: the one function through which a frame asks the
// user for a colour (the program's colour dialog) and a colour-select button that tells its
// frame only after a choice is confirmed.
#pragma once

#include "panels/colour/ColorDialogEx.h"
#include "panels/colour/ColorSelect.h"
#include "platform/gfx/Color32.h"

#include <functional>

namespace plakora {

// Asks the user for a colour starting from Initial (Windows colour values: red in the lowest
// byte); false when the user cancels.
bool ChooseFrameColor(QWidget* Parent, TColor Initial, TColor& Chosen);

// Answers every colour dialog instead of the user (tests); an empty function removes it.
// Answers the previous one.
using TFrameColorChooser = TColorDialogHook;
TFrameColorChooser SetFrameColorChooser(TFrameColorChooser Chooser);

// A Windows colour as Qt's colour and back (opaque).
QColor FrameColorToQColor(TColor Value);
TColor QColorToFrameColor(const QColor& Value);

// A colour-select button with the frames' names for its colour and its event.
class TFrameColorButton : public TsColorSelectEx
{
public:
    explicit TFrameColorButton(QWidget* Parent = nullptr);

    TColor Color() const { return ColorValue(); }
    // Shows the colour; raises nothing.
    void SetColor(TColor Value) { SetColorValue(Value); }
    // Raised after the user confirmed a colour in the dialog.
    std::function<void(TFrameColorButton* Sender)> OnChange;
};

} // namespace plakora
