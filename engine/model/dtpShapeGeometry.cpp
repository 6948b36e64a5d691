// Shape geometry: the one geometry setter, anchoring of grouped children, size constraints,
// curbs, flipping and mirroring, and the conversions between shape, parent and document space.
#include "engine/model/dtpShape.h"

#include "Rounding.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr float kMinimumSize = 0.1f;

// Angle in [0, 360). A value that rounds up to 360 in single precision (a tiny negative
// angle) becomes 0, and a non-finite angle becomes 0.
float NormalizeAngle(float a)
{
    if (!std::isfinite(a)) return 0.0f;
    double d = double(a);
    // Taking the floor lifts negative angles as well as lowering large ones: -90 has floor(-0.25)
    // = -1, so it becomes 270.
    d = d - std::floor(d / 360.0) * 360.0;
    float f = static_cast<float>(d);
    if (!(f >= 0.0f) || f >= 360.0f) f = 0.0f;
    return f;
}

struct AxisResult
{
    float Pos;
    float Size;
};

// How one axis of a child follows its grouped parent's resize from P0 to P1.
AxisResult ApplyAnchorAxis(bool PosProp, bool SizeProp, bool NearLock, bool FarLock, float P0,
                           float P1, float x, float w)
{
    // An old size of 0 gives no ratio to scale by, so a near-locked or proportional child goes to
    // 0 and a far-locked or size-proportional one takes the whole new size.
    if (P0 == 0.0f) {
        return {(PosProp || NearLock) ? 0.0f : x, (SizeProp || FarLock) ? P1 : w};
    }
    float r = P1 / P0;
    // f is where the far edge must lie to keep its old margin: with P0 100, P1 200, x 10 and w 20
    // the margin is 70, so f is 130.
    float f = P1 - (P0 - x - w);
    // Proportional position outranks both locks and scales the child's centre, not its near edge.
    // In the same example the centre goes from 20 to 40, giving {30, 20} with a fixed size and
    // {20, 40} with a scaled one.
    if (PosProp) {
        float w1 = SizeProp ? w * r : w;
        return {(x + w * 0.5f) * r - w1 * 0.5f, w1};
    }
    // With both margins kept, the size takes up the whole change whatever SizeProp says: {10, 120}
    // in the example.
    if (NearLock && FarLock) return {x, f - x};
    if (NearLock) return {x, SizeProp ? w * r : w};
    // The far edge stays at its margin and the near edge follows from the size: {110, 20} with a
    // fixed size.
    if (FarLock) {
        float w1 = SizeProp ? w * r : w;
        return {f - w1, w1};
    }
    // Without a lock or proportional position the child stays as it is; SizeProp alone changes
    // nothing.
    return {x, w};
}

// Closes the document's undo nest however the block is left.
class UndoNest
{
public:
    explicit UndoNest(TdtpDocument* doc) : FDoc(doc)
    {
        if (FDoc) FDoc->BeginUndo();
    }
    ~UndoNest()
    {
        if (FDoc) {
            // An exception leaving a destructor would end the program, so a failing EndUndo is
            // swallowed here.
            try {
                FDoc->EndUndo();
            } catch (...) {
            }
        }
    }
    UndoNest(const UndoNest&) = delete;
    UndoNest& operator=(const UndoNest&) = delete;

private:
    TdtpDocument* FDoc;
};

} // namespace

// Keeps the angle and its cached cosine and sine in step; the conversions read only the cached
// pair, so the angle must not be written without them. It adds no undo entry and no repaint, which
// SetDocAngle does around it.
void TdtpShape::StoreDocAngle(float Value)
{
    FDocAngle = NormalizeAngle(Value);
    double rad = double(FDocAngle) * kDegToRad;
    FDocAngleCos = static_cast<float>(std::cos(rad));
    FDocAngleSin = static_cast<float>(std::sin(rad));
}

