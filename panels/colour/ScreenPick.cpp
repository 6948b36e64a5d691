/*
 * Runs an eyedropper pick on a frozen picture by hanging handlers on a modal screen form. Moves
 * recolour the swatch, a press records the result, and the press or the release closes the form so
 * that the blocking call returns. The handlers refer to locals of the function, which works
 * because it stays in ShowModal while they are in use.
 */
#include "ScreenPick.h"

#include "ColorCells.h"
#include "ScreenWin.h"

#include <QPainter>

namespace plakora {

TColor RunCapturePick(const TScreenCapture& Capture, const TCapturePick& Pick)
{
    if (Capture.Picture.isNull()) return clNone;
    TScreenForm form;
    form.PixelSource = [&](QPoint Global) { return Capture.PixelAt(Global); };
    auto* swatch = new TColorSwatch(Pick.RoundedSwatch, &form);
    swatch->SetColor(Pick.StartColor);
    TColor picked = clNone;
    form.OnPaint = [&](TScreenForm* F, QPainter& P) {
        P.drawImage(QPoint(0, 0) + (Capture.Origin - F->geometry().topLeft()), Capture.Picture);
    };
    form.OnMouseMove = [&](TScreenForm*, QPoint Global) {
        const TColor c = Capture.PixelAt(Global);
        if (c == clNone) return;
        swatch->SetColor(c);
        if (Pick.OnMove) Pick.OnMove(c);
    };
    form.OnMouseDown = [&](TScreenForm* F, Qt::MouseButton, QPoint Global) {
        const TColor c = Capture.PixelAt(Global);
        // A press outside the picture picks nothing but still ends the pick when EndOnPress is
        // set.
        if (c != clNone) {
            picked = c;
            if (Pick.OnPick) Pick.OnPick(c);
        }
        if (Pick.EndOnPress) F->close();
    };
    form.OnMouseUp = [&](TScreenForm* F, Qt::MouseButton, QPoint) {
        if (!Pick.EndOnPress) F->close();
    };
    form.OnKeyDown = [&](TScreenForm* F, int Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Escape) F->close();
    };
    // The form needs its desktop position before the swatch is placed, since the swatch rectangle
    // is converted relative to the form's corner.
    form.CoverDesktop();
    swatch->setGeometry(QRect(Pick.SwatchRect.topLeft() - form.geometry().topLeft(),
                              Pick.SwatchRect.size()));
    form.ShowModal();
    return picked;
}

} // namespace plakora
