// The vector shapes: a polygon of one or more lines (contours) in shape millimetres, drawn
// antialiased as a fill, an outline band and, optionally, a white-and-black dashed line; and
// the five kinds that build their lines from their size (ellipse, rectangle, rounded
// rectangle, star, triangle). Their lines become device polygons through the routines of
// engine/render/dtpDrawPolygons.h, which the frame effect and the polygon mask share.
#pragma once

#include "engine/effects/dtpEffectShape.h"
#include "engine/render/dtpDrawPolygons.h"
#include "platform/gfx/Polygon32.h"

#include <optional>
#include <vector>

namespace plakora {

// The repeating colour pattern of a dashed line: Step pattern entries per pixel of line,
// Counter the position in the pattern (carried on from line to line).
struct TStipple
{
    std::vector<TColor32> Pattern;
    float Step = 1.0f;
    float Counter = 0.0f;
};
// Draws each line of Points (device pixels) as a 1-pixel antialiased line coloured by the
// stipple pattern, closed when Closed; a line of one point is drawn, only when closed, as one
// antialiased pixel in Color.
void DrawStippledLines(TBitmap32& Bitmap, const TContourList& Points, TColor32 Color, bool Closed,
                       TStipple& Stipple);

class TdtpPolygonShape : public TdtpEffectShape
{
    DTP_SHAPE_CLASS(TdtpPolygonShape)

public:
    TdtpPolygonShape();
    ~TdtpPolygonShape() override;

    // --- new virtual operations ------------------------------------------------------------
    virtual void GetPolygonBounds(TFloatRect& R) const;
    virtual void FitPolygonToRect(const TFloatRect& R);
    // Rebuilds the lines from the shape's size; nothing for a free polygon.
    virtual void BuildPolygon() {}
    virtual void TranslatePolygon(float DX, float DY);
    virtual void ScalePolygon(float SX, float SY);
    // Makes the lines ready to paint through the current matrix: a kind builds its lines for
    // the matrix's scale. The device polygons are made by every paint, never kept.
    virtual void UpdateDrawPolygons();
    virtual void Add(const TFloatPoint& P);
    virtual void Add(float X, float Y);
    virtual void ClearPolygon();
    virtual void NewLine();

    // --- overridden shape operations -------------------------------------------------------
    void DoAnimate() override {}
    void PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void SetDocSize(float AWidth, float AHeight) override;
    void SetPropertyByName(const QString& AName, const QString& AValue) override;
    void UpdateTransform(const TdtpMatrix& M) override;
    void PrepareToPaint(const TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx,
                        TPaintPreparation& Preparation) override;
    TPolyRegion ShapeRegion() const override;
    void ValidateCurbSizes(float& ACurbLeft, float& ACurbTop, float& ACurbRight,
                           float& ACurbBottom) const override;
    void Clear() override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;
    float CacheOversampling() const override;
    // Fill, outline and dashes all follow the paint matrix; an enabled effect needs the cache.
    bool DrawsThroughAnyMatrix() const override;

    // --- properties ------------------------------------------------------------------------
    uint32_t FillAlpha() const { return FFillAlpha; }
    void SetFillAlpha(uint32_t Value);
    TColor FillColor() const { return FFillColor; }
    void SetFillColor(TColor Value);
    bool IsClosed() const { return FIsClosed; }
    void SetIsClosed(bool Value);
    int32_t LineCount() const { return int32_t(FPts.size()); }
    float OutlineWidth() const { return FOutlineWidth; }
    void SetOutlineWidth(float Value);
    TColor OutlineColor() const { return FOutlineColor; }
    void SetOutlineColor(TColor Value);
    bool StorePoints() const { return FStorePoints; }
    void SetStorePoints(bool Value) { FStorePoints = Value; }
    bool UseFill() const { return FUseFill; }
    void SetUseFill(bool Value);
    bool UseOutline() const { return FUseOutline; }
    void SetUseOutline(bool Value);
    bool UseStipple() const { return FUseStipple; }
    void SetUseStipple(bool Value);
    float StippleSize() const { return FStippleSize; }
    void SetStippleSize(float Value);

