/*
 * Draws the rulers and the corner piece between them, and turns mouse input on them into events. A
 * repaint runs paintEvent, which lets Paint draw into an image, lets PaintOverlay change its
 * pixels and then copies the image to the widget. A ruler stores no computed marks: DrawTicks asks
 * CurrentScale, which passes length, unit, zoom and offset to ComputeRulerScale. So a setter for
 * one of these values only has to store it and ask for a repaint. The corner uses the same text
 * height as the rulers, so its bands can meet theirs.
 */
#include "engine/view/dtpRuler.h"

#include "Rounding.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plakora {

namespace {

QColor ToQColor(TColor c)
{
    return QColor::fromRgb(Color32(c, 255));
}

// Rulers are never longer than this many ticks or labels; beyond it nothing is drawn.
constexpr double kMaxMarks = 100000;

} // namespace

int32_t RoundHalfUp(double v)
{
    if (!std::isfinite(v)) return 0;
    const double t = std::trunc(v);
    return SaturateToInt32(v - t >= 0.5 ? t + 1 : t);
}

// Picks a label spacing from the number of units that fit in 40 pixels, then lists the labels and
// ticks along the ruler. Offset is in pixels, since it is subtracted from pixel positions. For
// Length 200, one pixel per unit and Offset 0, labels stand at 0, 50, 100, 150 and 200, with a
// tick every 5 pixels.
TRulerScale ComputeRulerScale(int32_t Length, double PixPerUnit, double Offset, TRulerUnit Units)
{
    TRulerScale s;
    // Unusable input returns a scale with empty lists. The lower limit on PixPerUnit also bounds
    // the loop below to about ten rounds, and the limit on Offset keeps the mark numbers within
    // int64_t.
    if (Length <= 0 || !std::isfinite(PixPerUnit) || !(PixPerUnit > 1e-9) ||
        !std::isfinite(Offset) || std::fabs(Offset) > 1e12)
        return s;
    // The units in 40 pixels are split into a power of ten and a rest of at most 10. At one pixel
    // per unit, 40 becomes step 10 and e 4, which selects a spacing of 5 * step = 50 below.
    double e = 40 / PixPerUnit;
    double step = 1;
    while (e > 10) {
        step *= 10;
        e /= 10;
    }
    double spacing = step;
    int32_t f = 10, t = 5;
    // Inches keep a power of ten between labels and divide it by powers of two instead of tenths.
    // At 90 pixels per inch e is about 0.444, so each inch gets 16 ticks about 5.6 pixels apart,
    // with every fourth one long.
    if (Units == ruInch) {
        if (e < 0.12) {
            f = 64;
            t = 4;
        } else if (e < 0.21) {
            f = 32;
            t = 4;
        } else if (e < 0.49) {
            f = 16;
            t = 4;
        } else if (e < 0.7) {
            f = 8;
            t = 2;
        } else if (e < 1) {
            f = 4;
            t = 2;
        } else {
            f = 2;
            t = 1;
        }
    } else if (e < 1.2) {
        t = 5;
    } else if (e < 2.5) {
        spacing = 2 * step;
        t = 5;
    } else if (e < 6) {
        spacing = 5 * step;
        t = 2;
    } else {
        spacing = 10 * step;
        t = 5;
    }
    s.LabelSpacing = spacing;
    s.Subdivisions = f;
    s.LongPeriod = t;
    const double b = spacing * PixPerUnit;
    // Rounding outward takes in the mark at or before the start and the one at or after the end,
    // so a label centred just outside can still show its visible part.
    const double k0 = std::floor(Offset / b), k1 = std::ceil((Length + Offset) / b);
    const double b2 = b / f;
    const double j0 = std::floor(Offset / b2), j1 = std::ceil((Length + Offset) / b2);
    // Checked before either list is filled, so a scale with too many marks gets none rather than
    // some of them. The spacing fields stay set.
    if (!(b2 > 0) || k1 - k0 > kMaxMarks || j1 - j0 > kMaxMarks) return s;
    // Each position comes from its index instead of a running sum, so rounding errors do not build
    // up along the ruler.
    for (int64_t k = int64_t(k0); k <= int64_t(k1); ++k)
        s.Labels.push_back({RoundHalfUp(b * double(k) - Offset), int64_t(spacing * double(k))});
    // Tick 0 is the zero of the scale, so long ticks stay on the same values while the view
    // scrolls. The remainder test holds for negative ticks too: -10 % 5 is 0.
    for (int64_t j = int64_t(j0); j <= int64_t(j1); ++j)
        s.Ticks.push_back({RoundHalfUp(b2 * double(j) - Offset), j % t == 0});
    return s;
}

