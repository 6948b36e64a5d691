/*
 * Lays out, measures and paints the selection handles of a shape, and works out what one mouse
 * step does to a dragged shape. A painter fills its lists of handles and drag lines in
 * CreateBlockHandles, in the shape's own coordinates, and the paint methods convert them to screen
 * pixels when they draw. Each handle has a resting position, Pos, and a moving one, Drag.
 * CalcDragTransform rebuilds the handles, turns the mouse delta into a shift, scale and turn,
 * stores the proposed bounds in the shape's FDrag fields and moves the Drag positions, which
 * PaintDragBorder then draws.
 */
#include "engine/edit/dtpHandles.h"

#include "Rounding.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpShape.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace plakora {

namespace {

const char* const kNoShape = "Shape object must be assigned";
constexpr double kPi = 3.14159265358979323846;

// A Windows colour value $BBGGRR as an opaque colour.
QColor HandleQColor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Relies on the resize codes standing together in THitTestInfo, from htLT to htTop; a code
// inserted between them would count as a resize.
bool IsResizeCode(THitTestInfo h)
{
    return h >= htLT && h <= htTop;
}

// The hook is a local static, built on first use, so it can be set during the start-up of other
// translation units.
TdtpCreateHandlePainterEvent& CustomHook()
{
    static TdtpCreateHandlePainterEvent hook;
    return hook;
}

// Rounds to whole pixels so that lines sharing a handle end on the same point.
QPointF ScreenOf(const TdtpShape* s, const TFloatPoint& p)
{
    const TFloatPoint q = s->ShapeToScreen(p);
    return {double(Round(q.X)), double(Round(q.Y))};
}

QRect ToQRect(const TRect& r)
{
    // A Windows rectangle excludes its right and bottom edge; QPainter's outline of a QRect
    // covers width + 1 pixels, so the drawn rectangle is one pixel smaller.
    return QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
}

} // namespace

// --- the plain painter ---------------------------------------------------------------------

TdtpHandlePainter::TdtpHandlePainter() = default;
TdtpHandlePainter::~TdtpHandlePainter() = default;

// Without a shape or a document the colour falls back to 0, which is black.
uint32_t TdtpHandlePainter::GetHandleColor() const
{
    const TdtpDocument* d = GetDocument();
    return d ? d->HandleColor() : 0;
}

uint32_t TdtpHandlePainter::GetHandleEdgeColor() const
{
    const TdtpDocument* d = GetDocument();
    return d ? d->HandleEdgeColor() : 0;
}

// This is half the side in pixels: 4 gives a handle 9 pixels wide, the centre pixel and 4 on
// either side.
int32_t TdtpHandlePainter::GetHandleSize(int32_t) const
{
    return 4;
}

void TdtpHandlePainter::CheckShape() const
{
    if (!FShape) throw EDtpError(QString::fromLatin1(kNoShape));
}

// Existing handles keep their contents when the count grows. The loop adds real objects first,
// because resize alone would fill the new places with null pointers. Shrinking destroys the
// handles at the end, so pointers to them from GetHandles become invalid.
void TdtpHandlePainter::SetHandleCount(int32_t Value)
{
    if (Value < 0) Value = 0;
    while (HandleCount() < Value)
        FHandles.push_back(std::make_unique<TdtpHandle>());
    FHandles.resize(size_t(Value));
}

void TdtpHandlePainter::SetDragLineCount(int32_t Value)
{
    if (Value < 0) Value = 0;
    while (DragLineCount() < Value)
        FDragLines.push_back(std::make_unique<TdtpDragLine>());
    FDragLines.resize(size_t(Value));
}

// An index out of range gives null, which the paint methods use to skip a line whose end has no
// handle.
TdtpHandle* TdtpHandlePainter::GetHandles(int32_t Index) const
{
    return Index >= 0 && Index < HandleCount() ? FHandles[size_t(Index)].get() : nullptr;
}

