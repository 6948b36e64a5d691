// The projective text: the bilinear map of the outline onto the corners, the box kept on the
// corners, the font height from the edges, corner handles and drags with their undo, and the
// corners in the XML before everything else.
#include "engine/text/dtpProjectiveText.h"

#include "NumberText.h"
#include "XmlDocument.h"
#include "engine/edit/dtpHandles.h"
#include "engine/model/dtpDocument.h"
#include "platform/core/Rounding.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace plakora {

DTP_IMPLEMENT_SHAPE_CLASS(TdtpProjectiveText)

namespace {

// The number of values of a recorded corner drag: four points and the box.
constexpr int kRecordValues = 12;

// The product is formed in 64 bits and shifted back to 16.16: 0.5 times 0.5 is 32768 * 32768 >> 16
// = 16384, which is 0.25.
TFixed Mul(TFixed A, TFixed B)
{
    return SaturateFixed((int64_t(A) * B) >> 16);
}

// Widening A by 65536 before the division keeps the fraction: 3 by 4 gives 49152, which is 0.75. B
// must not be 0; TransformPolygon returns early for such a box.
TFixed Div(TFixed A, TFixed B)
{
    return SaturateFixed((int64_t(A) * 65536) / B);
}

// The limit for corners taken from a drag or from XML; a NaN or infinite coordinate fails it too.
bool Usable(const TFloatPoint& P)
{
    return std::isfinite(P.X) && std::isfinite(P.Y) &&
           std::fabs(P.X) <= TdtpProjectiveText::MaxCoordinate &&
           std::fabs(P.Y) <= TdtpProjectiveText::MaxCoordinate;
}

} // namespace

TdtpProjectiveText::TdtpProjectiveText()
{
    FScaleToTransform = false;
    SetAutoSize(false);
    SetDocWidth(40);
    SetDocHeight(30);
    // The corners stand row by row: top left, top right, bottom left, bottom right. Every index
    // into FPoints relies on this order, and the values match the 40 by 30 box set above.
    FPoints = {{0, 0}, {40, 0}, {0, 30}, {40, 30}};
}

TdtpProjectiveText::~TdtpProjectiveText()
{
    FPoints.clear();
}

// The mean of the left and right edges' vertical extents, with its sign: edges of 30 and 10 give
// 20, and corners turned upside down give a negative value.
float TdtpProjectiveText::MeanHeight(const std::vector<TFloatPoint>& P)
{
    if (P.size() != 4) return 0;
    return ((P[2].Y - P[0].Y) + (P[3].Y - P[1].Y)) * 0.5f;
}

float TdtpProjectiveText::GetFontHeight() const
{
    return MeanHeight(FPoints);
}

// Outside an adjustment the height is not stored but reached by scaling the box: going from 30 to
// 15 makes k = 0.5 and a 40 by 30 box 20 by 15. During an adjustment the box is being set from the
// corners, so the value goes straight to the base.
void TdtpProjectiveText::SetFontHeight(float Value)
{
    if (IsAdjusting()) {
        TdtpTransFormText::SetFontHeight(Value);
        return;
    }
    const float h = GetFontHeight();
    if (!std::isfinite(Value) || !(Value > 0) || Value == h || !(h > 0)) return;
    const float k = Value / h;
    SetDocBounds(DocLeft(), DocTop(), k * DocWidth(), k * DocHeight());
}

void TdtpProjectiveText::SetDocSize(float AWidth, float AHeight)
{
    // The factors must be taken before the base call replaces the old size. Widening 40 to 80
    // gives fx = 2 and moves a corner at X = 40 to 80; an empty box keeps both factors at 1.
    float fx = 1, fy = 1;
    if (DocWidth() * DocHeight() > 0) {
        fx = AWidth / DocWidth();
        fy = AHeight / DocHeight();
    }
    TdtpTransFormText::SetDocSize(AWidth, AHeight);
    if (IsAdjusting() || FPoints.size() != 4 || (fx == 1 && fy == 1)) return;
    if (!std::isfinite(fx) || !std::isfinite(fy)) return;
    Invalidate();
    for (TFloatPoint& p : FPoints) {
        p.X *= fx;
        p.Y *= fy;
    }
    AdjustToPoints();
    Changed();
}