// --- common ground -------------------------------------------------------------------------

TdtpRsBaseRuler::TdtpRsBaseRuler(QWidget* Parent) : QWidget(Parent)
{
    // TextHeight follows this font, and the bands and label places are worked out from it, so
    // another size moves them too.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
}

// Setting the value a field already has returns early, so repeated calls cost no repaint.
#define DTP_RULER_SETTER(Class, Setter, Type, Field)                                               \
    void Class::Setter(Type Value)                                                                 \
    {                                                                                              \
        if (Value == Field) return;                                                                \
        Field = Value;                                                                             \
        update();                                                                                  \
    }

DTP_RULER_SETTER(TdtpRsBaseRuler, SetFlat, bool, FFlat)
DTP_RULER_SETTER(TdtpRsBaseRuler, SetScaleColor, TColor, FScaleColor)
DTP_RULER_SETTER(TdtpRsBaseRuler, SetTickColor, TColor, FTickColor)
DTP_RULER_SETTER(TdtpRsBaseRuler, SetColor, TColor, FColor)
DTP_RULER_SETTER(TdtpRsBaseRuler, SetFontColor, TColor, FFontColor)

void TdtpRsBaseRuler::SetUnits(TRulerUnit /*Value*/) {}

void TdtpRsBaseRuler::paintEvent(QPaintEvent* /*e*/)
{
    // An image without area is null and cannot be painted on.
    if (width() <= 0 || height() <= 0) return;
    // The picture is drawn whole into an image, where the hair line can be inverted.
    QImage picture(width(), height(), QImage::Format_RGB32);
    {
        // The inner block ends this painter before PaintOverlay writes to the image's memory
        // directly.
        QPainter p(&picture);
        Paint(p);
    }
    PaintOverlay(picture);
    QPainter w(this);
    w.drawImage(0, 0, picture);
}

void TdtpRsBaseRuler::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Text is measured anew at each paint, so a repaint is enough to follow a new font.
    if (e->type() == QEvent::FontChange) update();
}

void TdtpRsBaseRuler::Paint(QPainter& Canvas)
{
    // A new QImage has undefined pixels, so this fill must cover the whole area first. The
    // overriding Paint methods call it before they draw.
    FillRect(Canvas, 0, 0, width(), height(), FColor);
}

int32_t TdtpRsBaseRuler::TextHeight() const
{
    return QFontMetrics(font()).height();
}

int32_t TdtpRsBaseRuler::TextWidth(const QString& Text) const
{
    return QFontMetrics(font()).horizontalAdvance(Text);
}

void TdtpRsBaseRuler::FillRect(QPainter& Canvas, int32_t L, int32_t T, int32_t R, int32_t B,
                               TColor C) const
{
    // R and B are exclusive. On a widget too small for its bands the bounds cross, and nothing is
    // drawn.
    if (R <= L || B <= T) return;
    Canvas.fillRect(QRect(L, T, R - L, B - T), ToQColor(C));
}

