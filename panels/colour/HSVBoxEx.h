// The HSV colour box: a square of saturation (left to right) and value (bottom to top) for the
// current hue beside a vertical hue bar, drawn into a 24-bit picture of the control's size; two
// inverted rectangles mark the hue and the saturation/value point. Its arithmetic works on a
// coarse scale (hue 0..359, saturation and value 0..99). Only mouse picks raise OnChange.
#pragma once

#include "platform/gfx/Color32.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace plakora {

// Coarse HSV to 8-bit channels: hue brought into 0..359, saturation and value kept to 0..99.
void HsvToRgb99(int32_t H, int32_t S, int32_t V, uint8_t& R, uint8_t& G, uint8_t& B);
// 8-bit channels to coarse HSV; ties between equal largest channels go to red, then green.
void RgbToHsv99(uint8_t R, uint8_t G, uint8_t B, int32_t& H, int32_t& S, int32_t& V);

class THSVBoxEx : public QWidget
{
public:
    explicit THSVBoxEx(QWidget* Parent = nullptr);

    int32_t Hue() const { return fHue; }
    void SetHue(int32_t Value);
    int32_t Sat() const { return fSat; }
    void SetSat(int32_t Value);
    int32_t Val() const { return fVal; }
    void SetVal(int32_t Value);
    uint8_t Red() const { return fRed; }
    uint8_t Green() const { return fGreen; }
    uint8_t Blue() const { return fBlue; }
    TColor Color() const { return fColor; }
    TColor Background() const { return fBackground; }
    void SetBackground(TColor Value);
    int32_t HueBarWidth() const { return fHueBarWidth; }
    void SetHueBarWidth(int32_t Value);
    int32_t BarsDistance() const { return fBarsDistance; }
    void SetBarsDistance(int32_t Value);

    // Set the colour without raising OnChange. SetColor keeps Color as given (a system colour
    // stays one) while the channels hold its present RGB.
    void SetRGB(uint8_t R, uint8_t G, uint8_t B);
    void SetColor(TColor Value);
    // The colour a click at X, Y of the square would choose with the current hue; Color when
    // X is outside the square.
    TColor GetColorAt(int32_t X, int32_t Y) const;

    // Width of the saturation/value square.
    int32_t SquareWidth() const;
    // The whole picture as last drawn, markers included.
    const QImage& Picture() const { return bitmap; }
    // What a held button drags: 0 nothing, 1 the square, 2 the hue bar.
    int32_t MouseSelection() const { return fMouseSel; }

    std::function<void(THSVBoxEx* Sender)> OnChange;

    void DrawSvArea();
    void DrawHueBar();
    void ToggleMarkers();
    void SelectAt(int32_t X, int32_t Y);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void SetPixel(int32_t X, int32_t RowFromBottom, uint8_t R, uint8_t G, uint8_t B);
    void InvertOutline(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void ColorFromHsv();
    void Redraw();

    int32_t fHue = 0;
    int32_t fSat = 0;
    int32_t fVal = 0;
    uint8_t fRed = 0;
    uint8_t fGreen = 0;
    uint8_t fBlue = 0;
    QImage bitmap;
    TColor fBackground = clBtnFace;
    int32_t fMouseSel = 0;
    TColor fColor = clBlack;
    int32_t fHueBarWidth = 20;
    int32_t fBarsDistance = 5;
};

} // namespace plakora
