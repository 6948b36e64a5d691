// Selection handles: the marks a selected shape shows at its corners and edges, the painters
// that lay them out and draw them, and the drag step that turns a mouse movement on a handle
// into the bounds, angle and matrix the shape would get.
#pragma once

#include "GfxTypes.h"
#include "engine/render/dtpDeviceContext.h"
#include "engine/render/dtpTransform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace plakora {

class TdtpShape;
class TdtpDocument;

// One handle: what dragging it does, where it sits and where the current drag step puts it
// (both in shape millimetres).
struct TdtpHandle
{
    THitTestInfo HitTest = htNone;
    TFloatPoint Pos{0, 0};
    TFloatPoint Drag{0, 0};
};

// A line between two handles, drawn as the border and hit like a handle.
struct TdtpDragLine
{
    int32_t H1 = 0;
    int32_t H2 = 0;
    THitTestInfo HitTest = htNone;
    bool DrawWhenSelect = true;
    bool DrawWhenDrag = true;
};

// Square handles on the four corners, a round rotate handle right of the shape and the four
// edges as lines.
class TdtpHandlePainter
{
public:
    TdtpHandlePainter();
    virtual ~TdtpHandlePainter();
    TdtpHandlePainter(const TdtpHandlePainter&) = delete;
    TdtpHandlePainter& operator=(const TdtpHandlePainter&) = delete;

    // Windows colour values ($BBGGRR) of the handles' fill and outline.
    virtual uint32_t GetHandleColor() const;
    virtual uint32_t GetHandleEdgeColor() const;
    // Half size of a handle in pixels.
    virtual int32_t GetHandleSize(int32_t Index) const;
    // Draws the lines shown while selected with the painter's current pen.
    virtual void PaintBorder(QPainter& Canvas);
    // Builds the handles and lines from the shape's current size.
    virtual void CreateBlockHandles();
    // Draws the lines shown while dragged, through the handles' Drag points.
    virtual void PaintDragBorder(QPainter& Canvas);
    virtual void PaintHandle(QPainter& Canvas, int32_t Index);
    virtual void PaintSelectionBorder(QPainter& Canvas);

    int32_t HandleCount() const { return int32_t(FHandles.size()); }
    void SetHandleCount(int32_t Value);
    int32_t DragLineCount() const { return int32_t(FDragLines.size()); }
    void SetDragLineCount(int32_t Value);
    TdtpShape* Shape() const { return FShape; }
    void SetShape(TdtpShape* Value) { FShape = Value; }

    // Integer screen rectangle of a handle: 9 by 9 pixels, 32 by 16 for htSwap.
    TRect GetHandleRect(int32_t Index) const;
    TdtpHandle* GetHandles(int32_t Index) const;
    TdtpDragLine* GetDragLines(int32_t Index) const;
    TdtpDocument* GetDocument() const;

protected:
    void CheckShape() const;

    std::vector<std::unique_ptr<TdtpDragLine>> FDragLines;
    std::vector<std::unique_ptr<TdtpHandle>> FHandles;
    TdtpShape* FShape = nullptr;
};

// Round handles on corners and edges, a rotate handle above the top edge on a stem.
class TdtpW2K3HandlePainter : public TdtpHandlePainter
{
public:
    void CreateBlockHandles() override;
    void PaintHandle(QPainter& Canvas, int32_t Index) override;
    void PaintSelectionBorder(QPainter& Canvas) override;
};

// A host's own painter for documents set to hpCustomHandle: it may replace Painter.
using TdtpCreateHandlePainterEvent =
    std::function<void(TdtpDocument*, TdtpShape*, std::unique_ptr<TdtpHandlePainter>&)>;
void SetCreateHandlePainterHook(TdtpCreateHandlePainterEvent Hook);
// The painter the document's HandlePainter setting asks for (none for an unset custom hook).
void DocumentCreateHandlePainter(TdtpDocument* Doc, TdtpShape* Shape,
                                 std::unique_ptr<TdtpHandlePainter>& Painter);

// Ends the document's in-place editing: in state vsEdit the state goes back to vsNone, the
// edited shape is reported closed and gets EditClose(Accept).
void DocumentEditClose(TdtpDocument* Doc, bool Accept);

// The drag step: turns a movement in document millimetres on a handle of the given code into
// the shape's DragLeft .. DragAngle and the matrix from its shape space before the step to
// the one after. Alt inverts the rotation snapping. A rotation measures the whole movement
// since the shape's BeginDragGesture, so a slow drag still turns and the snap applies to the
// total angle.
void CalcDragTransform(TdtpShape* Shape, const TFloatPoint& Delta, bool Alt, THitTestInfo HitTest,
                       TdtpMatrix& Matrix);

// Rounds Angle to a whole multiple of Step (halves to the even multiple).
double SnapAngle(double Angle, double Step);

} // namespace plakora