void TdtpRsBaseRuler::DrawRaisedEdge(QPainter& Canvas) const
{
    // Two pixels: a light outer and a white inner line at the top and left, a dark outer
    // and a grey inner line at the bottom and right.
    const int32_t W = width(), H = height();
    // The order decides the corners: later lines overwrite earlier ones, so the dark outer line
    // owns the bottom left and top right pixels.
    FillRect(Canvas, 0, 0, W, 1, cl3DLight);
    FillRect(Canvas, 0, 0, 1, H, cl3DLight);
    FillRect(Canvas, 1, 1, W - 1, 2, clBtnHighlight);
    FillRect(Canvas, 1, 1, 2, H - 1, clBtnHighlight);
    FillRect(Canvas, 1, H - 2, W - 1, H - 1, clBtnShadow);
    FillRect(Canvas, W - 2, 1, W - 1, H - 1, clBtnShadow);
    FillRect(Canvas, 0, H - 1, W, H, cl3DDkShadow);
    FillRect(Canvas, W - 1, 0, W, H, cl3DDkShadow);
}

void TdtpRsBaseRuler::DrawText(QPainter& Canvas, int32_t X, int32_t Y, const QString& Text,
                               int32_t Angle) const
{
    // Saving and restoring keeps the shift and rotation away from the next label and the ticks,
    // which use the same painter.
    Canvas.save();
    Canvas.setFont(font());
    Canvas.setPen(ToQColor(FFontColor));
    Canvas.setBackgroundMode(Qt::TransparentMode);
    // Moving the origin before rotating turns the text about (X, Y). At 90 the cell lies to the
    // right of X and runs up from Y; at 270 it lies to the left of X and runs down.
    Canvas.translate(X, Y);
    if (Angle == 90)
        Canvas.rotate(-90);
    else if (Angle == 270)
        Canvas.rotate(90);
    // drawText takes the baseline, so the ascent is added to get there from the top of the cell.
    Canvas.drawText(0, QFontMetrics(font()).ascent(), Text);
    Canvas.restore();
}

// --- the ruler -----------------------------------------------------------------------------

TdtpRsRuler::TdtpRsRuler(QWidget* Parent) : TdtpRsBaseRuler(Parent)
{
    resize(200, 33);
}

void TdtpRsRuler::SetDirection(TRulerDir Value)
{
    // Read before FDirection changes. A turn between horizontal and vertical swaps width and
    // height, while a change from top to bottom only repaints.
    const bool wasHorizontal = IsHorizontal();
    FDirection = Value;
    if (wasHorizontal != IsHorizontal()) resize(height(), width());
    update();
}

DTP_RULER_SETTER(TdtpRsRuler, SetHairLine, bool, FHairLine)
DTP_RULER_SETTER(TdtpRsRuler, SetHairLineStyle, THairLineStyle, FHairLineStyle)
DTP_RULER_SETTER(TdtpRsRuler, SetOffset, double, FOffset)
DTP_RULER_SETTER(TdtpRsRuler, SetShowMinus, bool, FShowMinus)
DTP_RULER_SETTER(TdtpRsRuler, SetScreenDpm, double, FScreenDpm)
DTP_RULER_SETTER(TdtpRsRuler, SetScale, double, FScale)
DTP_RULER_SETTER(TdtpRsRuler, SetUnits, TRulerUnit, FUnits)
#undef DTP_RULER_SETTER

double TdtpRsRuler::PixPerUnit() const
{
    // FScreenDpm counts pixels per millimetre. With its default of 90 / 25.4 a centimetre is about
    // 35.4 pixels and an inch 90, before the zoom. A unit without a case here counts as one pixel.
    double p = 1;
    switch (FUnits) {
    case ruCenti:
        p = FScreenDpm * 10;
        break;
    case ruMilli:
        p = FScreenDpm;
        break;
    case ruInch:
        p = FScreenDpm * 25.4;
        break;
    default:
        break;
    }
    return p * FScale;
}

TRulerScale TdtpRsRuler::CurrentScale() const
{
    return ComputeRulerScale(IsHorizontal() ? width() : height(), PixPerUnit(), FOffset, FUnits);
}

