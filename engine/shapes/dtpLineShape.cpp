// The line shape and its arrow heads.
#include "engine/shapes/dtpLineShape.h"

#include "NumberText.h"
#include "XmlDocument.h"
#include "engine/edit/dtpHandles.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/model/dtpDocument.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace plakora {

// Turns two end points and two arrow heads into one closed, filled polygon, and keeps those ends
// consistent with the shape's box through dragging, turning, undo and files. Ends are stored as
// fractions of the box, so code that moves an end converts to page coordinates, fits the box again
// and stores new fractions. BuildPolygon asks each head for its half of the outline. Edits record
// the old value first, then store, then call Regenerate and Changed; undo returns through
// SetPropertyByName under the recorded names. Loading writes lengths, styles and ends without
// those setters.
DTP_IMPLEMENT_SHAPE_CLASS(TdtpLineShape)

namespace {

constexpr const char* kStyleWords[] = {"NoArrow", "Arrow", "OpenArrow", "StealthArrow",
                                       "Diamond", "Oval",  "Rectangle"};

// A length read from a file: finite, not negative and not absurd.
float FileLength(float v)
{
    if (!std::isfinite(v) || v < 0) return 0;
    return std::min(v, PolygonLimits::MaxLength);
}

// Negative positions are valid here, unlike lengths. Infinity becomes 0 rather than the limit, and
// NaN must be caught because std::clamp would hand it back.
float FileCoordinate(float v)
{
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, -PolygonLimits::MaxCoordinate, PolygonLimits::MaxCoordinate);
}

struct V2
{
    double X, Y;
};
V2 operator+(V2 a, V2 b)
{
    return {a.X + b.X, a.Y + b.Y};
}
V2 operator-(V2 a, V2 b)
{
    return {a.X - b.X, a.Y - b.Y};
}
V2 operator*(V2 a, double k)
{
    return {a.X * k, a.Y * k};
}

// Which side of the line through O along D the point P lies on.
double PointSideOfLine(V2 O, V2 D, V2 P)
{
    return (P.X - O.X) * D.Y - (P.Y - O.Y) * D.X;
}

} // namespace

// The enum value indexes kStyleWords, so both must keep the same order. A value outside 0..6 is
// written as "NoArrow".
QString ArrowStyleToText(TdtpArrowStyle Style)
{
    const int i = int(Style);
    return QString::fromLatin1(i >= 0 && i <= 6 ? kStyleWords[i] : kStyleWords[0]);
}

// Style is left untouched when no word matches; TdtpArrow::LoadFromXml relies on this to keep the
// present style for an unknown word.
bool TextToArrowStyle(const QString& Text, TdtpArrowStyle& Style)
{
    for (int i = 0; i <= 6; ++i)
        if (Text == QLatin1String(kStyleWords[i])) {
            Style = TdtpArrowStyle(i);
            return true;
        }
    return false;
}

// --- TdtpArrow -----------------------------------------------------------------------------

TdtpArrow::TdtpArrow(TdtpLineShape* AParent) : FParent(AParent) {}

void TdtpArrow::ParentChanged()
{
    if (!FParent) return;
    FParent->Regenerate();
    FParent->Changed();
}

// These names must match the ones SetPropertyByName builds from "Arrow0" and "Arrow1", otherwise
// an undo note finds no property to restore.
QString TdtpArrow::PropertyName(const char* What) const
{
    const int index = FParent && FParent->GetArrow(1) == this ? 1 : 0;
    return QStringLiteral("Arrow%1%2").arg(index).arg(QLatin1String(What));
}

// Undo carries the style as its number, while XML carries the word; SetPropertyByName therefore
// parses an integer. An unchanged value returns early and leaves no undo step.
void TdtpArrow::SetStyle(TdtpArrowStyle Value)
{
    if (Value == FStyle) return;
    if (FParent) {
        // The user sees a changed head as a step of its own: it is undone by itself.
        FParent->AddUndoInteger(cmdSetProp, PropertyName("Style"), FStyle);
        FParent->Invalidate();
    }
    FStyle = Value;
    ParentChanged();
}

void TdtpArrow::SetWidth(float Value)
{
    if (Value == FWidth) return;
    if (FParent) {
        FParent->AddUndoFloat(cmdSetProp, PropertyName("Width"), double(FWidth));
        FParent->Invalidate();
    }
    FWidth = Value;
    ParentChanged();
}