TdtpDragLine* TdtpHandlePainter::GetDragLines(int32_t Index) const
{
    return Index >= 0 && Index < DragLineCount() ? FDragLines[size_t(Index)].get() : nullptr;
}

TdtpDocument* TdtpHandlePainter::GetDocument() const
{
    return FShape ? FShape->Document() : nullptr;
}

// The right and bottom edges are exclusive, hence the + 1. A handle at screen point (100, 50) with
// size 4 gives 96, 46, 105, 55. A missing handle gives an empty rectangle.
TRect TdtpHandlePainter::GetHandleRect(int32_t Index) const
{
    CheckShape();
    const TdtpHandle* h = GetHandles(Index);
    if (!h) return {};
    const TFloatPoint p = FShape->ShapeToScreen(h->Pos);
    const double x = p.X, y = p.Y;
    if (h->HitTest == htSwap)
        return {Round(x - 16), Round(y - 8), Round(x + 16 + 1), Round(y + 8 + 1)};
    const double s = GetHandleSize(Index);
    return {Round(x - s), Round(y - s), Round(x + s + 1), Round(y + s + 1)};
}

// The corners run left-top, left-bottom, right-bottom, right-top. The drag lines refer to them by
// index, so the order of layout and lines must change together.
void TdtpHandlePainter::CreateBlockHandles()
{
    CheckShape();
    const float W = FShape->DocWidth(), H = FShape->DocHeight();
    struct L
    {
        TFloatPoint Pos;
        THitTestInfo Hit;
    };
    const L layout[] = {{{0, 0}, htLT}, {{0, H}, htLB}, {{W, H}, htRB}, {{W, 0}, htRT}};
    // The rotate handle exists only when the shape may rotate; the same test below guards the
    // access to index 4.
    SetHandleCount(FShape->AllowRotate() ? 5 : 4);
    for (int32_t i = 0; i < 4; ++i) {
        FHandles[size_t(i)]->Pos = layout[i].Pos;
        FHandles[size_t(i)]->Drag = layout[i].Pos;
        FHandles[size_t(i)]->HitTest = layout[i].Hit;
    }
    if (FShape->AllowRotate()) {
        // The rotate handle sits just outside the middle of the right edge: for a width of 100 it
        // is at 103.
        FHandles[4]->Pos = FHandles[4]->Drag = {1.03f * W, H / 2};
        FHandles[4]->HitTest = htRotate;
    }
    const THitTestInfo lines[] = {htLeft, htBottom, htRight, htTop};
    SetDragLineCount(4);
    for (int32_t i = 0; i < 4; ++i) {
        TdtpDragLine& l = *FDragLines[size_t(i)];
        l.H1 = i;
        l.H2 = (i + 1) % 4;
        l.HitTest = lines[i];
        l.DrawWhenSelect = true;
        l.DrawWhenDrag = true;
    }
}

// Draws with whatever pen the caller has set, so PaintSelectionBorder can run it twice in
// different pens.
void TdtpHandlePainter::PaintBorder(QPainter& Canvas)
{
    CheckShape();
    for (const auto& l : FDragLines) {
        const TdtpHandle* a = GetHandles(l->H1);
        const TdtpHandle* b = GetHandles(l->H2);
        if (l->DrawWhenSelect && a && b)
            Canvas.drawLine(ScreenOf(FShape, a->Pos), ScreenOf(FShape, b->Pos));
    }
}

void TdtpHandlePainter::PaintDragBorder(QPainter& Canvas)
{
    // A painter with no drag lines returns before the shape check, so it does not throw even when
    // no shape is assigned.
    if (FDragLines.empty()) return;
    CheckShape();
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    QPen pen(HandleQColor(GetHandleEdgeColor()));
    pen.setStyle(Qt::DotLine);
    // A cosmetic pen keeps its width in pixels whatever transform the canvas carries.
    pen.setCosmetic(true);
    Canvas.setPen(pen);
    for (const auto& l : FDragLines) {
        const TdtpHandle* a = GetHandles(l->H1);
        const TdtpHandle* b = GetHandles(l->H2);
        if (l->DrawWhenDrag && a && b)
            Canvas.drawLine(ScreenOf(FShape, a->Drag), ScreenOf(FShape, b->Drag));
    }
    Canvas.restore();
}