void TdtpRsRuler::Paint(QPainter& Canvas)
{
    TdtpRsBaseRuler::Paint(Canvas);
    if (!FFlat) DrawRaisedEdge(Canvas);
    // x keeps the band's ends clear of the raised edge, which is two pixels wide.
    const int32_t h = TextHeight(), x = FFlat ? 1 : 2;
    const int32_t W = width(), H = height();
    // The band stays 8 pixels away from the side that carries the ticks, which leaves room for the
    // long ones. With a height of 33 and a text height of 13, a top ruler fills rows 13 to 24 and
    // its long ticks take rows 26 to 32.
    switch (FDirection) {
    case rdTop:
        FillRect(Canvas, x, H - h - 7, W - x, H - 8, FScaleColor);
        break;
    case rdBottom:
        FillRect(Canvas, x, 8, W - x, h + 7, FScaleColor);
        break;
    case rdLeft:
        FillRect(Canvas, W - h - 6, x, W - 8, H - x, FScaleColor);
        break;
    case rdRight:
        FillRect(Canvas, 8, x, h + 6, H - x, FScaleColor);
        break;
    }
    // Comes after the band, because the labels are drawn on top of it.
    DrawTicks(Canvas);
}

void TdtpRsRuler::DrawTicks(QPainter& Canvas) const
{
    const TRulerScale s = CurrentScale();
    const int32_t W = width(), H = height(), h = TextHeight();
    for (const auto& l : s.Labels) {
        // Without FShowMinus a label shows its magnitude, so -50 reads 50.
        const QString text = QString::number(FShowMinus ? l.Value : std::llabs(l.Value));
        const int32_t w = TextWidth(text), q = l.Pos;
        switch (FDirection) {
        case rdTop:
            DrawText(Canvas, q - w / 2, H - h - 8, text, 0);
            break;
        case rdBottom:
            DrawText(Canvas, q - w / 2, 8, text, 0);
            break;
        case rdLeft:
            // This text runs upward, so it starts half its width below the mark; the other
            // directions start half a width before it.
            DrawText(Canvas, W - h - 7, q + w / 2, text, 90);
            break;
        case rdRight:
            // The turned cell lies to the left of its anchor, hence the text height in X.
            DrawText(Canvas, h + 7, q - w / 2, text, 270);
            break;
        }
    }
    // Each tick is a line whose end point is left out: 7 pixels long, 5 short.
    for (const auto& t : s.Ticks) {
        const int32_t n = t.Long ? 7 : 5, q = t.Pos;
        switch (FDirection) {
        case rdTop:
            FillRect(Canvas, q, H - n, q + 1, H, FTickColor);
            break;
        case rdBottom:
            FillRect(Canvas, q, 0, q + 1, n, FTickColor);
            break;
        case rdLeft:
            FillRect(Canvas, W - n, q, W, q + 1, FTickColor);
            break;
        case rdRight:
            FillRect(Canvas, 0, q, n, q + 1, FTickColor);
            break;
        }
    }
}

QRect TdtpRsRuler::HairLineRect(int32_t P) const
{
    // -1 stands for no hair line.
    if (P == -1) return {};
    const int32_t W = width(), H = height(), h = TextHeight(), a = h + 6;
    // The line is the last pixel before P; the rectangle runs from the ruler's start to P.
    const int32_t from = FHairLineStyle == hlsLine ? P - 1 : 1;
    // Crossed bounds become a null rectangle, which united ignores and the loops of PaintOverlay
    // skip. With hlsRect and P 0, for example, the span from 1 to 0 is empty.
    auto rect = [](int32_t l, int32_t t, int32_t r, int32_t b) {
        return (r <= l || b <= t) ? QRect() : QRect(l, t, r - l, b - t);
    };
    switch (FDirection) {
    case rdTop:
        return rect(from, H - h - 7, P, H - 8);
    case rdBottom:
        return rect(from, 8, P, FHairLineStyle == hlsLine ? a : h + 7);
    case rdLeft:
        return rect(W - a, from, W - 8, P);
    case rdRight:
        return rect(8, from, a, P);
    }
    return {};
}

