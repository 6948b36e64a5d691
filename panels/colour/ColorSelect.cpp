/*
 * Keeps the button's swatch picture in step with its colour and size, and turns a click into a run
 * of the colour dialog. The setters and an OK in the dialog all end in UpdateGlyph, which rebuilds
 * the picture only when size or fill differ.
 */
#include "ColorSelect.h"

#include "ColorDialogEx.h"

#include <QEvent>
#include <QIcon>
#include <QPixmap>

#include <memory>

namespace plakora {

TsColorSelect::TsColorSelect(QWidget* Parent) : QToolButton(Parent)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    UpdateGlyph(false);
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

void TsColorSelect::SetColorValue(TColor Value)
{
    if (Value == FColorValue) return;
    FColorValue = Value;
    UpdateGlyph(true);
}

void TsColorSelect::SetImgWidth(int32_t Value)
{
    if (Value == FImgWidth) return;
    FImgWidth = Value;
    UpdateGlyph(true);
}

void TsColorSelect::SetImgHeight(int32_t Value)
{
    if (Value == FImgHeight) return;
    FImgHeight = Value;
    UpdateGlyph(true);
}

void TsColorSelect::UpdateGlyph(bool Repaint)
{
    // With no area to draw, the last picture stays as the icon.
    if (FImgWidth <= 0 || FImgHeight <= 0) return;
    const auto c = uint32_t(ColorToRGB(FColorValue));
    const QRgb fill = qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    // The middle pixel stands for the whole fill, since only the corners differ from it.
    if (FGlyph.width() == FImgWidth && FGlyph.height() == FImgHeight &&
        FGlyph.pixel(FImgWidth / 2, FImgHeight / 2) == fill)
        return;
    FGlyph = QImage(FImgWidth, FImgHeight, QImage::Format_ARGB32);
    FGlyph.fill(fill);
    // The corners are the pictures' transparent colour: they round the swatch.
    for (const QPoint p : {QPoint(0, 0), QPoint(FImgWidth - 1, 0), QPoint(0, FImgHeight - 1),
                           QPoint(FImgWidth - 1, FImgHeight - 1)})
        FGlyph.setPixel(p, qRgba(0, 0, 0, 0));
    setIconSize(FGlyph.size());
    setIcon(QIcon(QPixmap::fromImage(FGlyph)));
    if (Repaint) update();
}

void TsColorSelect::changeEvent(QEvent* Event)
{
    QToolButton::changeEvent(Event);
    // A system colour follows the style's palette.
    if ((Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange) &&
        FColorValue < 0) {
        // An empty picture cannot match the size test in UpdateGlyph, so the swatch is certain to
        // be rebuilt.
        FGlyph = QImage();
        UpdateGlyph(true);
    }
}

void TsColorSelect::Click()
{
    std::unique_ptr<TsColorDialogEx> own;
    TsColorDialogEx* dialog = ColorDialog;
    if (!dialog) {
        own = std::make_unique<TsColorDialogEx>(this);
        // A dialog supplied through ColorDialog keeps its own StandardDlg; only the one made here
        // takes the button's.
        own->StandardDlg = FStandardDlg;
        dialog = own.get();
    }
    dialog->Color = FColorValue;
    if (dialog->Execute()) {
        SetColorValue(dialog->Color);
        if (OnChange) OnChange(this);
    }
    // The button's own dialog is destroyed before OnClick, so it is already gone when that handler
    // runs.
    own.reset();
    if (OnClick) OnClick(this);
}

} // namespace plakora