void TdtpArrow::SetLength(float Value)
{
    if (Value == FLength) return;
    if (FParent) {
        FParent->AddUndoFloat(cmdSetProp, PropertyName("Length"), double(FLength));
        FParent->Invalidate();
    }
    FLength = Value;
    ParentChanged();
}

void TdtpArrow::SaveToXml(TXmlNode* ANode) const
{
    if (!ANode) return;
    ANode->WriteString("Style", ArrowStyleToText(FStyle));
    ANode->WriteFloat("Width", FWidth);
    ANode->WriteFloat("Length", FLength);
}

void TdtpArrow::LoadFromXml(const TXmlNode* ANode)
{
    if (!ANode) return;
    // Stored directly, as read values are no edit.
    TextToArrowStyle(ANode->ReadString("Style"), FStyle);
    // Stored directly; a negative size from a file would turn the head inside out.
    FWidth = FileLength(ANode->ReadSingle("Width", 0));
    FLength = FileLength(ANode->ReadSingle("Length", 0));
}

// Works in a frame at this end: u points outward from the other end to the tip, n is u turned a
// quarter. Both vectors reverse at the opposite end, so the two calls join into one loop without
// crossing. For a line (0, 0) to (10, 0) of width 1, end 0 adds (0, 0.5), (0, -0.5) and end 1 adds
// (10, -0.5), (10, 0.5).
void TdtpArrow::AddOutline(const TFloatPoint& Tip, const TFloatPoint& Other, TFloatPoint& SideA,
                           TFloatPoint& SideB) const
{
    if (!FParent) return;
    const V2 tip{Tip.X, Tip.Y};
    const V2 d = tip - V2{Other.X, Other.Y};
    const double len = std::hypot(d.X, d.Y);
    // Without a usable direction nothing is added, and SideA and SideB keep what the caller
    // passed. The negated test also catches NaN.
    if (!(len > 0) || !std::isfinite(len)) return;
    const V2 u = d * (1 / len);
    const V2 n{-u.Y, u.X};
    const double lw = FParent->LineWidth();
    const double W = FWidth;
    const float s = FParent->ArcScale();
    // A head no wider than the band is dropped for a plain end. This also keeps W above zero for
    // the division by W below, as long as the line width is not negative.
    const TdtpArrowStyle style = W > lw ? FStyle : asNoArrow;
    double L = 0;
    V2 B = tip;
    if (style != asNoArrow) {
        // A head takes at most 70 percent of the line: length 7 stays 7 on a 20 mm line but
        // becomes 3.5 on a 5 mm one. Its width is not reduced along with it.
        L = std::min(double(FLength), 0.7 * len);
        B = tip - u * L;
    }
    const V2 sa = B - n * (lw / 2), sb = B + n * (lw / 2);
    const V2 hh = n * (W / 2);
    auto add = [&](V2 p) { FParent->Add(float(p.X), float(p.Y)); };

    // Open and stealth heads: the stroke's inner edge meets the body U ahead of B.
    double U = 0, V = 0;
    // V is the head's length per unit of half width. Moving the slanted edge inward by lw and
    // meeting the body side at lw / 2 gives U. With L = 7, W = 5 and lw = 1, V is 2.8 and U about
    // 2.63. When there is no room, U is 0 and the head becomes the solid triangle of asArrow. U
    // above zero implies V above zero, so the later U / V is defined.
    if (style == asOpenArrow || style == asStealthArrow) {
        V = 2 * L / W;
        U = L - (std::sqrt(V * V + 1) + V / 2) * lw;
        if (!(U > 0) || !std::isfinite(U)) U = 0;
    }

    switch (style) {
    case asNoArrow:
        add(sa);
        add(sb);
        break;
    case asArrow:
        add(sa);
        add(B - hh);
        add(tip);
        add(B + hh);
        add(sb);
        break;
    case asOpenArrow:
        add(sa);
        if (U > 0) {
            add(sa + u * U);
            add(sa - n * (U / V));
        }
        add(B - hh);
        add(tip);
        add(B + hh);
        if (U > 0) {
            add(sb + n * (U / V));
            add(sb + u * U);
        }
        add(sb);
        break;
    case asStealthArrow: {
        add(sa);
        ArrayOfFPoint q;
        int32_t cnt = 0;
        // K makes the curved inner edge end lw / 4 inside the outer corner. Where c is 0 and si is
        // 1, the offset from sa is K + U / V = W / 2 - 0.75 * lw; with W = 5 and lw = 1 that is
        // 1.75, or 2.25 from the axis against 2.5 for the corner.
        const double K = W / 2 - 0.75 * lw - (U > 0 ? U / V : 0);
        if (U > 0) {
            QuarterArcPoints(q, cnt, float(s * U));
            for (int32_t i = 0; i <= cnt; ++i) {
                const double c = q[size_t(i)].X, si = q[size_t(i)].Y;
                add(sa + u * (U * c) - n * (K * si + U * (1 - c) / V));
            }
        }
        add(B - hh);
        add(tip);
        add(B + hh);
        if (U > 0)
            for (int32_t i = cnt; i >= 0; --i) {
                const double c = q[size_t(i)].X, si = q[size_t(i)].Y;
                add(sb + u * (U * c) + n * (K * si + U * (1 - c) / V));
            }
        add(sb);
        break;
    }
    case asDiamondArrow:
        add(sa);
        add(B + u * (L / 2) - hh);
        add(tip);
        add(B + u * (L / 2) + hh);
        add(sb);
        break;
    case asOvalArrow: {
        add(sa);
        const double a = L / 2, b = W / 2;
        ArrayOfFPoint q;
        int32_t cnt = 0;
        // The larger half axis, scaled to pixels, sets the number of arc steps, so the same oval
        // can get a different point count at another zoom.
        QuarterArcPoints(q, cnt, float(s * std::max(a, b)));
        auto c = [&](int32_t i) { return double(q[size_t(i)].X); };
        auto sn = [&](int32_t i) { return double(q[size_t(i)].Y); };
        // The ellipse is walked in four quarters whose index ranges leave out one end each, so a
        // shared joint is not added twice.
        for (int32_t i = 1; i <= cnt - 1; ++i) {
            const V2 p = B + u * (a * (1 - c(i))) - n * (b * sn(i));
            // Points within the band's half width are skipped, as the outline would otherwise fold
            // back into the body. With W = 5 and lw = 1, those with a sine up to 0.2 are left out.
            if (PointSideOfLine(sa, u, p) > 0) add(p);
        }
        for (int32_t k = cnt; k >= 1; --k)
            add(B + u * (a * (1 + c(k))) - n * (b * sn(k)));
        for (int32_t i = 0; i <= cnt - 1; ++i)
            add(B + u * (a * (1 + c(i))) + n * (b * sn(i)));
        for (int32_t k = cnt; k >= 1; --k) {
            const V2 p = B + u * (a * (1 - c(k))) + n * (b * sn(k));
            if (PointSideOfLine(sb, u, p) < 0) add(p);
        }
        add(sb);
        break;
    }
    case asRectangleArrow:
        add(sa);
        add(B - hh);
        add(tip - hh);
        add(tip + hh);
        add(B + hh);
        add(sb);
        break;
    }
    SideA = {float(sa.X), float(sa.Y)};
    SideB = {float(sb.X), float(sb.Y)};
}