void TdtpRsRuler::SetHairLinePos(int32_t Value)
{
    if (Value == FHairLinePos) return;
    // The old line goes and the new one comes with the repaint of both places.
    const QRect old = HairLineRect(FHairLinePos);
    FHairLinePos = Value;
    // The position is stored even while the hair line is off; SetHairLine repaints the whole ruler
    // when it is switched on.
    if (FHairLine) update(old.united(HairLineRect(FHairLinePos)));
}

void TdtpRsRuler::PaintOverlay(QImage& Picture)
{
    if (!FHairLine || FHairLinePos == -1) return;
    // P can lie off the ruler, so clipping to the picture keeps the direct writes inside its
    // memory. The bottom and right of a QRect are inclusive, hence the <= in the loops.
    const QRect r = HairLineRect(FHairLinePos).intersected(Picture.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(Picture.scanLine(y));
        // Flipping the 24 colour bits turns white into black and leaves the top byte alone. Each
        // repaint starts from a new picture, so an old line never has to be flipped back.
        for (int x = r.left(); x <= r.right(); ++x)
            row[x] ^= 0x00FFFFFFu;
    }
}

void TdtpRsRuler::PassMouse(QMouseEvent* e, uint32_t Msg)
{
    e->accept();
    uint32_t keys = 0;
    const Qt::MouseButtons b = e->buttons();
    const Qt::KeyboardModifiers m = e->modifiers();
    if (b & Qt::LeftButton) keys |= RulerKeys::LButton;
    if (b & Qt::RightButton) keys |= RulerKeys::RButton;
    if (b & Qt::MiddleButton) keys |= RulerKeys::MButton;
    if (m & Qt::ShiftModifier) keys |= RulerKeys::Shift;
    if (m & Qt::ControlModifier) keys |= RulerKeys::Control;
    if (m & Qt::AltModifier) keys |= RulerKeys::Alt;
    // On a release, buttons() no longer holds the released button, so the left release is let
    // through by its message. Anything else passes only while the left button is held: a lone
    // right press is accepted but not sent on.
    if (Msg != RulerMessages::LButtonUp && !(keys & RulerKeys::LButton)) return;
    const QPoint p = e->position().toPoint();
    TRulerMessage msg{Msg, p.x(), p.y(), keys};
    Fire(OnRulerEvent, static_cast<TdtpRulerLink*>(this), msg);
}

namespace {

// Only the left button has a double-click message; a second right or middle press counts as a
// plain press.
uint32_t PressMessage(Qt::MouseButton b, bool Double)
{
    switch (b) {
    case Qt::LeftButton:
        return Double ? RulerMessages::LButtonDblClk : RulerMessages::LButtonDown;
    case Qt::RightButton:
        return RulerMessages::RButtonDown;
    case Qt::MiddleButton:
        return RulerMessages::MButtonDown;
    default:
        return 0;
    }
}

} // namespace

void TdtpRsRuler::mousePressEvent(QMouseEvent* e)
{
    // The ruler keeps the mouse while the left button is down, so a guide can be dragged
    // over the view; the cursor shows which way the guide will run.
    if (e->button() == Qt::LeftButton)
        setCursor(IsHorizontal() ? Qt::SplitVCursor : Qt::SplitHCursor);
    PassMouse(e, PressMessage(e->button(), false));
}

void TdtpRsRuler::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt delivers the second press of a double click here instead of to mousePressEvent.
    PassMouse(e, PressMessage(e->button(), true));
}

void TdtpRsRuler::mouseMoveEvent(QMouseEvent* e)
{
    PassMouse(e, RulerMessages::MouseMove);
}

