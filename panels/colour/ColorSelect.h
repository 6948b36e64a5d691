// The colour-select button: a tool button whose picture is a swatch of its colour with its
// four corner pixels transparent; a click runs the colour dialog, and OnChange follows every
// OK, also on the colour it had. Setting the colour from code raises nothing. TsColorSelect
// (main window, print preview) and TsColorSelectEx (property frames) are the same button.
#pragma once

#include "platform/gfx/Color32.h"

#include <QImage>
#include <QToolButton>

#include <cstdint>
#include <functional>

namespace plakora {

class TsColorDialogEx;

class TsColorSelect : public QToolButton
{
public:
    explicit TsColorSelect(QWidget* Parent = nullptr);

    TColor ColorValue() const { return FColorValue; }
    void SetColorValue(TColor Value);
    int32_t ImgWidth() const { return FImgWidth; }
    void SetImgWidth(int32_t Value);
    int32_t ImgHeight() const { return FImgHeight; }
    void SetImgHeight(int32_t Value);
    bool StandardDlg() const { return FStandardDlg; }
    void SetStandardDlg(bool Value) { FStandardDlg = Value; }
    // A dialog to reuse; none by default, then each click makes its own.
    TsColorDialogEx* ColorDialog = nullptr;

    // The swatch picture as last made.
    const QImage& Glyph() const { return FGlyph; }
    void UpdateGlyph(bool Repaint);
    // What a click does: the dialog, then OnChange on OK, then OnClick.
    virtual void Click();

    std::function<void(TsColorSelect* Sender)> OnChange;
    std::function<void(TsColorSelect* Sender)> OnClick;

protected:
    void changeEvent(QEvent* Event) override;

private:
    TColor FColorValue = clBlack;
    int32_t FImgWidth = 15;
    int32_t FImgHeight = 15;
    bool FStandardDlg = false;
    QImage FGlyph;
};

class TsColorSelectEx : public TsColorSelect
{
public:
    using TsColorSelect::TsColorSelect;
};

} // namespace plakora
