/*
 * Draws a saturation/value square and a hue bar into a bitmap, which paintEvent copies to the
 * widget, and turns mouse positions into colours. The markers are inverted pixels in that same
 * bitmap, so ToggleMarkers both draws and erases them. A change therefore runs in a fixed order:
 * toggle the markers off, change the fields, redraw what depends on them, toggle the markers on.
 * The setters and SelectAt follow this order, and the mouse handlers go through SelectAt, which
 * also raises OnChange.
 */
#include "HSVBoxEx.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Nearest whole number, halves to even (the default rounding mode).
int32_t RoundEven(double X)
{
    return int32_t(std::nearbyint(X));
}

uint8_t Scale99To255(int32_t X)
{
    // Maps the coarse scale to a byte: 50 gives 128.8, so 129, and 99 gives 255.
    return uint8_t(std::clamp(RoundEven(X / 99.0 * 255.0), 0, 255));
}

TColor ColorOf(uint8_t R, uint8_t G, uint8_t B)
{
    return TColor(uint32_t(R) | uint32_t(G) << 8 | uint32_t(B) << 16);
}

} // namespace

void HsvToRgb99(int32_t H, int32_t S, int32_t V, uint8_t& R, uint8_t& G, uint8_t& B)
{
    // The remainder of a negative hue is negative, so one turn is added: -30 becomes 330.
    H %= 360;
    if (H < 0) H += 360;
    S = std::clamp(S, 0, 99);
    V = std::clamp(V, 0, 99);
    int32_t r = V, g = V, b = V;
    if (S != 0) {
        const int32_t i = H / 60;
        const int32_t f = H % 60;
        const int32_t p = V - V * S / 99;
        // 5940 is 99 * 60, the saturation scale times the degrees in a sector. For hue 30 with S
        // and V 99, f is 30 and t is 99 - 49 = 50 in whole numbers, so the channels come out as
        // 255, 129, 0.
        const int32_t q = V - V * S * f / 5940;
        const int32_t t = V - V * S * (60 - f) / 5940;
        switch (i) {
        case 0: r = V, g = t, b = p; break;
        case 1: r = q, g = V, b = p; break;
        case 2: r = p, g = V, b = t; break;
        case 3: r = p, g = q, b = V; break;
        case 4: r = t, g = p, b = V; break;
        default: r = V, g = p, b = q; break;
        }
    }
    R = Scale99To255(r);
    G = Scale99To255(g);
    B = Scale99To255(b);
}

void RgbToHsv99(uint8_t R, uint8_t G, uint8_t B, int32_t& H, int32_t& S, int32_t& V)
{
    // Rounding to 0..99 first merges near colours: 200, 201, 200 all become 78 and count as grey.
    const int32_t r = RoundEven(R / 255.0 * 99.0);
    const int32_t g = RoundEven(G / 255.0 * 99.0);
    const int32_t b = RoundEven(B / 255.0 * 99.0);
    V = std::max({r, g, b});
    const int32_t d = V - std::min({r, g, b});
    S = V == 0 ? 0 : d * 99 / V;
    // S is 0 only when the three scaled channels are equal, because d of 1 or more gives at least
    // 1 here. Leaving now keeps d from being a zero divisor below.
    if (S == 0) {
        H = 0;
        return;
    }
    if (r == V)
        H = (g - b) * 60 / d;
    else if (g == V)
        H = (b - r) * 60 / d + 120;
    else
        H = (r - g) * 60 / d + 240;
    if (H < 0) H += 360;
}

THSVBoxEx::THSVBoxEx(QWidget* Parent) : QWidget(Parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(105, 105);
    // The picture is made here so that it exists before any resize event; resizeEvent then finds
    // the size equal and keeps it. At 105 pixels the square is 105 - 5 - 20 = 80 wide.
    bitmap = QImage(size(), QImage::Format_RGB888);
    bitmap.fill(Qt::black);
    DrawHueBar();
    DrawSvArea();
    ToggleMarkers();
}

int32_t THSVBoxEx::SquareWidth() const
{
    // Zero or negative when the widget is narrower than the bar and the gap; the drawing and
    // picking methods test for that before they use it.
    return bitmap.width() - fBarsDistance - fHueBarWidth;
}

void THSVBoxEx::SetPixel(int32_t X, int32_t RowFromBottom, uint8_t R, uint8_t G, uint8_t B)
{
    // Rows are counted from the bottom because value and hue grow upwards. Nothing is checked
    // here, so callers must keep X and the row inside the picture.
    uchar* p = bitmap.scanLine(bitmap.height() - 1 - RowFromBottom) + 3 * X;
    p[0] = R;
    p[1] = G;
    p[2] = B;
}

void THSVBoxEx::DrawSvArea()
{
    const int32_t a = SquareWidth();
    const int32_t h = bitmap.height();
    if (a < 1 || h < 1) return;
    // The steps divide 100, not 99, by the size, and the cast cuts the fraction: with 105 rows the
    // top one gives 99.05, so value 99.
    const float stepV = 100.0f / float(h);
    const float stepS = 100.0f / float(a);
    for (int32_t y = 0; y < h; ++y) {
        const auto value = int32_t(float(y) * stepV);
        for (int32_t x = 0; x < a; ++x) {
            uint8_t r, g, b;
            HsvToRgb99(fHue, int32_t(float(x) * stepS), value, r, g, b);
            SetPixel(x, y, r, g, b);
        }
    }
}

