// The edit frame of a text shape.
#include "engine/text/dtpBorderPainter.h"

#include "Rounding.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpShape.h"

#include <QPainter>
#include <QPen>

namespace plakora {

namespace {

// Keeps a rectangular frame as corner points plus index pairs that join them, and draws each pair
// as a dotted line. CreateCorners stores positions taken from the shape's size at that moment, so
// it has to run again after the size or the shape changes; PaintBorder only maps the stored
// positions to the screen. Both raise an error without a shape, though painting with no borders
// returns before that check.
void RequireShape(const TdtpShape* Shape)
{
    if (!Shape) throw EDtpError("TextShape object must be assigned");
}

} // namespace

uint32_t TdtpBorderPainter::GetBorderColor() const
{
    return FShape && FShape->Document() ? FShape->Document()->HandleEdgeColor() : 0;
}

void TdtpBorderPainter::SetBorderCount(int32_t Value)
{
    Value = std::max(0, Value);
    // Growing is done here with real objects, so the resize below can only shrink; growing by
    // resize would leave null pointers for Borders() to dereference.
    while (int32_t(FBorders.size()) < Value)
        FBorders.push_back(std::make_unique<TdtpBorder>());
    FBorders.resize(size_t(Value));
}

void TdtpBorderPainter::SetCornerCount(int32_t Value)
{
    Value = std::max(0, Value);
    while (int32_t(FCorners.size()) < Value)
        FCorners.push_back(std::make_unique<TdtpCorner>());
    FCorners.resize(size_t(Value));
}

void TdtpBorderPainter::CreateCorners()
{
    RequireShape(FShape);
    const float w = FShape->DocWidth(), h = FShape->DocHeight();
    SetCornerCount(4);
    Corners(0).Pos = {-1, -1};
    Corners(1).Pos = {-1, h + 1};
    Corners(2).Pos = {w + 1, h + 1};
    Corners(3).Pos = {w + 1, -1};
    SetBorderCount(4);
    // The remainder closes the frame: border 3 joins corner 3 to corner 0.
    for (int32_t i = 0; i < 4; ++i)
        Borders(i) = {i, (i + 1) % 4};
}

void TdtpBorderPainter::PaintBorder(QPainter& Canvas) const
{
    if (FBorders.empty()) return;
    RequireShape(FShape);
    const uint32_t c = GetBorderColor();
    // Red is the low byte: 0xFF8000 gives red 0, green 128, blue 255.
    QPen pen(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)), 1, Qt::DotLine);
    pen.setCosmetic(true);
    Canvas.save();
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
    for (const auto& b : FBorders) {
        // The two counts can be set separately, so a border may name a corner that is gone; it is
        // skipped.
        if (b->C1 < 0 || b->C1 >= CornerCount() || b->C2 < 0 || b->C2 >= CornerCount()) continue;
        const TFloatPoint p = FShape->ShapeToScreen(Corners(b->C1).Pos);
        const TFloatPoint q = FShape->ShapeToScreen(Corners(b->C2).Pos);
        Canvas.drawLine(QPoint(Round(p.X), Round(p.Y)), QPoint(Round(q.X), Round(q.Y)));
    }
    Canvas.restore();
}

} // namespace plakora