void TdtpRsRuler::mouseReleaseEvent(QMouseEvent* e)
{
    uint32_t msg = 0;
    switch (e->button()) {
    case Qt::LeftButton:
        msg = RulerMessages::LButtonUp;
        // The cursor is back to normal before PassMouse runs the handlers.
        unsetCursor();
        break;
    case Qt::RightButton:
        msg = RulerMessages::RButtonUp;
        break;
    case Qt::MiddleButton:
        msg = RulerMessages::MButtonUp;
        break;
    default:
        break;
    }
    PassMouse(e, msg);
}

// --- the corner ----------------------------------------------------------------------------

TdtpRsRulerCorner::TdtpRsRulerCorner(QWidget* Parent) : TdtpRsBaseRuler(Parent)
{
    resize(24, 24);
    setToolTip(QString());
}

void TdtpRsRulerCorner::SetPosition(TCornerPos Value)
{
    if (Value == FPosition) return;
    FPosition = Value;
    update();
}

void TdtpRsRulerCorner::SetUnits(TRulerUnit Value)
{
    if (Value == FUnits) return;
    FUnits = Value;
    static const char* const texts[] = {"cm", "mm", "in", "px", ""};
    static const char* const hints[] = {"centimeter", "millimeter", "inch", "pixel", ""};
    // Both tables are indexed by the unit's number, so they must keep the order of TRulerUnit.
    // Numbers above 4 use the last, empty entry.
    const size_t i = std::min<size_t>(size_t(Value), 4);
    FUStr = QString::fromLatin1(texts[i]);
    setToolTip(QString::fromLatin1(hints[i]));
    update();
}

void TdtpRsRulerCorner::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() == Qt::LeftButton) FPressed = true;
}

void TdtpRsRulerCorner::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    // A click needs the left button pressed and released on the corner; dragging off it before
    // letting go cancels the click.
    const bool click = FPressed && rect().contains(e->position().toPoint());
    FPressed = false;
    if (click) Fire(OnClick, this);
}

void TdtpRsRulerCorner::Paint(QPainter& Canvas)
{
    TdtpRsBaseRuler::Paint(Canvas);
    if (!FFlat) DrawRaisedEdge(Canvas);
    const int32_t W = width(), H = height();
    const int32_t h = TextHeight(), a = h + 6, x = FFlat ? 1 : 2;
    const int32_t tw = TextWidth(FUStr);
    // Each position fills two overlapping rectangles, an L whose arms run to the sides where the
    // rulers join. For cpLeftTop the first has the rows of a top ruler's band, H - h - 7 to H - 8,
    // and the second the columns of a left ruler's band. Both are measured from the bottom and
    // right edges, so the bands meet when those edges line up.
    switch (FPosition) {
    case cpLeftTop:
        FillRect(Canvas, W - a, H - a - 1, W - x, H - 8, FScaleColor);
        FillRect(Canvas, W - a, H - a, W - 8, H - x, FScaleColor);
        DrawText(Canvas, W - a + 1 + (a - 2 - tw) / 2, H - a - 1, FUStr, 0);
        break;
    case cpRightTop:
        FillRect(Canvas, x, H - a - 1, a, H - 8, FScaleColor);
        FillRect(Canvas, 8, H - a, a, H - x, FScaleColor);
        DrawText(Canvas, (a - tw) / 2 + 2, H - a, FUStr, 0);
        break;
    case cpLeftBottom:
        FillRect(Canvas, W - a, 8, W - x, h + 7, FScaleColor);
        FillRect(Canvas, W - a, x, W - 8, a, FScaleColor);
        DrawText(Canvas, W - a + 1 + (a - 2 - tw) / 2, 8, FUStr, 0);
        break;
    case cpRightBottom:
        FillRect(Canvas, x, 8, a, h + 7, FScaleColor);
        FillRect(Canvas, 8, x, a, a, FScaleColor);
        DrawText(Canvas, (a - tw) / 2 + 2, 8, FUStr, 0);
        break;
    }
}

} // namespace plakora