// Changes the pen and brush without restoring them; PaintSelectionBorder wraps the calls in save
// and restore.
void TdtpHandlePainter::PaintHandle(QPainter& Canvas, int32_t Index)
{
    CheckShape();
    const TdtpHandle* h = GetHandles(Index);
    if (!h) return;
    Canvas.setPen(QPen(HandleQColor(GetHandleEdgeColor()), 1, Qt::SolidLine));
    Canvas.setBrush(HandleQColor(GetHandleColor()));
    const QRect r = ToQRect(GetHandleRect(Index));
    if (h->HitTest == htRotate) {
        if (FShape->AllowRotate()) Canvas.drawEllipse(r);
    } else if (FShape->AllowResize()) {
        Canvas.drawRect(r);
    }
}

void TdtpHandlePainter::PaintSelectionBorder(QPainter& Canvas)
{
    CheckShape();
    Canvas.save();
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.setBrush(Qt::NoBrush);
    // The wide white pass goes first, so the dotted line drawn over it stays visible on a dark
    // page.
    Canvas.setPen(QPen(Qt::white, 3, Qt::SolidLine));
    PaintBorder(Canvas);
    Canvas.setPen(QPen(HandleQColor(GetHandleEdgeColor()), 1, Qt::DotLine));
    PaintBorder(Canvas);
    for (int32_t i = 0; i < HandleCount(); ++i)
        PaintHandle(Canvas, i);
    Canvas.restore();
}

// --- the round handles ---------------------------------------------------------------------

void TdtpW2K3HandlePainter::CreateBlockHandles()
{
    CheckShape();
    const float W = FShape->DocWidth(), H = FShape->DocHeight();
    struct L
    {
        TFloatPoint Pos;
        THitTestInfo Hit;
    };
    // The handles run clockwise from the left-top corner, with corners at even indexes and edge
    // middles at odd ones. Index 8 is the rotate handle, 2 units above the top edge.
    const L layout[10] = {{{0, 0}, htLT},        {{W / 2, 0}, htTop},  {{W, 0}, htRT},
                          {{W, H / 2}, htRight}, {{W, H}, htRB},       {{W / 2, H}, htBottom},
                          {{0, H}, htLB},        {{0, H / 2}, htLeft}, {{W / 2, -2}, htRotate},
                          {{0, 0}, htNone}};
    SetHandleCount(10);
    for (size_t i = 0; i < 10; ++i) {
        FHandles[i]->Pos = FHandles[i]->Drag = layout[i].Pos;
        FHandles[i]->HitTest = layout[i].Hit;
    }
    SetDragLineCount(5);
    // The first four lines are the sides, corner to corner; the fifth joins the middle of the top
    // edge to the rotate handle.
    const int32_t ends[5][2] = {{0, 2}, {2, 4}, {4, 6}, {6, 0}, {1, 8}};
    for (size_t i = 0; i < 5; ++i) {
        TdtpDragLine& l = *FDragLines[i];
        l.H1 = ends[i][0];
        l.H2 = ends[i][1];
        l.HitTest = htNone;
        // While selected only the stem shows, and only if the shape may rotate; while dragging
        // only the four sides show.
        l.DrawWhenSelect = i == 4 ? FShape->AllowRotate() : false;
        l.DrawWhenDrag = i != 4;
    }
}

