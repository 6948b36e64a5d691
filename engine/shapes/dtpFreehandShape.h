// The freehand shape: open polygon lines drawn with the mouse while the shape is edited in
// place. Each press starts a stroke, moves add points at least 0.5 mm apart, the release ends
// the stroke; the box follows the points. The whole drawing session is one undo step. Not a
// smoothing or pressure tool: points are taken as the mouse gives them.
#pragma once

#include "engine/shapes/dtpPolygonShape.h"

#include <optional>

namespace plakora {

// Virtual key codes the shape answers while it is edited.
namespace FreehandKeys {
inline constexpr uint16_t Cancel = 3, Tab = 9, Return = 13, Escape = 27, Space = 32;
inline constexpr uint16_t Execute = 43, F2 = 113;
} // namespace FreehandKeys

class TdtpFreehandShape : public TdtpPolygonShape
{
    DTP_SHAPE_CLASS(TdtpFreehandShape)

public:
    TdtpFreehandShape();

    bool AutoRestart() const { return FAutoRestart; }
    void SetAutoRestart(bool Value) { FAutoRestart = Value; }
    bool Recording() const { return FRecording; }
    void SetRecording(bool Value) { FRecording = Value; }

    // Adds P (shape coordinates) to the last line and fits the box around the points.
    void AddRecordedPoint(const TFloatPoint& P);
    // Moves the box onto the points' bounds when they span a width and a height; the points
    // keep their page positions.
    void FitBoundsToPoints();

    // --- overridden operations -------------------------------------------------------------
    void Edit() override;
    void EditClose(bool Accept) override;
    void KeyDown(uint16_t& Key, uint32_t Shift) override;
    void MouseDown(bool Left, bool Right, bool Shift, bool Ctrl, int32_t X, int32_t Y) override;
    void MouseMove(bool Left, bool Right, bool Shift, bool Ctrl, int32_t X, int32_t Y) override;
    void MouseUp(bool Left, bool Right, bool Shift, bool Ctrl, int32_t X, int32_t Y) override;
    void NewLine() override;
    void PaintSelectionBorder(QPainter& Canvas) override;
    // A shape removed while it is drawn closes its session, so the document's undo goes on.
    void BeforeRemove() override;
    void BuildPolygon() override {}
    void GetPolygonBounds(TFloatRect& R) const override;
    void Add(const TFloatPoint& P) override;
    using TdtpPolygonShape::Add;
    void TranslatePolygon(float DX, float DY) override;
    void ScalePolygon(float SX, float SY) override;
    void ClearPolygon() override;
    void SetPropertyByName(const QString& AName, const QString& AValue) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;

    // The box and the lines as one text (the undo note of a drawing session), and back.
    QString DrawingToText() const;
    void SetDrawingFromText(const QString& Text);

private:
    bool FAutoRestart = true;
    TFloatPoint FLastPos{0, 0};
    bool FRecording = false;
    // The drawing session holds the document's undo nest open and its recording paused.
    bool FSessionOpen = false;
    // The box is being moved onto the points, which stay where they are.
    bool FFitting = false;
    // The bounds of the points, kept while strokes grow so a new point costs no pass over
    // the whole drawing.
    mutable std::optional<TFloatRect> FBounds;
};

} // namespace plakora