// --- TdtpLineShape -------------------------------------------------------------------------

TdtpLineShape::TdtpLineShape()
{
    FArrows[0] = std::make_unique<TdtpArrow>(this);
    FArrows[1] = std::make_unique<TdtpArrow>(this);
    FPoints = {{0, 0}, {1, 1}};
    SetFillColor(0);
    SetIsClosed(true);
    SetStorePoints(false);
    SetUseOutline(false);
    SetUseFill(true);
    FLineWidth = 1;
    SetInsertCursor(EngineCursors::crDtpCrossLine);
    UpdateCurbs();
}

TdtpLineShape::~TdtpLineShape() = default;

TdtpArrow* TdtpLineShape::GetArrow(int32_t Index) const
{
    return (Index == 0 || Index == 1) ? FArrows[size_t(Index)].get() : nullptr;
}

// Scales the stored fraction by the current box: 0.25 in a box at left 10 with width 40 gives X =
// 20. The result therefore changes whenever the box does.
TFloatPoint TdtpLineShape::GetPoint(int32_t Index) const
{
    if (Index < 0 || Index >= PointCount()) return {0, 0};
    const TFloatPoint p = FPoints[size_t(Index)];
    return {p.X * DocWidth() + DocLeft(), p.Y * DocHeight() + DocTop()};
}

// X and Y alternate in one list, as box fractions; the LinePoints branch of SetPropertyByName
// reads them back in pairs.
QString TdtpLineShape::PointsToText(const std::vector<TFloatPoint>& Points)
{
    QStringList parts;
    for (const TFloatPoint& p : Points) {
        parts << QString::fromStdString(DoubleToText(p.X));
        parts << QString::fromStdString(DoubleToText(p.Y));
    }
    return parts.join(u';');
}