    // True when there is no line or exactly one line without points.
    bool IsEmpty() const;
    const ArrayOfArrayOfFPoint& Points() const { return FPts; }
    bool MustUpdate() const { return FMustUpdate; }

protected:
    // The horizontal scale of the paint matrix: pixels per millimetre while painting, 1 when
    // nothing was painted yet.
    float PaintScale() const;
    // The lines must be made ready again before the next paint.
    void GeometryChanged() { FMustUpdate = true; }
    // Whether the lines are drawn as dashes (never queued), and whether anything is drawn.
    bool Stippled() const;
    bool FillsOrOutlines() const { return FUseFill || (FUseOutline && FOutlineWidth > 0); }
    // A paint into a deferring bitmap: fill and outline queued as one step whose polygons are
    // built when the queue runs, from the band's lines when Printing. Prepared is the copy of
    // the lines PrepareToPaint made for it, if any.
    void QueuePaint(TBitmap32& Bitmap, bool Printing,
                    std::optional<ArrayOfArrayOfFPoint> Prepared = std::nullopt);
    // The lines for the current paint matrix, without changing the shape's own: a free
    // polygon's points, or the lines BuildPolygon makes for the matrix.
    ArrayOfArrayOfFPoint PrintLines();
    // After a print paint: back to the matrix of the shape's own lines.
    void EndPrintPaint();

    ArrayOfArrayOfFPoint FPts;

private:
    bool FIsClosed = true;
    float FOutlineWidth = 0;
    bool FMustUpdate = true;
    uint32_t FFillAlpha = 255;
    TColor FFillColor = 0xFF0000;
    TColor FOutlineColor = 0;
    float FStippleSize = 2;
    bool FUseFill = true;
    bool FUseOutline = true;
    bool FUseStipple = false;
    bool FStorePoints = false;
    TdtpMatrix FBuiltMatrix;
    // The copy of the lines that the queue of the coming paint draws from, made beside the
    // other shapes' copies by PrepareToPaint; taken by that paint.
    std::optional<ArrayOfArrayOfFPoint> FPreparedLines;
};

class TdtpEllipseShape : public TdtpPolygonShape
{
    DTP_SHAPE_CLASS(TdtpEllipseShape)

public:
    TdtpEllipseShape();
    void BuildPolygon() override;
};

class TdtpRectangleShape : public TdtpPolygonShape
{
    DTP_SHAPE_CLASS(TdtpRectangleShape)

public:
    TdtpRectangleShape();
    void BuildPolygon() override;
};

class TdtpRoundRectShape : public TdtpPolygonShape
{
    DTP_SHAPE_CLASS(TdtpRoundRectShape)

public:
    TdtpRoundRectShape();
    void BuildPolygon() override;
    void SetPropertyByName(const QString& AName, const QString& AValue) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;

    float CornerWidth() const { return FCornerWidth; }
    void SetCornerWidth(float Value);
    float CornerHeight() const { return FCornerHeight; }
    void SetCornerHeight(float Value);
    bool CornerPropertiesArePercentage() const { return FCornerPropertiesArePercentage; }
    void SetCornerPropertiesArePercentage(bool Value);
    // The corner radii BuildPolygon uses for the current size.
    void CornerRadii(float& RX, float& RY) const;

private:
    float FCornerWidth = 0;
    float FCornerHeight = 0;
    bool FCornerPropertiesArePercentage = false;
};

class TdtpStarShape : public TdtpPolygonShape
{
    DTP_SHAPE_CLASS(TdtpStarShape)

public:
    TdtpStarShape();
    void BuildPolygon() override;
    void SetPropertyByName(const QString& AName, const QString& AValue) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;

    // Divisor of the width that gives the outer radius.
    float StarOuter() const { return FStarOuter; }
    void SetStarOuter(float Value);
    // Percent by which the inner radius is smaller than half the width.
    float StarInner() const { return FStarInner; }
    void SetStarInner(float Value);
    // Number of arms, rounded when the outline is built.
    float StarRamiona() const { return FStarRamiona; }
    void SetStarRamiona(float Value);

private:
    float FStarOuter = 0;
    float FStarInner = 0;
    float FStarRamiona = 0;
};

class TdtpTriangleShape : public TdtpPolygonShape
{
    DTP_SHAPE_CLASS(TdtpTriangleShape)

public:
    TdtpTriangleShape();
    void BuildPolygon() override;
};

// Registers the six polygon classes in their fixed order.
void RegisterPolygonShapeClasses();

} // namespace plakora