// Writes the bare fields: no undo entry, no resize of grouped children and no notification.
// Changes that need those go through SetDocBounds.
void TdtpShape::StoreDocBounds(float ALeft, float ATop, float AWidth, float AHeight)
{
    FDocLeft = ALeft;
    FDocTop = ATop;
    FDocWidth = AWidth;
    FDocHeight = AHeight;
}

// --- the geometry setters ------------------------------------------------------------------

void TdtpShape::SetDocBoundsAndAngle(float ALeft, float ATop, float AWidth, float AHeight,
                                     float AAngle)
{
    // An exact repeat ends here, before any undo entry, repaint or OnResize.
    if (ALeft == FDocLeft && ATop == FDocTop && AWidth == FDocWidth && AHeight == FDocHeight &&
        AAngle == FDocAngle)
        return;
    // Called on both sides of the change, so that the old place is marked as well as the new one.
    Invalidate();
    // Must be worked out now: SetDocSize overwrites the old size, and OnResize is still decided by
    // it at the end.
    const bool resized = AWidth != FDocWidth || AHeight != FDocHeight;
    // Only a size change has to be handed to the children. A move or a turn reaches them anyway,
    // because their coordinates are relative to this shape.
    if (FGrouped && resized) {
        try {
            ApplyGroupResize(FDocWidth, FDocHeight, AWidth, AHeight);
        } catch (...) {
            // A child that cannot follow keeps what it got so far; the group still resizes.
        }
    }
    {
        UndoNest nest(FDocument);
        if (ALeft != FDocLeft || ATop != FDocTop) SetDocPosition(ALeft, ATop);
        if (resized) SetDocSize(AWidth, AHeight);
        if (AAngle != FDocAngle) SetDocAngle(AAngle);
    }
    Invalidate();
    Changed();
    if (resized) Fire(OnResize, this);
}

void TdtpShape::ApplyGroupResize(float OldWidth, float OldHeight, float NewWidth, float NewHeight)
{
    for (size_t i = 0; i < FShapes.size(); ++i) {
        TdtpShape* c = FShapes[i].get();
        const float angle = c->DocAngle();
        // The anchor sums work on an upright box, so the child is turned to 0 first and gets its
        // angle back last. SetDocAngle leaves DocLeft and DocTop alone, so the values read in
        // between are the child's own.
        c->SetDocAngle(0);
        const TShapeAnchors a = c->Anchors();
        AxisResult x, y;
        // saDefault overrides the other flags, so the default set scales positions although it
        // also holds the left and top locks. Whether sizes scale depends on the group's
        // FAllowResize, not the child's.
        if (a.Contains(saDefault)) {
            x = ApplyAnchorAxis(true, FAllowResize, false, false, OldWidth, NewWidth, c->DocLeft(),
                                c->DocWidth());
            y = ApplyAnchorAxis(true, FAllowResize, false, false, OldHeight, NewHeight, c->DocTop(),
                                c->DocHeight());
        } else {
            x = ApplyAnchorAxis(a.Contains(saPosXProp), a.Contains(saSizeXProp),
                                a.Contains(saLeftLock), a.Contains(saRightLock), OldWidth, NewWidth,
                                c->DocLeft(), c->DocWidth());
            y = ApplyAnchorAxis(a.Contains(saPosYProp), a.Contains(saSizeYProp),
                                a.Contains(saTopLock), a.Contains(saBottomLock), OldHeight,
                                NewHeight, c->DocTop(), c->DocHeight());
        }
        // If the child is itself grouped, this call passes the resize on to its own children in
        // the same way.
        c->SetDocBounds(x.Pos, y.Pos, x.Size, y.Size);
        if ((a.Contains(saLeftLock) && a.Contains(saRightLock)) ||
            (a.Contains(saTopLock) && a.Contains(saBottomLock)))
            c->SetDocCenter(x.Pos + 0.5f * x.Size, y.Pos + 0.5f * y.Size);
        c->SetDocAngle(angle);
    }
}