// Makes the box the bounding box of the corners and the corners relative to its top left. With the
// top left corner dragged to X = -5 in a box 40 wide, the width becomes 45, and all corners move
// right by 5.
void TdtpProjectiveText::AdjustToPoints()
{
    if (FAdjustingPoints) return;
    FAdjustingPoints = true;
    // Clears the flag on every way out, early returns and exceptions included; a flag left set
    // would turn all later calls into no-ops.
    struct TDone
    {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FAdjustingPoints};
    TAdjustingScope adjusting(*this);
    if (!(DocWidth() * DocHeight() > 0) || FPoints.size() != 4) return;
    float minX = FPoints[0].X, maxX = minX, minY = FPoints[0].Y, maxY = minY;
    for (const TFloatPoint& p : FPoints) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // Taken while the box still has its old place, in which the corners are expressed.
    const TFloatPoint lt = ShapeToParent({minX, minY});
    const float w = maxX - minX, h = maxY - minY;
    if (h == 0) return;
    for (TFloatPoint& p : FPoints) {
        p.X -= minX;
        p.Y -= minY;
    }
    if (h != DocHeight())
        SetFontHeight(GetFontHeight() * h / DocHeight());
    else
        AdjustSize();
    SetDocBounds(lt.X, lt.Y, w, h);
}

void TdtpProjectiveText::TransformPolygon(TFixed W, TFixed H)
{
    // A zero or upside-down box (corners dragged onto or past each other in a file) has no
    // map; the outline stays as it is rather than dividing by nothing.
    if (FPoints.size() != 4 || W <= 0 || H <= 0) return;
    TFixedPoint q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = {Round(FPoints[size_t(i)].X * 65536.0), Round(FPoints[size_t(i)].Y * 65536.0)};
    // u and v are the point's place in the box from 0 to 1. Each coordinate is blended along the
    // top and bottom edges by u, then between them by v. For corner X values 0, 40, 0, 20 and u =
    // v = 0.5, top is 20, bottom is 10 and the result is 15.
    ForEachPoint([&](const TFixedPoint& p) {
        const TFixed u = Div(p.X, W), v = Div(p.Y, H);
        const TFixed nu = SaturateFixed(int64_t(FixedOne) - u);
        const TFixed nv = SaturateFixed(int64_t(FixedOne) - v);
        auto at = [&](TFixed a0, TFixed a1, TFixed a2, TFixed a3) {
            const TFixed top = SaturateFixed(int64_t(Mul(a0, nu)) + Mul(a1, u));
            const TFixed bottom = SaturateFixed(int64_t(Mul(a2, nu)) + Mul(a3, u));
            return SaturateFixed(int64_t(Mul(top, nv)) + Mul(bottom, v));
        };
        return TFixedPoint{at(q[0].X, q[1].X, q[2].X, q[3].X), at(q[0].Y, q[1].Y, q[2].Y, q[3].Y)};
    });
}

// --- handles and drags ---------------------------------------------------------------------