void TdtpLineShape::RecordPoints()
{
    AddUndoCommand(cmdSetProp, QStringLiteral("LinePoints"), PointsToText(FPoints));
}

void TdtpLineShape::SetPoint(int32_t Index, const TFloatPoint& P)
{
    if (Index != 0 && Index != 1) return;
    if (Index >= PointCount()) return;
    // The group opens before the first note, so that the ends and whatever the box change records
    // belong to one undo step.
    TdtpUndoGroup nest(Document());
    RecordPoints();
    const float w = DocWidth(), h = DocHeight();
    // The fraction may leave 0..1 until the box is fitted: in a box from 0 to 10, moving an end to
    // 15 stores 1.5, and UpdateBounds then widens the box to 15 and stores 1.
    FPoints[size_t(Index)] = {w > 0 ? (P.X - DocLeft()) / w : 0.0f,
                              h > 0 ? (P.Y - DocTop()) / h : 0.0f};
    UpdateBounds();
    Regenerate();
    Changed();
}

void TdtpLineShape::PointAdd(const TFloatPoint& APoint)
{
    FPoints.push_back({0, 0});
    SetPoint(PointCount() - 1, APoint);
}

void TdtpLineShape::UpdateBounds()
{
    if (FPoints.empty()) return;
    // All page positions are taken before fitting, because FitPoints overwrites both the fractions
    // and the box that GetPoint computes from.
    std::vector<TFloatPoint> doc(FPoints.size());
    for (size_t i = 0; i < FPoints.size(); ++i)
        doc[i] = GetPoint(int32_t(i));
    FitPoints(doc, false, false);
}

void TdtpLineShape::FitPoints(const std::vector<TFloatPoint>& Doc, bool MirrorX, bool MirrorY)
{
    if (Doc.empty()) return;
    float minX = Doc[0].X, maxX = Doc[0].X, minY = Doc[0].Y, maxY = Doc[0].Y;
    for (const TFloatPoint& p : Doc) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // A vertical line at X = 20 gets a box from 20 to 21 with both fractions 0, which avoids a
    // zero divisor. The tests for w and h still matter: at very large float values adding 1 can
    // change nothing.
    if (maxX == minX) maxX = minX + 1;
    if (maxY == minY) maxY = minY + 1;
    const float w = maxX - minX, h = maxY - minY;
    FPoints.resize(Doc.size());
    for (size_t i = 0; i < Doc.size(); ++i) {
        // A mirrored or flipped line is drawn reflected in its box: the stored point is the
        // reflection of where the end is seen.
        const float x = MirrorX ? minX + maxX - Doc[i].X : Doc[i].X;
        const float y = MirrorY ? minY + maxY - Doc[i].Y : Doc[i].Y;
        FPoints[i] = {w > 0 ? (x - minX) / w : 0.0f, h > 0 ? (y - minY) / h : 0.0f};
    }
    SetDocBounds(minX, minY, w, h);
}

// The heads depend on this width as well, so the whole outline is rebuilt: raising it from 1 to 5
// makes a head of width 5 disappear.
void TdtpLineShape::SetLineWidth(float Value)
{
    if (Value == FLineWidth) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("LineWidth"), double(FLineWidth));
    FLineWidth = Value;
    Regenerate();
    Changed();
}

void TdtpLineShape::BuildPolygon()
{
    const TFloatPoint p0 = GetPoint(0), p1 = GetPoint(1);
    // Coinciding ends give no direction, and so do missing ones, which GetPoint reports as (0, 0).
    // The return comes before ClearPolygon, so the polygon already held stays.
    if (p0 == p1) return;
    ClearPolygon();
    TFloatPoint a, b;
    FArrows[0]->AddOutline(p0, p1, a, b);
    FArrows[1]->AddOutline(p1, p0, a, b);
    // AddOutline adds page coordinates, while the polygon is kept relative to the box corner.
    TranslatePolygon(-DocLeft(), -DocTop());
}