// The single-value setters, moves and resizes below end here, so child resizing, undo and
// notification stay in one place. Size constraints are not applied on this path; AcceptDocBounds
// does that.
void TdtpShape::SetDocBounds(float ALeft, float ATop, float AWidth, float AHeight)
{
    SetDocBoundsAndAngle(ALeft, ATop, AWidth, AHeight, FDocAngle);
}

void TdtpShape::SetDocLeft(float Value)
{
    if (Value != FDocLeft) SetDocBounds(Value, FDocTop, FDocWidth, FDocHeight);
}

void TdtpShape::SetDocTop(float Value)
{
    if (Value != FDocTop) SetDocBounds(FDocLeft, Value, FDocWidth, FDocHeight);
}

void TdtpShape::SetDocWidth(float Value)
{
    if (Value != FDocWidth) SetDocBounds(FDocLeft, FDocTop, Value, FDocHeight);
}

void TdtpShape::SetDocHeight(float Value)
{
    if (Value != FDocHeight) SetDocBounds(FDocLeft, FDocTop, FDocWidth, Value);
}

void TdtpShape::DocMove(float ALeft, float ATop)
{
    SetDocBounds(ALeft, ATop, FDocWidth, FDocHeight);
}

void TdtpShape::DocResize(float AWidth, float AHeight)
{
    SetDocBounds(FDocLeft, FDocTop, AWidth, AHeight);
}

void TdtpShape::SetDocRect(const TFloatRect& R)
{
    SetDocBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}

// Right and bottom are inclusive, hence the + 1: left 0 and right 9 make a width of 10.
void TdtpShape::SetDocBoundsAsTRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom)
{
    SetDocBounds(float(ALeft), float(ATop), float(ARight - ALeft + 1), float(ABottom - ATop + 1));
}

// Moves each side outward by its delta, so the size grows by twice that: left 10 and width 20 with
// DeltaX 2 become 8 and 24. Negative deltas shrink the shape.
void TdtpShape::Grow(float DeltaX, float DeltaY)
{
    SetDocBounds(FDocLeft - DeltaX, FDocTop - DeltaY, FDocWidth + 2 * DeltaX,
                 FDocHeight + 2 * DeltaY);
}

// Turns the shape about its centre, whereas SetDocAngle turns it about its own origin, the point
// at DocLeft and DocTop.
void TdtpShape::DocRotate(float AAngle)
{
    if (AAngle == FDocAngle) return;
    const double W = FDocWidth, H = FDocHeight;
    const float c0 = FDocAngleCos, s0 = FDocAngleSin;
    const double rad = double(AAngle) * kDegToRad;
    const float c1 = static_cast<float>(std::cos(rad));
    const float s1 = static_cast<float>(std::sin(rad));
    // Adds the origin-to-centre offset at the old angle and takes off the one at the new angle. A
    // 40 by 20 shape at (0, 0) turned from 0 to 90 goes to left 0 + 20 - 10 = 10 and top 0 + 10 +
    // 20 = 30, and its centre stays at (20, 10).
    const double left = double(FDocLeft) + (c0 * W / 2 + s0 * H / 2) - (c1 * W / 2 + s1 * H / 2);
    const double top = double(FDocTop) + (-s0 * W / 2 + c0 * H / 2) - (-s1 * W / 2 + c1 * H / 2);
    SetDocBoundsAndAngle(static_cast<float>(left), static_cast<float>(top), FDocWidth, FDocHeight,
                         AAngle);
}

void TdtpShape::SetDocAngle(float Value)
{
    if (Value == FDocAngle) return;
    // The undo entry holds the old angle, so it has to be made before StoreDocAngle replaces it.
    AddUndoFloat(cmdSetProp, QStringLiteral("DocAngle"), double(FDocAngle));
    Invalidate();
    StoreDocAngle(Value);
    // Every ancestor's cache is dropped, as the turned shape looks different inside them; the
    // shape's own cache is not touched here.
    for (TdtpShape* p = FParent; p; p = p->FParent)
        p->InvalidateCache();
    Invalidate();
    Changed();
}

