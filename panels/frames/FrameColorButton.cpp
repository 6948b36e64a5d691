/*
 * Converts between Windows colour values and QColor, passes colour questions and the answering
 * hook on to the shared colour dialog, and re-raises the base button's change event with this
 * class as sender.
 */
#include "FrameColorButton.h"

#include <QColor>

namespace plakora {

QColor FrameColorToQColor(TColor Value)
{
    const auto v = uint32_t(Value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

TColor QColorToFrameColor(const QColor& Value)
{
    return TColor(uint32_t(Value.red()) | uint32_t(Value.green()) << 8 |
                  uint32_t(Value.blue()) << 16);
}

TFrameColorChooser SetFrameColorChooser(TFrameColorChooser Value)
{
    return SetColorDialogHook(std::move(Value));
}

bool ChooseFrameColor(QWidget* Parent, TColor Initial, TColor& Chosen)
{
    return ChooseColorEx(Parent, Initial, Chosen);
}

TFrameColorButton::TFrameColorButton(QWidget* Parent) : TsColorSelectEx(Parent)
{
    SetImgWidth(40);
    SetImgHeight(14);
    // The qualified name is needed: the OnChange declared in this class hides the base's.
    TsColorSelectEx::OnChange = [this](TsColorSelect*) {
        if (OnChange) OnChange(this);
    };
}

} // namespace plakora
