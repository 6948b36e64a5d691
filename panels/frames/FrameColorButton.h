// The colour controls of the shape frames: a button that shows a colour as a swatch and lets
// the user choose another one, telling its frame only after the choice is confirmed; and the
// one function through which every frame asks the user for a colour (Qt's colour dialog for
// now; the program's own colour tools take its place there).
#pragma once

#include "platform/gfx/Color32.h"

#include <QToolButton>

#include <functional>

namespace plakora {

// Asks the user for a colour starting from Initial (Windows colour values: red in the lowest
// byte); false when the user cancels.
bool ChooseFrameColor(QWidget* Parent, TColor Initial, TColor& Chosen);

// Answers ChooseFrameColor instead of the dialog (tests); an empty function removes it.
// Answers the previous one.
using TFrameColorChooser = std::function<bool(QWidget* Parent, TColor Initial, TColor& Chosen)>;
TFrameColorChooser SetFrameColorChooser(TFrameColorChooser Chooser);

// A Windows colour as Qt's colour and back (opaque).
QColor FrameColorToQColor(TColor Value);
TColor QColorToFrameColor(const QColor& Value);

class TFrameColorButton : public QToolButton
{
public:
    explicit TFrameColorButton(QWidget* Parent = nullptr);

    TColor Color() const { return FColor; }
    // Shows the colour; raises nothing.
    void SetColor(TColor Value);
    // Raised after the user confirmed a colour in the dialog.
    std::function<void(TFrameColorButton* Sender)> OnChange;

private:
    void Choose();
    void UpdateSwatch();

    TColor FColor = 0;
};

} // namespace plakora