// Records the old value of each coordinate that differs, then stores both. Repainting and Changed
// are left to SetDocBoundsAndAngle.
void TdtpShape::SetDocPosition(float ALeft, float ATop)
{
    {
        UndoNest nest(FDocument);
        if (ALeft != FDocLeft)
            AddUndoFloat(cmdSetProp, QStringLiteral("DocLeft"), double(FDocLeft));
        if (ATop != FDocTop) AddUndoFloat(cmdSetProp, QStringLiteral("DocTop"), double(FDocTop));
    }
    FDocLeft = ALeft;
    FDocTop = ATop;
}

void TdtpShape::SetDocSize(float AWidth, float AHeight)
{
    {
        UndoNest nest(FDocument);
        if (AWidth != FDocWidth)
            AddUndoFloat(cmdSetProp, QStringLiteral("DocWidth"), double(FDocWidth));
        if (AHeight != FDocHeight)
            AddUndoFloat(cmdSetProp, QStringLiteral("DocHeight"), double(FDocHeight));
    }
    FDocWidth = AWidth;
    FDocHeight = AHeight;
    // A new size makes the cached picture unusable, while a mere move in SetDocPosition does not
    // drop it.
    InvalidateCache();
}

// Moves by the gap between the wanted value and what Left() reports now, so it needs no knowledge
// of the angle. The other three edge setters work alike: SetRight and SetBottom shift the whole
// shape and do not stretch it.
void TdtpShape::SetLeft(float Value)
{
    DocMove(FDocLeft + (Value - Left()), FDocTop);
}
void TdtpShape::SetTop(float Value)
{
    DocMove(FDocLeft, FDocTop + (Value - Top()));
}
void TdtpShape::SetRight(float Value)
{
    DocMove(FDocLeft + (Value - Right()), FDocTop);
}
void TdtpShape::SetBottom(float Value)
{
    DocMove(FDocLeft, FDocTop + (Value - Bottom()));
}

// Centres the box around the turned shape, not its own width and height: a 40 by 20 shape at 90
// degrees has a 20 by 40 box, so half of it is 10 across and 20 down.
void TdtpShape::SetDocCenter(float CenterX, float CenterY)
{
    const TFloatRect b = ParentRect(false);
    SetLeft(CenterX - (b.Right - b.Left) / 2);
    const TFloatRect b2 = ParentRect(false);
    SetTop(CenterY - (b2.Bottom - b2.Top) / 2);
}

void TdtpShape::AcceptDocBounds(float ALeft, float ATop, float AWidth, float AHeight)
{
    // The size comes first because ConstrainPosition compares the constrained size with the
    // current one to tell a move from a resize.
    ConstrainSize(AWidth, AHeight);
    ConstrainPosition(ALeft, ATop, AWidth, AHeight);
    SetDocBounds(ALeft, ATop, AWidth, AHeight);
}

// Takes the two corners in any order: (10, 10) to (4, 2) gives left 4, top 2, width 6 and height
// 8.
void TdtpShape::AcceptInsertBorder(const TFloatRect& Rect)
{
    AcceptDocBounds(std::min(Rect.Left, Rect.Right), std::min(Rect.Top, Rect.Bottom),
                    std::fabs(Rect.Right - Rect.Left), std::fabs(Rect.Bottom - Rect.Top));
}

void TdtpShape::AdjustToConstraints()
{
    float w = FDocWidth, h = FDocHeight;
    ConstrainSize(w, h);
    SetDocBounds(FDocLeft, FDocTop, w, h);
}

