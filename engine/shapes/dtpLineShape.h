// The straight line: a band LineWidth millimetres wide between two end points, with an arrow
// head of one of seven styles at each end, drawn as one filled polygon. The end points are
// kept relative to the shape's box and dragged through point handles. Not a polyline: the
// shape has two ends (extra points read from a file are ignored).
#pragma once

#include "engine/shapes/dtpPolygonShape.h"

#include <array>
#include <memory>

namespace plakora {

class TdtpLineShape;

enum TdtpArrowStyle : uint8_t
{
    asNoArrow = 0,
    asArrow = 1,
    asOpenArrow = 2,
    asStealthArrow = 3,
    asDiamondArrow = 4,
    asOvalArrow = 5,
    asRectangleArrow = 6
};

// The XML word of a style ("NoArrow", "Arrow", ...), and the style of a word (exact letter
// case); false when the word names none.
QString ArrowStyleToText(TdtpArrowStyle Style);
bool TextToArrowStyle(const QString& Text, TdtpArrowStyle& Style);

// The head at one end of a line.
class TdtpArrow
{
public:
    explicit TdtpArrow(TdtpLineShape* AParent);

    TdtpArrowStyle Style() const { return FStyle; }
    void SetStyle(TdtpArrowStyle Value);
    // Full width across the line and wished length along it, in millimetres.
    float Width() const { return FWidth; }
    void SetWidth(float Value);
    float Length() const { return FLength; }
    void SetLength(float Value);
    TdtpLineShape* Parent() const { return FParent; }

    void LoadFromXml(const TXmlNode* ANode);
    void SaveToXml(TXmlNode* ANode) const;

    // Appends this end of the parent's polygon (document coordinates, through the parent's
    // Add): from the first body corner over the head to the second. Tip is this end, Other
    // the line's other end. SideA and SideB receive the two body corners at this end.
    void AddOutline(const TFloatPoint& Tip, const TFloatPoint& Other, TFloatPoint& SideA,
                    TFloatPoint& SideB) const;

private:
    void ParentChanged();
    // The name a change of this head is recorded under ("Arrow1Width").
    QString PropertyName(const char* What) const;

    TdtpArrowStyle FStyle = asNoArrow;
    float FWidth = 5;
    float FLength = 7;
    TdtpLineShape* FParent = nullptr;
};

class TdtpLineShape : public TdtpPolygonShape
{
    DTP_SHAPE_CLASS(TdtpLineShape)

public:
    TdtpLineShape();
    ~TdtpLineShape() override;

    virtual int32_t GetPointCount() const { return int32_t(FPoints.size()); }
    int32_t PointCount() const { return GetPointCount(); }

    // Arrow 0 or 1; nullptr for any other index.
    TdtpArrow* GetArrow(int32_t Index) const;
    // End point Index in document coordinates; (0, 0) for an index out of range.
    TFloatPoint GetPoint(int32_t Index) const;
    // Moves end 0 or 1 (document coordinates) and refits the box around the ends.
    void SetPoint(int32_t Index, const TFloatPoint& P);
    void PointAdd(const TFloatPoint& APoint);
    // Fits the box around the end points, at least 1 mm on each axis; the ends keep their
    // page positions.
    void UpdateBounds();
    // The end points relative to the box (0..1 on each axis).
    const std::vector<TFloatPoint>& RelativePoints() const { return FPoints; }

    float LineWidth() const { return FLineWidth; }
    void SetLineWidth(float Value);
    // The scale the heads' arcs are split by: pixels per millimetre of the last paint.
    float ArcScale() const { return PaintScale(); }

    // --- overridden operations -------------------------------------------------------------
    void AcceptDragBorder() override;
    void AcceptInsertBorder(const TFloatRect& Rect) override;
    void CreateHandles() override;
    void PaintInsertBorder(QPainter& Canvas, const TRect& R, uint32_t Color) override;
    // Turns the end points by Value degrees about the box's top-left corner; the shape's own
    // angle stays as it is.
    void SetDocAngle(float Value) override;
    void BuildPolygon() override;
    bool PaintsWithZeroHeight() const override { return true; }
    void SetPropertyByName(const QString& AName, const QString& AValue) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;

private:
    // Records the end points as one undo note, so that undo puts every end back on its own
    // corner of the restored box.
    void RecordPoints();
    // Sets the box around end points given in document coordinates and stores the ends
    // relative to it, reflected on the axes asked for.
    void FitPoints(const std::vector<TFloatPoint>& Doc, bool MirrorX, bool MirrorY);
    static QString PointsToText(const std::vector<TFloatPoint>& Points);

    std::array<std::unique_ptr<TdtpArrow>, 2> FArrows;
    std::vector<TFloatPoint> FPoints;
    float FLineWidth = 1;
};

} // namespace plakora