// Turns real distances, not fractions, since the axes scale differently. In a box 40 by 20, a 90
// degree turn takes the end (40, 20) to (20, -40), stored as (0.5, -2) until the box is fitted.
// That fit can move the top-left corner, so a further turn may have another pivot.
void TdtpLineShape::SetDocAngle(float Value)
{
    if (!std::isfinite(Value) || Value == 0 || FPoints.empty()) return;
    TdtpUndoGroup nest(Document());
    RecordPoints();
    const double rad = double(Value) * 3.14159265358979323846 / 180;
    const double c = std::cos(rad), s = std::sin(rad);
    const double w = DocWidth(), h = DocHeight();
    for (TFloatPoint& p : FPoints) {
        const double dx = p.X * w, dy = p.Y * h;
        const double rx = c * dx + s * dy, ry = -s * dx + c * dy;
        p = {w > 0 ? float(rx / w) : 0.0f, h > 0 ? float(ry / h) : 0.0f};
    }
    UpdateBounds();
    Regenerate();
    Changed();
}

// --- handles -------------------------------------------------------------------------------

void TdtpLineShape::CreateHandles()
{
    CreateHandlePainter();
    TdtpHandlePainter* hp = HandlePainter();
    // Handle i stands for end i; AcceptDragBorder uses the dragged handle's number directly as the
    // point index.
    hp->SetHandleCount(PointCount());
    hp->SetDragLineCount(std::max(0, PointCount() - 1));
    for (int32_t i = 0; i < PointCount(); ++i) {
        TdtpHandle* h = hp->GetHandles(i);
        TFloatPoint p = GetPoint(i);
        p = {p.X - DocLeft(), p.Y - DocTop()};
        // The handles follow the drawing: a mirrored shape is drawn right to left, a
        // flipped one bottom to top (the cache is turned that way). Reflecting x for a flip
        // and y for a mirror would put them on the wrong ends, and for a horizontal or
        // vertical line a millimetre beside it.
        if (Mirrored()) p.X = DocWidth() - p.X;
        if (Flipped()) p.Y = DocHeight() - p.Y;
        h->Pos = p;
        h->Drag = p;
        h->HitTest = htPoint;
    }
    for (int32_t i = 0; i + 1 < PointCount(); ++i) {
        TdtpDragLine* l = hp->GetDragLines(i);
        l->H1 = i;
        l->H2 = i + 1;
        l->HitTest = htShape;
    }
}

// With no handle dragged, the base class takes the whole move. Handle positions are relative to
// the box, so its corner is added to get page coordinates.
void TdtpLineShape::AcceptDragBorder()
{
    TdtpHandlePainter* hp = HandlePainter();
    const TdtpHandle* h = hp ? hp->GetHandles(DragHandle()) : nullptr;
    if (DragHandle() < 0 || !h) {
        TdtpPolygonShape::AcceptDragBorder();
        return;
    }
    if (!Mirrored() && !Flipped()) {
        SetPoint(DragHandle(), {h->Drag.X + DocLeft(), h->Drag.Y + DocTop()});
        return;
    }
    // The ends as they are seen, the dragged one where the pointer left it; the box is fitted
    // around them and the stored points reflected, so the drawing shows them there.
    std::vector<TFloatPoint> seen;
    for (int32_t i = 0; i < PointCount() && i < hp->HandleCount(); ++i) {
        const TFloatPoint p = i == DragHandle() ? h->Drag : hp->GetHandles(i)->Pos;
        seen.push_back({p.X + DocLeft(), p.Y + DocTop()});
    }
    TdtpUndoGroup nest(Document());
    RecordPoints();
    // SetPoint cannot serve here, as it stores without reflection. In a box from 10 to 30, an end
    // seen at 10 on a mirrored line is stored as 1, not 0.
    FitPoints(seen, Mirrored(), Flipped());
    Regenerate();
    Changed();
}

// A rectangle drawn backwards has its ends exchanged per axis, so end 0 stays at the Left, Top
// corner. Left 50, Right 20, Top 10, Bottom 30 gives ends (1, 0) and (0, 1).
void TdtpLineShape::AcceptInsertBorder(const TFloatRect& Rect)
{
    if (FPoints.size() >= 2) {
        if (Rect.Right < Rect.Left) {
            FPoints[0].X = 1;
            FPoints[1].X = 0;
        }
        if (Rect.Bottom < Rect.Top) {
            FPoints[0].Y = 1;
            FPoints[1].Y = 0;
        }
    }
    TdtpPolygonShape::AcceptInsertBorder(Rect);
}

void TdtpLineShape::PaintInsertBorder(QPainter& Canvas, const TRect& R, uint32_t Color)
{
    // Drawn over the page in the next paint, so it need not erase itself.
    Canvas.save();
    // Color holds red in its lowest byte: 0x0000FF is pure red. The cosmetic pen keeps its width
    // whatever the canvas scale.
    QPen pen(QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF)));
    pen.setStyle(Qt::DotLine);
    pen.setCosmetic(true);
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawLine(R.Left, R.Top, R.Right, R.Bottom);
    Canvas.restore();
}