// Changes the proposed size in place and answers false when resizing is not allowed, in which case
// the current size is handed back and no limit is looked at.
bool TdtpShape::ConstrainSize(float& AWidth, float& AHeight) const
{
    if (!FAllowResize) {
        AWidth = FDocWidth;
        AHeight = FDocHeight;
        return false;
    }
    const TFloatSizeConstraint& c = FConstraints;
    // The maximum is applied after the minimum, so it wins here if the two contradict each other.
    if (c.MinWidth > 0) AWidth = std::max(AWidth, c.MinWidth);
    if (c.MaxWidth > 0) AWidth = std::min(AWidth, c.MaxWidth);
    if (c.MinHeight > 0) AHeight = std::max(AHeight, c.MinHeight);
    if (c.MaxHeight > 0) AHeight = std::min(AHeight, c.MaxHeight);
    // Not above 0.1 mm (NaN included) becomes 0.1 mm.
    if (!(AWidth > kMinimumSize)) AWidth = kMinimumSize;
    if (!(AHeight > kMinimumSize)) AHeight = kMinimumSize;
    // The aspect step needs a usable ratio; a zero or non-finite one would give zero or NaN.
    if (FPreserveAspect && FAspectRatio > 0 && std::isfinite(FAspectRatio)) {
        // Shrinks the side that is too long, so the result fits inside the proposed size: with
        // ratio 2, 100 by 20 becomes 40 by 20 and 30 by 40 becomes 30 by 15.
        if (AWidth / AHeight > FAspectRatio)
            AWidth = AHeight * FAspectRatio;
        else
            AHeight = AWidth / FAspectRatio;
        // The aspect step may have gone below a minimum. Raising that side takes the other along
        // to keep the ratio: 40 by 20 with a minimum width of 50 becomes 50 by 25.
        if (AWidth < c.MinWidth) {
            AWidth = c.MinWidth;
            AHeight = c.MinWidth / FAspectRatio;
        }
        if (AHeight < c.MinHeight) {
            AHeight = c.MinHeight;
            AWidth = c.MinHeight * FAspectRatio;
        }
        // An extreme ratio can still underflow to 0 or overflow to infinity in the steps above.
        if (!(AWidth > 0) || !std::isfinite(AWidth)) AWidth = kMinimumSize;
        if (!(AHeight > 0) || !std::isfinite(AHeight)) AHeight = kMinimumSize;
    }
    return true;
}

bool TdtpShape::ConstrainPosition(float& ALeft, float& ATop, float AWidth, float AHeight) const
{
    // A shape that may not move is pinned only while its size stays the same. A resize from the
    // left or top edge has to shift the origin, so it passes.
    if (!FAllowMove && AWidth == FDocWidth && AHeight == FDocHeight) {
        ALeft = FDocLeft;
        ATop = FDocTop;
    }
    return FAllowMove;
}

void TdtpShape::FixAspectRatio()
{
    FPreserveAspect = true;
    // A height of 0 stores ratio 0, which ConstrainSize takes as no usable ratio and skips.
    FAspectRatio = FDocHeight != 0 ? FDocWidth / FDocHeight : 0.0f;
}

void TdtpShape::SetPreserveAspect(bool Value)
{
    if (Value == FPreserveAspect) return;
    // Switching on freezes the present proportions; switching off leaves the stored ratio unused.
    if (Value) FixAspectRatio();
    FPreserveAspect = Value;
}

void TdtpShape::SetFlipped(bool Value)
{
    if (Value == FFlipped) return;
    FFlipped = Value;
    // The mirror image of a shape turned by 30 degrees is turned by -30, stored as 330, about the
    // same centre. At angle 0 this call does nothing, so Regenerate and Changed are called here in
    // any case.
    DocRotate(-FDocAngle);
    Regenerate();
    Changed();
}

void TdtpShape::SetMirrored(bool Value)
{
    if (Value == FMirrored) return;
    FMirrored = Value;
    DocRotate(-FDocAngle);
    Regenerate();
    Changed();
}

