// The shape's side of the selection handles: its painter, the handle hit test, the selection
// area, the outlines and the acceptance of a drag step.
#include "engine/edit/dtpHandles.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShape.h"
#include "engine/render/dtpBitmapEffects.h"

#include "Rounding.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace plakora {

void TdtpShape::THandlePainterDeleter::operator()(TdtpHandlePainter* P) const
{
    delete P;
}

void TdtpShape::CreateHandlePainter()
{
    if (FHandles) return;
    std::unique_ptr<TdtpHandlePainter> p;
    DocumentCreateHandlePainter(FDocument, this, p);
    if (!p) p = std::make_unique<TdtpHandlePainter>();
    p->SetShape(this);
    FHandles.reset(p.release());
}

void TdtpShape::CreateHandles()
{
    CreateHandlePainter();
    FHandles->CreateBlockHandles();
}

void TdtpShape::SelectionBoundsRect(TRect& R)
{
    // The handles of a shape that is not selected are made for the box and let go after:
    // every shape of a page has its area invalidated, and a page of many shapes would keep a
    // painter and its handles for each of them.
    const bool keep = FHandles || FSelected;
    CreateHandles();
    R = BoundsRect();
    if (FAllowSelect)
        for (int32_t i = 0; i < FHandles->HandleCount(); ++i) {
            const TRect h = FHandles->GetHandleRect(i);
            R.Left = std::min(R.Left, h.Left);
            R.Top = std::min(R.Top, h.Top);
            R.Right = std::max(R.Right, h.Right);
            R.Bottom = std::max(R.Bottom, h.Bottom);
        }
    if (!keep) FHandles.reset();
}

THitTestInfo TdtpShape::HitTestHandles(const TPoint& P)
{
    if (!FSelected) return htNone;
    TRect sel;
    SelectionBoundsRect(sel);
    if (!sel.Contains(P.X, P.Y)) return htNone;
    FDragHandle = -1;
    const auto allowed = [this](THitTestInfo h) {
        if (!FAllowResize && ((h >= htLT && h <= htTop) || h == htPoint)) return htNone;
        return h;
    };
    THitTestInfo result = htNone;
    for (int32_t i = 0; i < FHandles->HandleCount(); ++i) {
        if (!FHandles->GetHandleRect(i).Contains(P.X, P.Y)) continue;
        const THitTestInfo h = allowed(FHandles->GetHandles(i)->HitTest);
        if (h != htNone) {
            FDragHandle = i;
            result = h;
            break;
        }
    }
    if (result == htNone) {
        for (int32_t i = 0; i < FHandles->DragLineCount(); ++i) {
            const TdtpDragLine* l = FHandles->GetDragLines(i);
            const TdtpHandle* a = FHandles->GetHandles(l->H1);
            const TdtpHandle* b = FHandles->GetHandles(l->H2);
            if (!a || !b) continue;
            const TFloatPoint pa = ShapeToScreen(a->Pos), pb = ShapeToScreen(b->Pos);
            const double d = PointToSegmentDistanceSqr(P, {Round(pa.X), Round(pa.Y)},
                                                       {Round(pb.X), Round(pb.Y)});
            if (d >= 3) continue;
            const THitTestInfo h = allowed(l->HitTest);
            if (h != htNone) {
                result = h;
                break;
            }
        }
    }
    if (result == htRotate && !FAllowRotate) {
        FDragHandle = -1;
        result = htNone;
    }
    return result;
}

void TdtpShape::PaintSelectionBorder(QPainter& Canvas)
{
    if (!FDocument) return;
    CreateHandles();
    FHandles->PaintSelectionBorder(Canvas);
}

void TdtpShape::PaintDragBorder(QPainter& Canvas)
{
    if (!FDocument) return;
    CreateHandlePainter();
    FHandles->PaintDragBorder(Canvas);
}

void TdtpShape::PaintInsertBorder(QPainter& Canvas, const TRect& R, uint32_t Color)
{
    // Drawn in the next paint over the page, so it need not erase itself.
    Canvas.save();
    QPen pen(QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF)));
    pen.setStyle(Qt::DotLine);
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
    const int l = std::min(R.Left, R.Right), t = std::min(R.Top, R.Bottom);
    const int r = std::max(R.Left, R.Right), b = std::max(R.Top, R.Bottom);
    Canvas.drawRect(QRect(l, t, std::max(0, r - l - 1), std::max(0, b - t - 1)));
    Canvas.restore();
}

void TdtpShape::AcceptDragBorder()
{
    AcceptDocBounds(FDragLeft, FDragTop, FDragWidth, FDragHeight);
    DocRotate(FDragAngle);
}

void TdtpShape::DragCustomHandle(double&, double&, double&, double&, double&, const TFloatPoint&,
                                 THitTestInfo)
{
}

void TdtpShape::Edit()
{
    DblClick();
    if (FDocument) DocumentEditClose(FDocument, false);
}

void TdtpShape::BeginDragGesture(const TFloatPoint& PressDoc, const TFloatPoint& PivotDoc)
{
    FDragGesture = true;
    FDragPressDoc = PressDoc;
    FDragPivotDoc = PivotDoc;
    FDragTotal = {0, 0};
    FDragStartAngle = FDocAngle;
}

} // namespace plakora