void TdtpW2K3HandlePainter::PaintHandle(QPainter& Canvas, int32_t Index)
{
    CheckShape();
    const TdtpHandle* h = GetHandles(Index);
    if (!h) return;
    const QRect r = ToQRect(GetHandleRect(Index));
    const THitTestInfo c = h->HitTest;
    // This range test also depends on the order of THitTestInfo. Unlike the plain painter, this
    // one draws resize handles without asking AllowResize.
    if ((c >= htShape && c <= htTop) || c == htPoint) {
        Canvas.setPen(QPen(HandleQColor(0x555555), 1, Qt::SolidLine));
        Canvas.setBrush(HandleQColor(0xEEEEEE));
        Canvas.drawEllipse(r);
    } else if (c == htRotate) {
        if (FShape->AllowRotate()) {
            Canvas.setPen(QPen(HandleQColor(0x555555), 1, Qt::SolidLine));
            Canvas.setBrush(HandleQColor(0x00FF00));
            Canvas.drawEllipse(r);
        }
    } else if (c == htSwap) {
        if (FShape->AllowRotate()) {
            Canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine));
            Canvas.setBrush(HandleQColor(0x00FF00));
            Canvas.drawRect(r);
        }
    }
    Canvas.setBrush(Qt::white);
}

void TdtpW2K3HandlePainter::PaintSelectionBorder(QPainter& Canvas)
{
    CheckShape();
    Canvas.save();
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    Canvas.setBrush(Qt::NoBrush);
    // No border line: only the lines marked for the selection (the rotate handle's stem).
    PaintBorder(Canvas);
    for (int32_t i = 0; i < HandleCount(); ++i)
        PaintHandle(Canvas, i);
    Canvas.restore();
}

// --- the document's choice -----------------------------------------------------------------

void SetCreateHandlePainterHook(TdtpCreateHandlePainterEvent Hook)
{
    CustomHook() = std::move(Hook);
}

// Painter is left as it came when there is no document, or when the custom style is chosen and no
// hook is set.
void DocumentCreateHandlePainter(TdtpDocument* Doc, TdtpShape* Shape,
                                 std::unique_ptr<TdtpHandlePainter>& Painter)
{
    if (!Doc) return;
    switch (Doc->HandlePainter()) {
    case hpStippleHandle:
        Painter = std::make_unique<TdtpHandlePainter>();
        break;
    case hpW2K3Handle:
        Painter = std::make_unique<TdtpW2K3HandlePainter>();
        break;
    case hpCustomHandle:
        if (CustomHook()) CustomHook()(Doc, Shape, Painter);
        break;
    }
}

void DocumentEditClose(TdtpDocument* Doc, bool Accept)
{
    if (!Doc || Doc->State() != vsEdit) return;
    // The state is reset before the callbacks, so a nested call made from one of them stops at the
    // check above. The edited shape stays set until both callbacks have run.
    Doc->SetState(vsNone);
    if (TdtpShape* s = Doc->EditedShape()) {
        Doc->DoShapeEditClosed(s);
        s->EditClose(Accept);
    }
    Doc->SetEditedShape(nullptr);
}

// --- the drag step -------------------------------------------------------------------------

double SnapAngle(double Angle, double Step)
{
    // Written as a negation so that a NaN step also returns the angle unchanged.
    if (!(Step > 0)) return Angle;
    return RoundToEvenF(Angle / Step) * Step;
}