// Makes this shape a group that encloses its children, without moving an unrotated group's
// children within the parent.
void TdtpShape::FitToChildren()
{
    if (FShapes.empty()) return;
    const TFloatRect R = GetChildrenRect();
    // The shift cancels the group's own move to R: with the group at 0 and R.Left 30, a child at
    // 30 goes to 0 and the group to 30, so the child still lies at 30 in the parent.
    for (const auto& c : FShapes)
        c->DocMove(c->DocLeft() + FDocLeft - R.Left, c->DocTop() + FDocTop - R.Top);
    // While FGrouped is off, the new size does not scale the children. It is set again on both
    // ways out, and the curbs are worked out after it because they depend on it.
    FGrouped = false;
    try {
        AcceptDocBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    } catch (...) {
        FGrouped = true;
        UpdateCurbs();
        throw;
    }
    FGrouped = true;
    UpdateCurbs();
    bool anyAspect = false;
    for (const auto& c : FShapes)
        anyAspect = anyAspect || c->PreserveAspect();
    // One child with a fixed aspect fixes that of the whole group, since uneven scaling would
    // distort the child.
    if (anyAspect) FixAspectRatio();
    for (const auto& c : FShapes) {
        c->SetSelected(false);
        c->SetAllowSelect(false);
    }
}

TFloatRect TdtpShape::GetChildrenRect() const
{
    if (FShapes.empty()) return {0, 0, 0, 0};
    // Starts from the first child, not from an empty rectangle, which would pull the point (0, 0)
    // into the union.
    TFloatRect r = FShapes.front()->ParentRect(false);
    for (size_t i = 1; i < FShapes.size(); ++i)
        r = UnionFloatRect(r, FShapes[i]->ParentRect(false));
    return r;
}

TFloatPoint TdtpShape::GetPasteOffset() const
{
    return {3.0f, 3.0f};
}

TFloatPoint TdtpShape::AdjustToGrid(const TFloatPoint& Point) const
{
    if (!FParent) return Point;
    // Snapping happens in the parent's space: the point goes up, is adjusted by the parent and
    // comes back.
    return ParentToShape(FParent->AdjustToGrid(ShapeToParent(Point)));
}

// --- curbs ---------------------------------------------------------------------------------

void TdtpShape::SetCurbSizes(float ALeft, float ATop, float ARight, float ABottom)
{
    // The stored sizes are the ones asked for. UpdateCurbs derives the effective ones from them,
    // so a later flip or regrouping can start from the originals.
    FStoredCurbLeft = ALeft;
    FStoredCurbTop = ATop;
    FStoredCurbRight = ARight;
    FStoredCurbBottom = ABottom;
    UpdateCurbs();
    if (FTag != ShapeTags::KeepCache) SetCacheDPM(0);
}

void TdtpShape::SetCurbSize(float Thickness)
{
    SetCurbSizes(Thickness, Thickness, Thickness, Thickness);
}

void TdtpShape::ValidateCurbSizes(float& ACurbLeft, float& ACurbTop, float& ACurbRight,
                                  float& ACurbBottom) const
{
    // Sides are named as seen before mirroring, so a mirrored shape trades left with right and a
    // flipped one top with bottom.
    if (FMirrored) std::swap(ACurbLeft, ACurbRight);
    if (FFlipped) std::swap(ACurbTop, ACurbBottom);
}

// Each thread has its own counter, starting at 0.
thread_local int32_t TdtpShape::sHoldNewShapesCurbs = 0;

void TdtpShape::UpdateCurbs()
{
    // While held, the effective curbs keep their last values even if the stored ones change.
    if (FCurbsHeld) return;
    float l = FStoredCurbLeft, t = FStoredCurbTop, r = FStoredCurbRight, b = FStoredCurbBottom;
    ValidateCurbSizes(l, t, r, b);
    if (FGrouped) {
        float al = 0, at = 0, ar = 0, ab = 0;
        // The four values start at 0 and pass by reference from child to child, so each call works
        // on what the previous one left.
        for (const auto& c : FShapes)
            c->ValidateCurbSizes(al, at, ar, ab);
        // The largest result serves as a lower bound for all four sides: stored curbs 1, 1, 2, 1
        // with m 1.5 become 1.5, 1.5, 2, 1.5.
        const float m = std::max({al, at, ar, ab});
        l = std::max(l, m);
        t = std::max(t, m);
        r = std::max(r, m);
        b = std::max(b, m);
    }
    FCurbLeft = l;
    FCurbTop = t;
    FCurbRight = r;
    FCurbBottom = b;
}

