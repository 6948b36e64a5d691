// The projective text: one line of outline text mapped bilinearly onto the quadrilateral of
// four corner points that the user drags one by one (each outline point is interpolated
// between the corners by its place in the text box; not a true perspective). The box always
// is the corners' bounding box, and the font height is the mean height of the left and right
// edges. A corner drag is one undoable step that restores the four corners and the box.
#pragma once

#include "engine/text/dtpTransformText.h"

#include <vector>

namespace plakora {

class TdtpProjectiveText : public TdtpTransFormText
{
    DTP_SHAPE_CLASS(TdtpProjectiveText)

public:
    // A corner drag that would leave the edges less high than this on average is refused.
    static constexpr float MinMeanHeight = 0.1f;      // mm
    static constexpr float MaxCoordinate = 100000.0f; // mm

    TdtpProjectiveText();
    ~TdtpProjectiveText() override;

    // Top-left, top-right, bottom-left, bottom-right, in shape millimetres.
    const std::vector<TFloatPoint>& Points() const { return FPoints; }

    // --- new virtual operation -------------------------------------------------------------
    // Moves the points so their bounds start at (0, 0) and makes the box those bounds (the
    // font height following the edges); records no undo.
    virtual void AdjustToPoints();

    // --- overrides -------------------------------------------------------------------------
    void CreateHandles() override;
    void SetDocSize(float AWidth, float AHeight) override;
    void AcceptDragBorder() override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;
    float GetFontHeight() const override;
    void SetFontHeight(float Value) override;
    void TransformPolygon(TFixed Width, TFixed Height) override;
    void SetPropertyByName(const QString& AName, const QString& AValue) override;

private:
    // The undo note of a corner drag: the four points and the box.
    void RecordPoints();
    static float MeanHeight(const std::vector<TFloatPoint>& P);

    std::vector<TFloatPoint> FPoints;
    bool FAdjustingPoints = false;
};

} // namespace plakora