namespace {

// An angle change folded into (-180, 180].
double FoldAngle(double a)
{
    // fmod keeps the sign of its input, so both corrections are needed: 350 becomes -10, -190
    // becomes 170 and -180 becomes 180.
    a = std::fmod(a, 360.0);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

bool IsLineShape(const TdtpShape* s)
{
    return s->ClassName() == QLatin1String("TdtpLineShape");
}

} // namespace

// Computes one drag step. The result goes into Matrix and the FDrag fields, and the shape's
// position, size and angle stay as they are, except that a zero side is stored as 1. Throws when
// Shape is null.
void CalcDragTransform(TdtpShape* Shape, const TFloatPoint& Delta, bool Alt, THitTestInfo HitTest,
                       TdtpMatrix& Matrix)
{
    if (!Shape) throw EDtpError(QString::fromLatin1(kNoShape));
    double DX = 0, DY = 0, SX = 1, SY = 1, DA = 0;
    const bool keptAspect = Shape->PreserveAspect();
    const bool isPhoto = Shape->OwnName() == QLatin1String("Photo");

    // A zero side is replaced by 1 mm before it is divided by (lines keep theirs).
    if (!IsLineShape(Shape)) {
        float w = Shape->DocWidth(), h = Shape->DocHeight();
        if (w == 0) w = 1;
        if (h == 0) h = 1;
        if (w != Shape->DocWidth() || h != Shape->DocHeight())
            Shape->StoreDocBounds(Shape->DocLeft(), Shape->DocTop(), w, h);
    }
    const double W = Shape->DocWidth(), H = Shape->DocHeight();

    Shape->CreateHandles();
    TdtpHandlePainter* hp = Shape->HandlePainter();
    // Each step starts from the resting positions, so nothing of an earlier step's Drag remains.
    for (int32_t i = 0; hp && i < hp->HandleCount(); ++i)
        hp->GetHandles(i)->Drag = hp->GetHandles(i)->Pos;

    // The mouse moves in document directions, while sizes and handles are measured along the
    // shape's own axes, which may be turned.
    const TFloatPoint d = Shape->DocDeltaToShape(Delta);

    if (HitTest == htShape) {
        DX = d.X;
        DY = d.Y;
    } else if (IsResizeCode(HitTest)) {
        // Dragging a left handle to the right shrinks the shape: with W = 100 and d.X = 10, SX is
        // 0.9, while a right handle gives 1.1.
        if (HitTest == htLT || HitTest == htLeft || HitTest == htLB) SX = (W - d.X) / W;
        if (HitTest == htRB || HitTest == htRight || HitTest == htRT) SX = (W + d.X) / W;
        if (HitTest == htLT || HitTest == htRT || HitTest == htTop) SY = (H - d.Y) / H;
        if (HitTest == htLB || HitTest == htBottom || HitTest == htRB) SY = (H + d.Y) / H;
        // A photo keeps its proportions on its corners, whichever painter laid them out.
        const bool corner =
            HitTest == htLT || HitTest == htLB || HitTest == htRB || HitTest == htRT;
        if (isPhoto && corner) Shape->SetPreserveAspect(true);
        if (Shape->PreserveAspect()) {
            // An edge handle changes one axis, so its scale is copied to the other. Corner handles
            // leave both scales to ConstrainSize.
            if (HitTest == htLeft || HitTest == htRight) SY = SX;
            if (HitTest == htBottom || HitTest == htTop) SX = SY;
        }
        // A side never goes below 1 before ConstrainSize, so pulling a handle past the opposite
        // edge does not mirror the shape.
        float dw = float(std::max(SX * W, 1.0));
        float dh = float(std::max(SY * H, 1.0));
        Shape->ConstrainSize(dw, dh);
        Shape->FDragWidth = dw;
        Shape->FDragHeight = dh;
        // The scales are taken again from the constrained sizes, so the shift and matrix below
        // agree with them.
        SX = dw / W;
        SY = dh / H;
        // A left or top handle moves the origin so that the opposite edge stays put: W = 100 and
        // dw = 90 shift it by 10.
        if (HitTest == htLT || HitTest == htLeft || HitTest == htLB) DX = W - dw;
        if (HitTest == htLT || HitTest == htRT || HitTest == htTop) DY = H - dh;
        // An edge handle spreads a change of the other side evenly: H = 50 and dh = 60 give DY =
        // -5, so the shape grows 5 at the top and 5 at the bottom.
        if (HitTest == htLeft || HitTest == htRight) DY = (H - dh) / 2;
        if (HitTest == htBottom || HitTest == htTop) DX = (W - dw) / 2;
        // Undoes the temporary setting for corners; it must come after ConstrainSize.
        if (isPhoto) Shape->SetPreserveAspect(keptAspect);
    } else if (HitTest == htRotate) {
        double target = 0;
        bool have = false;
        if (Shape->FDragGesture) {
            // The whole way since the press, about the pivot the gesture fixed: every
            // selected shape turns by the same amount, and the snap sees the total angle.
            Shape->FDragTotal.X += Delta.X;
            Shape->FDragTotal.Y += Delta.Y;
            const TFloatPoint c = Shape->FDragPivotDoc, p = Shape->FDragPressDoc;
            const double a0 = std::atan2(double(p.Y) - c.Y, double(p.X) - c.X);
            const double a1 = std::atan2(double(p.Y) + Shape->FDragTotal.Y - c.Y,
                                         double(p.X) + Shape->FDragTotal.X - c.X);
            // Folding removes the jump of atan2 at 180 degrees: a0 = 170 and a1 = -170 differ by
            // 340, which becomes a turn of -20.
            target = Shape->FDragStartAngle + FoldAngle((a0 - a1) * 180 / kPi);
            have = true;
        } else if (const TdtpHandle* h = hp ? hp->GetHandles(Shape->DragHandle()) : nullptr) {
            const TFloatPoint p = h->Pos;
            const double a0 = std::atan2(p.Y - H / 2, p.X - W / 2);
            const double a1 = std::atan2(p.Y + d.Y - H / 2, p.X + d.X - W / 2);
            target = Shape->DocAngle() + (a0 - a1) * 180 / kPi;
            have = true;
        }
        // Without a gesture and without a handle of its own the shape does not turn.
        if (have) {
            if (const TdtpDocument* doc = Shape->Document()) {
                const double st = doc->StepAngle();
                // Alt reverses the document's setting: with a step it turns snapping off, without
                // one it snaps to 5 degrees. The target angle is snapped, not the change: with a
                // step of 15, a target of 37 becomes 30, and 38 becomes 45.
                if ((st > 0) != Alt) target = SnapAngle(target, st > 0 ? st : 5.0);
            }
            DA = FoldAngle(target - Shape->DocAngle());
        }
    } else if (HitTest == htPoint) {
        // Only the dragged point moves; the shape's shift, scale and angle stay neutral.
        if (TdtpHandle* h = hp ? hp->GetHandles(Shape->DragHandle()) : nullptr)
            h->Drag = {h->Pos.X + d.X, h->Pos.Y + d.Y};
    } else {
        // Codes not handled above go to the shape itself, and the steps below use the values as
        // they stand after this call.
        Shape->DragCustomHandle(DX, DY, SX, SY, DA, d, HitTest);
    }

    const double c = Shape->DocAngleCos(), s = Shape->DocAngleSin();
    // Turns the shift back from the shape's axes to document axes. At 90 degrees a DX of 10
    // becomes a move of -10 in top and none in left.
    Shape->FDragLeft = float(c * DX + s * DY + Shape->DocLeft());
    Shape->FDragTop = float(-s * DX + c * DY + Shape->DocTop());
    Shape->FDragWidth = float(SX * W);
    Shape->FDragHeight = float(SY * H);
    Shape->FDragAngle = float(Shape->DocAngle() + DA);
    Shape->FDragHitInfo = HitTest;

    TdtpTransform T;
    T.Scale(SX, SY);
    // The turn is about the centre of the new size, so FDragWidth and FDragHeight must be set
    // before this and the scale must come first.
    if (DA != 0) T.Rotate(-DA, Shape->FDragWidth / 2.0, Shape->FDragHeight / 2.0);
    T.Translate(DX, DY);
    // htPoint must stay outside this range: its transform is neutral and would put the dragged
    // point back on its Pos.
    if (HitTest >= htShape && HitTest <= htRotate && hp)
        for (int32_t i = 0; i < hp->HandleCount(); ++i)
            hp->GetHandles(i)->Drag = T.XFormP(hp->GetHandles(i)->Pos);
    Matrix = T.Matrix();
}

} // namespace plakora