TFloatRect TdtpShape::CurbedRect() const
{
    // Curbs lie outside the shape's box, so the left and top edges are negative in shape space.
    return {-FCurbLeft, -FCurbTop, FDocWidth + FCurbRight, FDocHeight + FCurbBottom};
}

// --- boxes ---------------------------------------------------------------------------------

std::vector<TFloatPoint> TdtpShape::GetCorners() const
{
    return {{0, 0}, {0, FDocHeight}, {FDocWidth, FDocHeight}, {FDocWidth, 0}};
}

std::vector<TFloatPoint> TdtpShape::GetCurbedCorners() const
{
    const TFloatRect r = CurbedRect();
    return {{r.Left, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}, {r.Right, r.Top}};
}

// Gives the upright box around the turned corners. A 40 by 20 shape at (10, 30) turned by 90
// degrees spans 10 to 30 across and -10 to 30 down.
TFloatRect TdtpShape::ParentRect(bool IncludeCurbs) const
{
    const auto corners = IncludeCurbs ? GetCurbedCorners() : GetCorners();
    TFloatPoint p = ShapeToParent(corners[0]);
    TFloatRect r{p.X, p.Y, p.X, p.Y};
    for (size_t i = 1; i < corners.size(); ++i) {
        p = ShapeToParent(corners[i]);
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

// --- conversions ---------------------------------------------------------------------------

TFloatPoint TdtpShape::ShapeToParent(const TFloatPoint& P) const
{
    const float c = FDocAngleCos, s = FDocAngleSin;
    // Rotates about the shape's origin, then shifts to its position. At 90 degrees (X, Y) goes to
    // (Y + left, top - X), which is counterclockwise with Y pointing down.
    return {c * P.X + s * P.Y + FDocLeft, -s * P.X + c * P.Y + FDocTop};
}

TFloatPoint TdtpShape::ParentToShape(const TFloatPoint& P) const
{
    const float c = FDocAngleCos, s = FDocAngleSin;
    // The exact reverse of ShapeToParent: the shift is removed first, then the rotation is undone
    // with the opposite signs on s.
    const float x = P.X - FDocLeft, y = P.Y - FDocTop;
    return {c * x - s * y, s * x + c * y};
}

// Document space is the space the root lives in: the page's own place on the board (set by
// the view) is part of the way up, so screen positions and painting agree.
TFloatPoint TdtpShape::ShapeToDoc(const TFloatPoint& P) const
{
    const TFloatPoint q = ShapeToParent(P);
    return FParent ? FParent->ShapeToDoc(q) : q;
}

TFloatPoint TdtpShape::DocToShape(const TFloatPoint& P) const
{
    // The outermost parent is undone first, so the recursion runs before this shape's own step,
    // the reverse of ShapeToDoc.
    return ParentToShape(FParent ? FParent->DocToShape(P) : P);
}

TFloatPoint TdtpShape::DocDeltaToShape(const TFloatPoint& V) const
{
    // A difference has no place, only direction and length, so each level undoes its rotation and
    // leaves out left and top.
    const TFloatPoint v = FParent ? FParent->DocDeltaToShape(V) : V;
    const float c = FDocAngleCos, s = FDocAngleSin;
    return {c * v.X - s * v.Y, s * v.X + c * v.Y};
}

} // namespace plakora

namespace plakora {

// --- screen and target space ---------------------------------------------------------------

TFloatPoint TdtpShape::ShapeToScreen(const TFloatPoint& P) const
{
    if (!FDocument) return P;
    return FDocument->DocToScreen(ShapeToDoc(P));
}

TFloatPoint TdtpShape::ScreenToShape(const TPoint& P) const
{
    if (!FDocument) return {float(P.X), float(P.Y)};
    return DocToShape(FDocument->ScreenToDoc(P));
}

TFloatPoint TdtpShape::ScreenToShapeMove(const TPoint& V) const
{
    TFloatPoint v;
    if (FParent) {
        // Only the root divides by the resolution, so the pixels are converted once; each level on
        // the way back then undoes its own rotation.
        v = FParent->ScreenToShapeMove(V);
    } else {
        const float dpm = FDocument ? FDocument->ScreenDpm() : DefaultDpm;
        v = {float(V.X) / dpm, float(V.Y) / dpm};
    }
    const float c = FDocAngleCos, s = FDocAngleSin;
    return {c * v.X - s * v.Y, s * v.X + c * v.Y};
}

std::vector<TFloatPoint> TdtpShape::GetScreenCorners() const
{
    auto corners = GetCurbedCorners();
    for (auto& p : corners)
        p = ShapeToScreen(p);
    return corners;
}

TRect TdtpShape::BoundsRect() const
{
    const auto c = GetScreenCorners();
    float minX = c[0].X, maxX = c[0].X, minY = c[0].Y, maxY = c[0].Y;
    for (const auto& p : c) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // Widens by half a pixel each way so that rounding does not cut off a partly covered pixel:
    // 10.3 to 20.3 becomes 10 to 21.
    return {Round(minX - 0.5), Round(minY - 0.5), Round(maxX + 0.5), Round(maxY + 0.5)};
}

namespace {

TPolyRegion RegionThrough(const TdtpShape& s, const std::vector<TFloatPoint>& corners)
{
    TArrayOfFloatPoint poly;
    for (const auto& p : corners) {
        const TFloatPoint q = s.ShapeToScreen(p);
        // Corners are rounded to whole pixels one by one, so a turned shape keeps its slanted
        // outline, unlike in BoundsRect.
        poly.push_back({float(Round(q.X)), float(Round(q.Y))});
    }
    TPolyRegion r;
    r.AddPolygon(std::move(poly));
    return r;
}

} // namespace

TPolyRegion TdtpShape::BoundsRegion() const
{
    return RegionThrough(*this, GetCurbedCorners());
}

TPolyRegion TdtpShape::ShapeRegion() const
{
    return RegionThrough(*this, GetCorners());
}

void TdtpShape::UpdateTransform(const TdtpMatrix& M)
{
    FTransform.SetMatrix(M);
}

TPoint TdtpShape::ShapeToPoint(const TFloatPoint& P) const
{
    const TFloatPoint f = ShapeToFloat(P);
    return {Round(f.X), Round(f.Y)};
}

int32_t TdtpShape::ShapeToPointX(float X) const
{
    return Round(FTransform.XFormX(X));
}
int32_t TdtpShape::ShapeToPointY(float Y) const
{
    return Round(FTransform.XFormY(Y));
}
int32_t TdtpShape::ShapeToPixel(float Length) const
{
    // Lengths in both directions use the vertical scale.
    return Round(FTransform.VerticalScale(Length));
}

TRect TdtpShape::CanvasRect() const
{
    const TPoint a = ShapeToPoint({0, 0});
    const TPoint b = ShapeToPoint({FDocWidth, FDocHeight});
    return {a.X, a.Y, b.X, b.Y};
}

TRect TdtpShape::ParentCanvasRect() const
{
    if (!FParent) return CanvasRect();
    // Works from the unrotated bounds in the parent's transform. The far edges are rounded as
    // positions, not as a rounded size added on, so neighbours sharing an edge meet on the same
    // pixel.
    const float right = FDocLeft + FDocWidth, bottom = FDocTop + FDocHeight;
    return {FParent->ShapeToPointX(FDocLeft), FParent->ShapeToPointY(FDocTop),
            FParent->ShapeToPointX(right), FParent->ShapeToPointY(bottom)};
}

} // namespace plakora