void THSVBoxEx::DrawHueBar()
{
    const int32_t a = SquareWidth();
    const int32_t w = bitmap.width();
    const int32_t h = bitmap.height();
    if (a < 1 || h < 1) return;
    const TColor back = ColorToRGB(fBackground);
    const auto br = uint8_t(back), bg = uint8_t(back >> 8), bb = uint8_t(back >> 16);
    const float step = 360.0f / float(h);
    for (int32_t y = 0; y < h; ++y) {
        // The gap is painted here and not by DrawSvArea, so a marker that reaches into it is not
        // removed by redrawing the square.
        for (int32_t x = a; x < std::min(w, a + fBarsDistance); ++x)
            SetPixel(x, y, br, bg, bb);
        uint8_t r, g, b;
        HsvToRgb99(int32_t(float(y) * step), 99, 99, r, g, b);
        for (int32_t x = a + fBarsDistance; x < w; ++x)
            SetPixel(x, y, r, g, b);
    }
}

// Inverts the outline of the rectangle X1..X2-1, Y1..Y2-1 (top-down rows), each pixel once,
// so that a second call restores the picture.
void THSVBoxEx::InvertOutline(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    const int32_t w = bitmap.width(), h = bitmap.height();
    auto invert = [&](int32_t x, int32_t y) {
        // Markers near an edge reach past the picture; those pixels are skipped both when drawing
        // and when erasing.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uchar* p = bitmap.scanLine(y) + 3 * x;
        p[0] = uchar(~p[0]);
        p[1] = uchar(~p[1]);
        p[2] = uchar(~p[2]);
    };
    const int32_t right = X2 - 1, bottom = Y2 - 1;
    if (right < X1 || bottom < Y1) return;
    for (int32_t x = X1; x <= right; ++x) {
        invert(x, Y1);
        // On an outline one row high, a second inversion would undo the first.
        if (bottom != Y1) invert(x, bottom);
    }
    // The corners were inverted with the two rows, so the sides leave them out.
    for (int32_t y = Y1 + 1; y < bottom; ++y) {
        invert(X1, y);
        if (right != X1) invert(right, y);
    }
}

void THSVBoxEx::ToggleMarkers()
{
    // The positions come from fHue, fSat, fVal and the bar sizes. These must be the same when a
    // marker is erased as when it was drawn, or its old outline stays in the picture.
    const int32_t a = SquareWidth();
    const int32_t h = bitmap.height();
    if (a < 2 || h <= 1) return;
    // Top-down row of the hue: with h 105, hue 359 is row 0 and hue 0 is 103.7, so row 104.
    const int32_t hy = RoundEven((h - 1) * (359 - fHue) / 360.0);
    InvertOutline(a + fBarsDistance, hy - 2, width(), hy + 2);
    const int32_t sx = RoundEven(fSat / 99.0 * (a - 1));
    const int32_t sy = h - 1 - RoundEven((h - 1) * fVal / 99.0);
    InvertOutline(sx - 3, sy - 3, sx + 3, sy + 3);
}

void THSVBoxEx::ColorFromHsv()
{
    HsvToRgb99(fHue, fSat, fVal, fRed, fGreen, fBlue);
    fColor = ColorOf(fRed, fGreen, fBlue);
}

void THSVBoxEx::SelectAt(int32_t X, int32_t Y)
{
    const int32_t a = SquareWidth();
    const int32_t h = bitmap.height();
    // A box one pixel high has no rows to choose between.
    if (a < 2 || h < 2) return;
    if (X < a) {
        ToggleMarkers();
        // The square depends on the hue alone, so here only the markers move; the hue branch below
        // has to redraw it.
        fSat = std::clamp(RoundEven(double(X) / (a - 1) * 99.0), 0, 99);
        fVal = std::clamp(RoundEven(99.0 - double(Y) / (h - 1) * 99.0), 0, 99);
    } else if (X >= a + fBarsDistance) {
        ToggleMarkers();
        // With h 105, row 52 gives 359 - 179.5 = 179.5, rounded to 180.
        fHue = std::clamp(RoundEven(359.0 - double(Y) / (h - 1) * 359.0), 0, 359);
        DrawSvArea();
    } else {
        // A point in the gap chooses nothing; this leaves before the markers have been toggled.
        return;
    }
    ColorFromHsv();
    // The markers are off while the handler runs. It must not call this box's setters, since their
    // first ToggleMarkers would draw the markers instead of erasing them.
    if (OnChange) OnChange(this);
    ToggleMarkers();
    update();
}

