// The freehand shape: stroke recording, the session's undo step and its XML.
#include "engine/shapes/dtpFreehandShape.h"

#include "NumberText.h"
#include "XmlDocument.h"
#include "engine/edit/dtpHandles.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"

#include <algorithm>
#include <cmath>

namespace plakora {

DTP_IMPLEMENT_SHAPE_CLASS(TdtpFreehandShape)

namespace {

// Points of a recorded drawing read back from its text: finite and inside the coordinate range.
float TextCoordinate(const QString& Text)
{
    const double v = TextToFloatStrict(Text);
    return float(
        std::clamp(v, double(-PolygonLimits::MaxCoordinate), double(PolygonLimits::MaxCoordinate)));
}

QString Num(float v)
{
    return QString::fromStdString(DoubleToText(v));
}

} // namespace

TdtpFreehandShape::TdtpFreehandShape()
{
    FAutoRestart = true;
    SetStorePoints(true);
    SetIsClosed(false);
    SetUseFill(false);
}

// --- recording -----------------------------------------------------------------------------

void TdtpFreehandShape::AddRecordedPoint(const TFloatPoint& P)
{
    Add(P);
    FitBoundsToPoints();
    if (GetMustCache())
        Refresh();
    else
        Invalidate();
}

void TdtpFreehandShape::FitBoundsToPoints()
{
    TFloatRect r;
    GetPolygonBounds(r);
    if (!(r.Right > r.Left) || !(r.Bottom > r.Top)) return;
    TranslatePolygon(-r.Left, -r.Top);
    // The last position moves with the points, so the spacing and the release test compare
    // like with like.
    FLastPos = {FLastPos.X - r.Left, FLastPos.Y - r.Top};
    // The offset is in the shape's own axes; the box's corner lives in its parent's.
    const TFloatPoint origin = ShapeToParent({r.Left, r.Top});
    FFitting = true;
    try {
        SetDocBounds(origin.X, origin.Y, r.Right - r.Left, r.Bottom - r.Top);
    } catch (...) {
        FFitting = false;
        throw;
    }
    FFitting = false;
}

void TdtpFreehandShape::MouseDown(bool, bool Right, bool, bool, int32_t X, int32_t Y)
{
    if (Right) {
        if (Document()) DocumentEditClose(Document(), true);
        return;
    }
    FRecording = true;
    const TFloatPoint p = ScreenToShape({X, Y});
    FLastPos = p;
    NewLine();
    AddRecordedPoint(p);
}

void TdtpFreehandShape::MouseMove(bool, bool, bool, bool, int32_t X, int32_t Y)
{
    if (!FRecording) return;
    const TFloatPoint p = ScreenToShape({X, Y});
    const float dx = p.X - FLastPos.X, dy = p.Y - FLastPos.Y;
    if (dx * dx + dy * dy > 0.25f) {
        FLastPos = p;
        AddRecordedPoint(p);
    }
}

void TdtpFreehandShape::MouseUp(bool, bool, bool, bool, int32_t X, int32_t Y)
{
    if (!FRecording) return;
    const TFloatPoint p = ScreenToShape({X, Y});
    if (p.X != FLastPos.X || p.Y != FLastPos.Y) AddRecordedPoint(p);
    FRecording = false;
    if (TdtpDocument* doc = Document()) {
        if (FAutoRestart)
            NewLine();
        else
            DocumentEditClose(doc, true); // may free this shape
    }
}

void TdtpFreehandShape::KeyDown(uint16_t& Key, uint32_t)
{
    TdtpDocument* doc = Document();
    if (!doc) return;
    using namespace FreehandKeys;
    switch (Key) {
    case Cancel:
    case Escape:
        DocumentEditClose(doc, false);
        break;
    case Space:
        // Part of the drawing's step, although the session pauses recording.
        if (FSessionOpen) doc->EnableUndo();
        SetIsClosed(true);
        if (FSessionOpen) doc->DisableUndo();
        DocumentEditClose(doc, true);
        break;
    case Tab:
    case Return:
    case Execute:
    case F2:
        DocumentEditClose(doc, true);
        break;
    default:
        break;
    }
}

void TdtpFreehandShape::NewLine()
{
    if (!FPts.empty() && FPts.back().size() < 2) {
        FPts.back().clear();
        FBounds.reset();
        GeometryChanged();
        return;
    }
    TdtpPolygonShape::NewLine();
}

// --- the session ---------------------------------------------------------------------------

void TdtpFreehandShape::Edit()
{
    TdtpDocument* doc = Document();
    if (!doc || FSessionOpen) return;
    // One step: the drawing as it was, then nothing of the recording itself, so undo puts
    // back the box and the lines exactly (and redo the new ones).
    doc->BeginUndo();
    AddUndoCommand(cmdSetProp, QStringLiteral("Drawing"), DrawingToText());
    doc->DisableUndo();
    FSessionOpen = true;
}

void TdtpFreehandShape::EditClose(bool Accept)
{
    TdtpDocument* doc = Document();
    const bool session = FSessionOpen;
    FSessionOpen = false;
    FRecording = false;
    if (session && doc) doc->EnableUndo();
    if (Accept || !doc) {
        // Trailing lines of at most one point are dropped before the shape is judged empty.
        while (!FPts.empty() && FPts.back().size() <= 1)
            FPts.pop_back();
        FBounds.reset();
        GeometryChanged();
    }
    if ((Accept && !IsEmpty()) || !doc) {
        Invalidate();
        if (session) doc->EndUndo();
        return;
    }
    // Cancelled, or nothing left to keep: the shape goes (and this object with it).
    if (doc->ShapeRemove(this) < 0 && Parent()) Parent()->ShapeRemove(this);
    if (session) doc->EndUndo();
}

void TdtpFreehandShape::BeforeRemove()
{
    TdtpPolygonShape::BeforeRemove();
    if (!FSessionOpen) return;
    FSessionOpen = false;
    FRecording = false;
    if (TdtpDocument* doc = Document()) {
        doc->EnableUndo();
        doc->EndUndo();
    }
}

void TdtpFreehandShape::PaintSelectionBorder(QPainter& Canvas)
{
    if (!IsEditing()) TdtpPolygonShape::PaintSelectionBorder(Canvas);
}

// --- the lines and their bounds ------------------------------------------------------------

void TdtpFreehandShape::GetPolygonBounds(TFloatRect& R) const
{
    if (!FBounds) {
        TdtpPolygonShape::GetPolygonBounds(R);
        FBounds = R;
    }
    R = *FBounds;
}

void TdtpFreehandShape::Add(const TFloatPoint& P)
{
    // The first point of a lone empty line replaces the (0, 0) the bounds start from.
    if (FBounds && !FPts.empty() && !(FPts.size() == 1 && FPts[0].empty())) {
        FBounds->Left = std::min(FBounds->Left, P.X);
        FBounds->Top = std::min(FBounds->Top, P.Y);
        FBounds->Right = std::max(FBounds->Right, P.X);
        FBounds->Bottom = std::max(FBounds->Bottom, P.Y);
    } else {
        FBounds.reset();
    }
    TdtpPolygonShape::Add(P);
}

void TdtpFreehandShape::TranslatePolygon(float DX, float DY)
{
    TdtpPolygonShape::TranslatePolygon(DX, DY);
    if (FBounds) {
        FBounds->Left += DX;
        FBounds->Right += DX;
        FBounds->Top += DY;
        FBounds->Bottom += DY;
    }
}

void TdtpFreehandShape::ScalePolygon(float SX, float SY)
{
    // The box is being fitted to the points: they stay where they are.
    if (FFitting) return;
    TdtpPolygonShape::ScalePolygon(SX, SY);
    FBounds.reset();
}

void TdtpFreehandShape::ClearPolygon()
{
    TdtpPolygonShape::ClearPolygon();
    FBounds.reset();
}

// --- undo text and XML ---------------------------------------------------------------------

QString TdtpFreehandShape::DrawingToText() const
{
    // "left;top;width;height|x,y x,y ...|..." : the box, then one part per line.
    QString t =
        Num(DocLeft()) + u';' + Num(DocTop()) + u';' + Num(DocWidth()) + u';' + Num(DocHeight());
    for (const ArrayOfFPoint& line : FPts) {
        t += u'|';
        for (size_t i = 0; i < line.size(); ++i) {
            if (i) t += u' ';
            t += Num(line[i].X) + u',' + Num(line[i].Y);
        }
    }
    return t;
}

namespace {
EDtpError InvalidDrawing()
{
    return EDtpError(
        NamedText(QStringLiteral("strDrawingInvalid"), QStringLiteral("Invalid drawing"), {}));
}
} // namespace

void TdtpFreehandShape::SetDrawingFromText(const QString& Text)
{
    const QStringList parts = Text.split(u'|');
    const QStringList box = parts.value(0).split(u';');
    if (box.size() != 4) throw InvalidDrawing();
    ArrayOfArrayOfFPoint lines;
    int64_t points = 0;
    for (qsizetype i = 1; i < parts.size() && int64_t(lines.size()) < PolygonLimits::MaxLines;
         ++i) {
        ArrayOfFPoint line;
        for (const QString& pt : parts[i].split(u' ', Qt::SkipEmptyParts)) {
            if (++points > PolygonLimits::MaxPoints) break;
            const QStringList xy = pt.split(u',');
            if (xy.size() != 2) throw InvalidDrawing();
            line.push_back({TextCoordinate(xy[0]), TextCoordinate(xy[1])});
        }
        lines.push_back(std::move(line));
    }
    const float l = TextCoordinate(box[0]), t = TextCoordinate(box[1]);
    const float w = std::max(0.0f, TextCoordinate(box[2])),
                h = std::max(0.0f, TextCoordinate(box[3]));
    // The box first (which would scale the lines), then the lines as they were.
    FFitting = true;
    try {
        SetDocBounds(l, t, w, h);
    } catch (...) {
        FFitting = false;
        throw;
    }
    FFitting = false;
    FPts = std::move(lines);
    FBounds.reset();
    GeometryChanged();
    Refresh();
    Changed();
}

void TdtpFreehandShape::SetPropertyByName(const QString& AName, const QString& AValue)
{
    TdtpPolygonShape::SetPropertyByName(AName, AValue);
    if (AName.compare(QLatin1String("Drawing"), Qt::CaseInsensitive) != 0) return;
    AddUndoCommand(cmdSetProp, QStringLiteral("Drawing"), DrawingToText());
    SetDrawingFromText(AValue);
}

void TdtpFreehandShape::SaveToXml(TXmlNode* Node) const
{
    TdtpPolygonShape::SaveToXml(Node);
    if (!Node) return;
    Node->WriteBool("AutoRestart", FAutoRestart);
}

void TdtpFreehandShape::LoadFromXml(const TXmlNode* Node)
{
    TdtpPolygonShape::LoadFromXml(Node);
    FBounds.reset();
    if (!Node) return;
    FAutoRestart = Node->ReadBool("AutoRestart", false);
}

} // namespace plakora
