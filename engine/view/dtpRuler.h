// Rulers along the edges of the document view and the corner piece where two of them meet.
// A ruler draws a scale in centimetres, millimetres, inches or pixels that follows the view's
// zoom and scroll position, labels it with whole numbers and marks the mouse position with an
// inverted hair line. Left-button mouse messages go to OnRulerEvent, which the current page
// uses to pull guides out of the ruler.
#pragma once

#include "Color32.h"
#include "engine/model/dtpDocument.h"

#include <QString>
#include <QWidget>

#include <vector>

class QImage;

namespace plakora {

enum TCornerPos : uint8_t
{
    cpLeftTop,
    cpRightTop,
    cpLeftBottom,
    cpRightBottom
};

enum THairLineStyle : uint8_t
{
    hlsLine,
    hlsRect
};

// The labels and ticks of one ruler scale, in ruler pixels along the ruler.
struct TRulerScale
{
    struct TLabel
    {
        int32_t Pos;
        int64_t Value;
    };
    struct TTick
    {
        int32_t Pos;
        bool Long;
    };
    double LabelSpacing = 0;  // units between labels
    int32_t Subdivisions = 0; // ticks per label
    int32_t LongPeriod = 0;   // every how many ticks one is long
    std::vector<TLabel> Labels;
    std::vector<TTick> Ticks;
};

// The scale of a ruler Length pixels long at PixPerUnit pixels per unit whose first pixel lies
// at Offset on the scale. Empty when PixPerUnit is not a usable number.
TRulerScale ComputeRulerScale(int32_t Length, double PixPerUnit, double Offset, TRulerUnit Units);

// The integer part plus one when the fraction is at least one half (toward zero for negatives).
int32_t RoundHalfUp(double v);

// Common ground of the rulers and the corner: colours, flat look, the unit.
class TdtpRsBaseRuler : public QWidget
{
public:
    explicit TdtpRsBaseRuler(QWidget* Parent = nullptr);

    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    TColor ScaleColor() const { return FScaleColor; }
    void SetScaleColor(TColor Value);
    TColor TickColor() const { return FTickColor; }
    void SetTickColor(TColor Value);
    // The control's own colour, filling everything outside the scale band.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // The colour of the labels.
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);
    TRulerUnit Units() const { return FUnits; }
    // The base keeps the unit it has.
    virtual void SetUnits(TRulerUnit Value);

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Draws the whole control onto Canvas (an image of the control's size).
    virtual void Paint(QPainter& Canvas);
    // Work after Paint on the finished picture (the rulers invert their hair line there).
    virtual void PaintOverlay(QImage& /*Picture*/) {}
    // Height of the label text ("0") in pixels.
    int32_t TextHeight() const;
    void DrawRaisedEdge(QPainter& Canvas) const;
    void FillRect(QPainter& Canvas, int32_t L, int32_t T, int32_t R, int32_t B, TColor C) const;
    // Text of the normal font with its cell's top-left corner at (X, Y); Angle 90 reads upward,
    // 270 downward, the cell's top edge then facing left or right.
    void DrawText(QPainter& Canvas, int32_t X, int32_t Y, const QString& Text, int32_t Angle) const;
    int32_t TextWidth(const QString& Text) const;

    bool FFlat = false;
    TColor FScaleColor = clWindow;
    TColor FTickColor = clWindowText;
    TRulerUnit FUnits = ruCenti;
    TColor FColor = clBtnFace;
    TColor FFontColor = clWindowText;
};

class TdtpRsRuler : public TdtpRsBaseRuler, public TdtpRulerLink
{
public:
    explicit TdtpRsRuler(QWidget* Parent = nullptr);

    TRulerDir Direction() const override { return FDirection; }
    void SetDirection(TRulerDir Value);
    bool HairLine() const { return FHairLine; }
    void SetHairLine(bool Value);
    int32_t HairLinePos() const override { return FHairLinePos; }
    void SetHairLinePos(int32_t Value) override;
    THairLineStyle HairLineStyle() const { return FHairLineStyle; }
    void SetHairLineStyle(THairLineStyle Value);
    double Offset() const override { return FOffset; }
    void SetOffset(double Value) override;
    bool ShowMinus() const { return FShowMinus; }
    void SetShowMinus(bool Value);
    double ScreenDpm() const override { return FScreenDpm; }
    void SetScreenDpm(double Value) override;
    double Scale() const { return FScale; }
    void SetScale(double Value);
    TRulerUnit Units() const override { return FUnits; }
    void SetUnits(TRulerUnit Value) override;
    // Pixels per unit at the present resolution and zoom.
    double PixPerUnit() const;
    bool IsHorizontal() const { return FDirection == rdTop || FDirection == rdBottom; }
    // The ruler's scale as drawn now.
    TRulerScale CurrentScale() const;

    int32_t Width() const override { return width(); }
    int32_t Height() const override { return height(); }

protected:
    void Paint(QPainter& Canvas) override;
    void PaintOverlay(QImage& Picture) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void DrawTicks(QPainter& Canvas) const;
    // The rectangle the hair line inverts at position P (right and bottom exclusive).
    QRect HairLineRect(int32_t P) const;
    void PassMouse(QMouseEvent* e, uint32_t Msg);

    TRulerDir FDirection = rdTop;
    bool FHairLine = false;
    int32_t FHairLinePos = -1;
    THairLineStyle FHairLineStyle = hlsLine;
    double FOffset = 0;
    bool FShowMinus = true;
    double FScreenDpm = 90.0 / 25.4;
    double FScale = 1;
};

class TdtpRsRulerCorner : public TdtpRsBaseRuler, public TdtpRulerUnitsLink
{
public:
    explicit TdtpRsRulerCorner(QWidget* Parent = nullptr);

    TCornerPos Position() const { return FPosition; }
    void SetPosition(TCornerPos Value);
    TRulerUnit Units() const override { return FUnits; }
    // Also sets the unit text shown and the hint.
    void SetUnits(TRulerUnit Value) override;
    const QString& UnitText() const { return FUStr; }
    // A left click on the corner (the main window turns the unit with it).
    TEvent<TdtpRsRulerCorner*> OnClick;

protected:
    void Paint(QPainter& Canvas) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TCornerPos FPosition = cpLeftTop;
    QString FUStr = QStringLiteral("cm");
    bool FPressed = false;
};

} // namespace plakora