TColor THSVBoxEx::GetColorAt(int32_t X, int32_t Y) const
{
    const int32_t a = SquareWidth();
    const int32_t h = bitmap.height();
    if (a < 2 || X >= a || h < 2) return fColor;
    // The same formulas as in SelectAt; the two must change together for the answer to match a
    // click.
    const int32_t s = std::clamp(RoundEven(double(X) / (a - 1) * 99.0), 0, 99);
    const int32_t v = std::clamp(RoundEven(99.0 - double(Y) / (h - 1) * 99.0), 0, 99);
    uint8_t r, g, b;
    HsvToRgb99(fHue, s, v, r, g, b);
    return ColorOf(r, g, b);
}

void THSVBoxEx::SetHue(int32_t Value)
{
    ToggleMarkers();
    fHue = std::clamp(Value, 0, 359);
    ColorFromHsv();
    DrawSvArea();
    ToggleMarkers();
    update();
}

void THSVBoxEx::SetSat(int32_t Value)
{
    ToggleMarkers();
    fSat = std::clamp(Value, 0, 99);
    ColorFromHsv();
    ToggleMarkers();
    update();
}

void THSVBoxEx::SetVal(int32_t Value)
{
    ToggleMarkers();
    fVal = std::clamp(Value, 0, 99);
    ColorFromHsv();
    ToggleMarkers();
    update();
}

void THSVBoxEx::SetRGB(uint8_t R, uint8_t G, uint8_t B)
{
    ToggleMarkers();
    fRed = R;
    fGreen = G;
    fBlue = B;
    // The exact channels are kept beside the rounded coarse values: after 200, 201, 200 the colour
    // still has 201 although the saturation is 0.
    RgbToHsv99(R, G, B, fHue, fSat, fVal);
    fColor = ColorOf(R, G, B);
    DrawSvArea();
    ToggleMarkers();
    update();
}

void THSVBoxEx::SetColor(TColor Value)
{
    ToggleMarkers();
    const TColor rgb = ColorToRGB(Value);
    fRed = uint8_t(rgb);
    fGreen = uint8_t(rgb >> 8);
    fBlue = uint8_t(rgb >> 16);
    RgbToHsv99(fRed, fGreen, fBlue, fHue, fSat, fVal);
    fColor = Value;
    DrawSvArea();
    ToggleMarkers();
    update();
}

void THSVBoxEx::Redraw()
{
    // Bar, gap and square together cover the whole picture, so the markers are drawn on a fresh
    // background. They must come last.
    DrawHueBar();
    DrawSvArea();
    ToggleMarkers();
    update();
}

void THSVBoxEx::SetBackground(TColor Value)
{
    ToggleMarkers();
    fBackground = Value;
    Redraw();
}

void THSVBoxEx::SetHueBarWidth(int32_t Value)
{
    if (Value < 0) return;
    // Erased before the width changes, because the marker positions are worked out from it.
    ToggleMarkers();
    fHueBarWidth = Value;
    Redraw();
}

void THSVBoxEx::SetBarsDistance(int32_t Value)
{
    if (Value < 0) return;
    ToggleMarkers();
    fBarsDistance = Value;
    Redraw();
}

void THSVBoxEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, bitmap);
}

void THSVBoxEx::resizeEvent(QResizeEvent*)
{
    if (bitmap.size() == size()) return;
    bitmap = QImage(size().expandedTo(QSize(0, 0)), QImage::Format_RGB888);
    // A size without area gives a null image, on which the drawing methods return at once.
    if (!bitmap.isNull()) bitmap.fill(Qt::black);
    Redraw();
}

void THSVBoxEx::mousePressEvent(QMouseEvent* Event)
{
    QWidget::mousePressEvent(Event);
    // Starts a pick only when the left button is the sole one held.
    if (Event->button() != Qt::LeftButton || Event->buttons() != Qt::LeftButton) return;
    const int32_t a = SquareWidth();
    if (a <= 0) return;
    const QPoint pt = Event->position().toPoint();
    if (pt.x() < a) {
        fMouseSel = 1;
        SelectAt(pt.x(), pt.y());
    } else if (pt.x() >= bitmap.width() - fHueBarWidth) {
        fMouseSel = 2;
        SelectAt(pt.x(), pt.y());
    } else {
        // A press in the gap clears the selection, so dragging from there does nothing.
        fMouseSel = 0;
    }
}

void THSVBoxEx::mouseMoveEvent(QMouseEvent* Event)
{
    QWidget::mouseMoveEvent(Event);
    // Qt grabs the mouse for the widget while a button is held.
    if (Event->buttons() == Qt::NoButton || fMouseSel == 0) return;
    const int32_t a = SquareWidth();
    if (a < 1) return;
    int32_t x = std::max(0, Event->position().toPoint().x());
    int32_t y = std::clamp(Event->position().toPoint().y(), 0, std::max(0, bitmap.height() - 1));
    // Keeps a drag in the part where it began: with a square 80 wide, a pointer over the hue bar
    // still picks column 79.
    if (fMouseSel == 1)
        x = std::min(x, a - 1);
    else
        x = std::clamp(x, a + fBarsDistance, std::max(a + fBarsDistance, bitmap.width() - 1));
    SelectAt(x, y);
}

void THSVBoxEx::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    // The release of any button ends the drag.
    fMouseSel = 0;
}

} // namespace plakora