void TdtpProjectiveText::CreateHandles()
{
    if (FPoints.size() != 4) {
        TdtpTransFormText::CreateHandles();
        return;
    }
    CreateHandlePainter();
    TdtpHandlePainter* hp = HandlePainter();
    // Handles 0 to 3 carry the index of their corner, which AcceptDragBorder uses to find the
    // corner dragged; handle 4 turns the shape.
    hp->SetHandleCount(5);
    hp->SetDragLineCount(4);
    for (int32_t i = 0; i < 4; ++i) {
        TdtpHandle* h = hp->GetHandles(i);
        h->Pos = h->Drag = FPoints[size_t(i)];
        h->HitTest = htPoint;
    }
    TdtpHandle* r = hp->GetHandles(4);
    // The middle of the right edge, moved out by 3% of the width: X = 41.2 and Y = 15 for the
    // initial corners.
    r->Pos = r->Drag = {(FPoints[1].X + FPoints[3].X) / 2 + 0.03f * DocWidth(),
                        (FPoints[1].Y + FPoints[3].Y) / 2};
    r->HitTest = htRotate;
    // The edges run round the outline, so corner 3 comes before corner 2; kinds follows the same
    // order.
    const int32_t lines[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    const THitTestInfo kinds[4] = {htTop, htRight, htBottom, htLeft};
    for (int32_t i = 0; i < 4; ++i) {
        TdtpDragLine* l = hp->GetDragLines(i);
        l->H1 = lines[i][0];
        l->H2 = lines[i][1];
        l->HitTest = kinds[i];
    }
}

// Records the present state, so it must run before the corners or the box change. The order, eight
// corner coordinates and then left, top, width and height, is the one SetPropertyByName reads
// back.
void TdtpProjectiveText::RecordPoints()
{
    QStringList parts;
    for (const TFloatPoint& p : FPoints)
        parts << QString::fromStdString(DoubleToText(p.X))
              << QString::fromStdString(DoubleToText(p.Y));
    for (float v : {DocLeft(), DocTop(), DocWidth(), DocHeight()})
        parts << QString::fromStdString(DoubleToText(v));
    AddUndoCommand(cmdSetProp, QStringLiteral("Points"), parts.join(u';'));
}

void TdtpProjectiveText::AcceptDragBorder()
{
    const int32_t index = DragHandle();
    const TdtpHandlePainter* hp = HandlePainter();
    const TdtpHandle* h = hp && index >= 0 && index < 4 ? hp->GetHandles(index) : nullptr;
    if (FPoints.size() != 4 || !h) {
        TdtpTransFormText::AcceptDragBorder();
        return;
    }
    // The move is tried on a copy, so a refused drag leaves the corners as they were.
    std::vector<TFloatPoint> next = FPoints;
    next[size_t(index)] = h->Drag;
    // A corner may not fold the text to nothing or upside down.
    if (!Usable(h->Drag) || MeanHeight(next) < MinMeanHeight) return;
    TdtpUndoGroup group(Document());
    RecordPoints();
    Invalidate();
    FPoints = std::move(next);
    Invalidate();
    AdjustToPoints();
    Regenerate();
    Changed();
}

void TdtpProjectiveText::SetPropertyByName(const QString& AName, const QString& AValue)
{
    TdtpTransFormText::SetPropertyByName(AName, AValue);
    if (AName.compare(QLatin1String("Points"), Qt::CaseInsensitive) != 0) return;
    const QStringList parts = AValue.split(u';');
    if (parts.size() != kRecordValues) return;
    // All values are parsed before anything is assigned, so an unreadable entry leaves the shape
    // unchanged.
    float v[kRecordValues];
    for (int i = 0; i < kRecordValues; ++i) {
        const std::optional<double> d = TextToFloat(parts[i]);
        if (!d || std::fabs(*d) > MaxCoordinate) return;
        v[i] = float(*d);
    }
    // The step back records the way forward again.
    TdtpUndoGroup group(Document());
    RecordPoints();
    Invalidate();
    {
        // Box and corners are restored together under the scope, so that SetDocSize does not scale
        // the corners; it ends before AdjustToPoints opens its own.
        TAdjustingScope adjusting(*this);
        SetDocBounds(v[8], v[9], v[10], v[11]);
        FPoints = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
    }
    AdjustToPoints();
    TextChanged();
    Regenerate();
    Changed();
}

// --- XML -----------------------------------------------------------------------------------

void TdtpProjectiveText::SaveToXml(TXmlNode* Node) const
{
    if (!Node) return;
    for (const TFloatPoint& p : FPoints) {
        TXmlNode* n = Node->NodeNew("Point");
        n->WriteFloat("X", p.X);
        n->WriteFloat("Y", p.Y);
    }
    TdtpTransFormText::SaveToXml(Node);
}

void TdtpProjectiveText::LoadFromXml(const TXmlNode* Node)
{
    TdtpTransFormText::LoadFromXml(Node);
    if (!Node) return;
    size_t i = 0;
    for (const TXmlNode* el : Node->Elements()) {
        if (i >= FPoints.size()) break;
        if (el->NameUtf8() != "Point") continue;
        const TFloatPoint p{el->ReadSingle("X", 0), el->ReadSingle("Y", 0)};
        // An unusable point keeps the corner held so far but still uses up its place, so the
        // following points land on their own corners.
        if (Usable(p)) FPoints[i] = p;
        ++i;
    }
    // The outline follows the corners read (a copy made from XML gets no AfterLoad).
    if (i > 0) TextChanged();
}

} // namespace plakora