// --- undo and XML --------------------------------------------------------------------------

void TdtpLineShape::SetPropertyByName(const QString& AName, const QString& AValue)
{
    TdtpPolygonShape::SetPropertyByName(AName, AValue);
    const auto is = [&](const QString& Name) {
        return AName.compare(Name, Qt::CaseInsensitive) == 0;
    };
    if (is(QStringLiteral("LineWidth"))) {
        // Going through the setter records the value being replaced, so applying an undo note
        // leaves a note for the opposite direction.
        SetLineWidth(FileLength(float(TextToFloatStrict(AValue))));
        return;
    }
    for (int32_t i = 0; i < 2; ++i) {
        TdtpArrow& arrow = *FArrows[size_t(i)];
        const QString prefix = QStringLiteral("Arrow%1").arg(i);
        if (is(prefix + QLatin1String("Style"))) {
            const int32_t style = TextToIntStrict(AValue);
            if (style >= asNoArrow && style <= asRectangleArrow)
                arrow.SetStyle(TdtpArrowStyle(style));
            return;
        }
        if (is(prefix + QLatin1String("Width"))) {
            arrow.SetWidth(FileLength(float(TextToFloatStrict(AValue))));
            return;
        }
        if (is(prefix + QLatin1String("Length"))) {
            arrow.SetLength(FileLength(float(TextToFloatStrict(AValue))));
            return;
        }
    }
    if (AName.compare(QLatin1String("LinePoints"), Qt::CaseInsensitive) != 0) return;
    const QStringList parts = AValue.split(u';', Qt::SkipEmptyParts);
    std::vector<TFloatPoint> pts;
    // A trailing number without a partner is dropped, and reading stops after two points.
    for (qsizetype i = 0; i + 1 < parts.size() && pts.size() < 2; i += 2)
        pts.push_back({float(TextToFloatStrict(parts[i])), float(TextToFloatStrict(parts[i + 1]))});
    RecordPoints();
    // The box is deliberately not fitted here: the fractions belong to the box they were recorded
    // with, and fitting to another one would change them.
    FPoints = std::move(pts);
    Regenerate();
    Changed();
}

void TdtpLineShape::SaveToXml(TXmlNode* Node) const
{
    if (!Node) return;
    FArrows[0]->SaveToXml(Node->NodeNew("Arrow0"));
    FArrows[1]->SaveToXml(Node->NodeNew("Arrow1"));
    TXmlNode* points = Node->NodeNew("Points");
    for (int32_t i = 0; i < PointCount(); ++i) {
        // Ends are written as page coordinates, not fractions, so loading does not depend on the
        // stored box.
        const TFloatPoint p = GetPoint(i);
        TXmlNode* pt = points->NodeNew("Point");
        pt->WriteFloat("X", p.X);
        pt->WriteFloat("Y", p.Y);
    }
    Node->WriteFloat("LineWidth", FLineWidth);
    TdtpPolygonShape::SaveToXml(Node);
}

void TdtpLineShape::LoadFromXml(const TXmlNode* Node)
{
    TdtpPolygonShape::LoadFromXml(Node);
    if (!Node) return;
    if (const TXmlNode* a = Node->NodeByName("Arrow0")) FArrows[0]->LoadFromXml(a);
    if (const TXmlNode* a = Node->NodeByName("Arrow1")) FArrows[1]->LoadFromXml(a);
    // The ends are document coordinates; the box is fitted around them (also when the stored
    // box is empty, which would lose an end measured against it).
    std::vector<TFloatPoint> ends;
    if (const TXmlNode* points = Node->NodeByName("Points")) {
        for (const TXmlNode* pt : points->Elements()) {
            if (pt->NameUtf8() != "Point") continue;
            // A line has two ends; further points in a file are not read.
            if (ends.size() >= 2) break;
            ends.push_back(
                {FileCoordinate(pt->ReadSingle("X", 0)), FileCoordinate(pt->ReadSingle("Y", 0))});
        }
    }
    // FitPoints returns at once for an empty list, so the old ends must be cleared first or they
    // would survive a file without points.
    FPoints.clear();
    FitPoints(ends, false, false);
    FLineWidth = FileLength(Node->ReadSingle("LineWidth", 0));
    // Called only after ends, heads and width are all in place, since the outline depends on each
    // of them.
    GeometryChanged();
    UpdateCurbs();
}

} // namespace plakora
