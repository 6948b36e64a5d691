// The editing surface of the document window: selecting, moving, resizing, rotating and
// copying shapes with the mouse, the rubber band, inserting new shapes, the hand-over to
// in-place editing, guide drags, the drag of a selection out of the window, the keys, the
// cursors and the mouse and key events the host hears. Drag outlines, the band and the
// insert frame are drawn over the page in the next paint.
#include "engine/view/dtpDocumentControl.h"

#include "Rounding.h"
#include "engine/edit/dtpClipboard.h"
#include "engine/edit/dtpHandles.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include <QCursor>
#include <QDrag>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace plakora {

namespace {

// Engine cursor numbers that CursorForHitInfo hands out for the resize handles; QtCursorOf turns
// them into Qt shapes.
constexpr int32_t crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9;
constexpr int32_t crHandPoint = -21, crSizeAll = -22;

// Relies on the eight resize codes being consecutive from htLT to htTop. CursorForHitInfo counts
// on the same run when it rotates a code within 2 to 9.
bool IsResize(THitTestInfo h)
{
    return h >= htLT && h <= htTop;
}

struct TMouse
{
    bool Left, Right, Middle, Shift, Ctrl, Alt;
    int32_t X, Y;
};

// Takes the buttons held after the event, not the one that caused it. On a left release Left is
// therefore already false, which is why mouseReleaseEvent passes a literal true to the edited
// shape.
TMouse Decode(const QMouseEvent* e)
{
    const Qt::MouseButtons b = e->buttons();
    const Qt::KeyboardModifiers m = e->modifiers();
    const QPoint p = e->position().toPoint();
    return {bool(b & Qt::LeftButton),
            bool(b & Qt::RightButton),
            bool(b & Qt::MiddleButton),
            bool(m & Qt::ShiftModifier),
            bool(m & Qt::ControlModifier),
            bool(m & Qt::AltModifier),
            p.x(),
            p.y()};
}

// Whether a shape takes part in selection drags.
bool Draggable(const TdtpShape* s)
{
    return s->Selected() && s->AllowSelect() && s->Visible();
}

// A Windows colour value $BBGGRR.
QColor WinColor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A dotted pen whose gaps are the inverse colour, so the line shows on any background.
void SetFeedbackPen(QPainter& Canvas, uint32_t Color)
{
    // A handle colour of $0000FF gives red dots with cyan gaps: the opaque background mode fills
    // the gaps with the inverse set below. The cosmetic pen stays one pixel wide whatever the
    // canvas scale.
    const QColor c = WinColor(Color);
    QPen pen(c, 1, Qt::DotLine);
    pen.setCosmetic(true);
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setBackgroundMode(Qt::OpaqueMode);
    Canvas.setBackground(QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()));
}

// Looks a shape up by number, so code that has to remember one across events holds no pointer that
// could dangle. 0 stands for no shape, and a shape that has left the document gives null.
TdtpShape* ShapeByRef(TdtpDocument* Doc, int32_t Ref)
{
    if (Ref == 0) return nullptr;
    for (int32_t i = 0; i < Doc->ShapeCount(); ++i)
        if (Doc->Shapes(i)->SessionRef() == Ref) return Doc->Shapes(i);
    return nullptr;
}

} // namespace

// --- the gesture's undo group --------------------------------------------------------------

void TdtpDocumentControl::TGestureUndo::Open()
{
    // Repeated calls while the group is open do nothing, so all steps of a drag or a run of nudges
    // land in the same undo group.
    if (FOpen || !FDoc) return;
    FDoc->SetIsUndoing(true);
    // mouseMoveEvent sets this flag when a resize switches its shape to preview, and Close reads
    // it to know that a preview must be taken back. It has to start out false for each gesture.
    FDoc->SetIsRegenerate(false);
    FDoc->BeginUndo();
    FOpen = true;
}

// May be called at any time and more than once. The shapes' drag gestures end even when no group
// is open; the rest runs only for an open one. The destructor calls this too, so failures in
// closing the group are swallowed rather than thrown.
void TdtpDocumentControl::TGestureUndo::Close()
{
    if (!FDoc) return;
    for (int32_t i = 0; i < FDoc->ShapeCount(); ++i)
        FDoc->Shapes(i)->EndDragGesture();
    if (!FOpen) return;
    // Cleared before the work below, so a Close reached again from there stops at the check above
    // and cannot end the group twice.
    FOpen = false;
    FDoc->SetIsUndoing(false);
    try {
        if (FDoc->IsRegenerate()) {
            // The shape may have been removed during the gesture, so it is looked up again by its
            // SessionRef. Dropping its cache and leaving preview makes it draw at full resolution
            // again.
            if (TdtpShape* s = ShapeByRef(FDoc, FPreviewRef)) {
                s->CacheDrop();
                s->SetPreview(false);
            }
            FDoc->SetIsRegenerate(false);
        }
    } catch (...) {
        // The group closes even when the shape cannot redraw.
    }
    FPreviewRef = 0;
    // Has its own try block so that the undo group is ended whatever happened while the preview
    // was taken back.
    try {
        FDoc->EndUndo();
    } catch (...) {
    }
}

// mouseMoveEvent calls this on each move of a drag, but just the first call does anything. It must
// come before the first ApplyDragStep, while FDragPosDoc is still the press point from which a
// rotation is measured.
void TdtpDocumentControl::OpenGesture()
{
    if (FGesture.IsOpen()) return;
    FGesture.Open();
    if (FHitInfo == htRotate) {
        // Every selected shape turns by the angle the pointer makes about the grabbed shape's
        // centre, measured from the press.
        TdtpShape* hit = FDocument->DraggedShape();
        // The focused shape stands in when no shape is being dragged; with neither, the press
        // point itself becomes the pivot.
        if (!hit) hit = FDocument->FocusedShape();
        const TFloatPoint pivot =
            hit ? hit->ShapeToDoc({hit->DocWidth() / 2, hit->DocHeight() / 2}) : FDragPosDoc;
        for (int32_t i = 0; i < FDocument->ShapeCount(); ++i)
            if (Draggable(FDocument->Shapes(i)))
                FDocument->Shapes(i)->BeginDragGesture(FDragPosDoc, pivot);
    }
}

// --- hit tests and cursors -----------------------------------------------------------------

namespace {

// The topmost handle of a selected shape under P, then the topmost shape under P; the two
// filters say which shapes take part in each round. The three hit tests differ only in them.
template <class HandleFilter, class ShapeFilter>
void FindHit(const TdtpDocument& Doc, const QPoint& APos, HandleFilter handles, ShapeFilter shapes,
             THitTestInfo& AHitInfo, TdtpShape*& AShape)
{
    // The outputs are reset first, so a miss and a read-only document both report htNone and no
    // shape.
    AHitInfo = htNone;
    AShape = nullptr;
    if (Doc.ReadOnly()) return;
    const TPoint p{APos.x(), APos.y()};
    // Both rounds run from the last shape down, as the end of the list is the top of the z-order.
    // Handles get a round of their own first, so the handle of a selected shape can be grabbed
    // even where another shape's body covers it.
    for (int32_t i = Doc.ShapeCount() - 1; i >= 0; --i) {
        TdtpShape* s = Doc.Shapes(i);
        if (!s->Selected() || !handles(*s)) continue;
        if (const THitTestInfo h = s->HitTestHandles(p); h != htNone) {
            AHitInfo = h;
            AShape = s;
            return;
        }
    }
    for (int32_t i = Doc.ShapeCount() - 1; i >= 0; --i) {
        TdtpShape* s = Doc.Shapes(i);
        if (!shapes(*s)) continue;
        if (const THitTestInfo h = s->GetHitTestInfoAt(p); h != htNone) {
            AHitInfo = h;
            AShape = s;
            return;
        }
    }
}

} // namespace

// The test behind hovering, pressing and dropping: both rounds pass over hidden shapes and those
// that may not be selected.
void TdtpDocumentControl::GetHitTestInfoAt(const QPoint& APos, THitTestInfo& AHitInfo,
                                           TdtpShape*& AShape) const
{
    FindHit(
        *FDocument, APos, [](const TdtpShape& s) { return s.AllowSelect() && s.Visible(); },
        [](const TdtpShape& s) { return s.AllowSelect() && s.Visible(); }, AHitInfo, AShape);
}

// The test for double clicks. The handle round takes every selected shape, and the body round asks
// only whether the shape may be selected.
void TdtpDocumentControl::GetHitTestInfoDblClickAt(const QPoint& APos, THitTestInfo& AHitInfo,
                                                   TdtpShape*& AShape) const
{
    FindHit(
        *FDocument, APos, [](const TdtpShape&) { return true; },
        [](const TdtpShape& s) { return s.AllowSelect(); }, AHitInfo, AShape);
}

// Filters nothing out, so shapes that may not be selected are found as well.
void TdtpDocumentControl::GetHitTestInfoAtNew(const QPoint& APos, THitTestInfo& AHitInfo,
                                              TdtpShape*& AShape) const
{
    FindHit(
        *FDocument, APos, [](const TdtpShape&) { return true; },
        [](const TdtpShape&) { return true; }, AHitInfo, AShape);
}

int32_t TdtpDocumentControl::CursorForHitInfo(const TdtpShape* Shape, THitTestInfo Code) const
{
    int32_t c = Code;
    if (Shape && IsResize(Code)) {
        // The angle is rounded to steps of 45 degrees, and each step moves the code one place
        // round the ring 2 to 9. At 90 degrees n is 2, so the left top handle, 2, becomes 4 and
        // shows the NESW cursor. The double modulo keeps n within 0 to 7 for negative angles too.
        const int32_t n = ((Round(double(Shape->DocAngle()) + 22.5) / 45) % 8 + 8) % 8;
        c = 2 + (c - 2 + n) % 8;
    }
    // Opposite handles resize along the same line, so codes four apart share a cursor.
    switch (c) {
    case 2:
    case 6:
        return crSizeNWSE;
    case 3:
    case 7:
        return crSizeWE;
    case 4:
    case 8:
        return crSizeNESW;
    case 5:
    case 9:
        return crSizeNS;
    default:
        return FDocument->Cursor();
    }
}

namespace {

// The rotation cursor: an open circle with an arrow head, drawn once.
QCursor RotationCursor()
{
    // Built at the first call and not at program start, because a QPixmap needs the application
    // object to exist.
    static const QCursor cursor = [] {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(7, 7, 18, 18);
        QPolygonF head;
        head << QPointF(25, 9) << QPointF(29, 17) << QPointF(20, 16);
        // The wide white pass goes first and the narrow black one over it, which leaves a white
        // rim that keeps the cursor visible on dark ground.
        for (const auto& [color, width] :
             {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(Qt::black), 2.0}}) {
            p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree. The arc starts at 30 degrees and
            // spans 300, leaving a gap of 60 degrees on the right where the arrow head sits.
            p.drawArc(ring, 30 * 16, 300 * 16);
            p.setBrush(color);
            p.drawPolygon(head);
        }
        // The painter has to let go of the pixmap before the cursor is made from it.
        p.end();
        return QCursor(pm, 16, 16);
    }();
    return cursor;
}

// The window cursor of an engine cursor number; false for numbers the engine does not know
// (the default cursor then shows).
bool QtCursorOf(int32_t Cursor, QCursor& Out)
{
    Qt::CursorShape shape;
    switch (Cursor) {
    case -1:
        shape = Qt::BlankCursor;
        break;
    case -2:
        shape = Qt::ArrowCursor;
        break;
    case -3: // the cross, and the engine's insertion crosses
    case EngineCursors::crDtpCross:
    case EngineCursors::crDtpCrossLine:
    case EngineCursors::crDtpCrossArrow:
    case EngineCursors::crDtpCrossRectangle:
    case EngineCursors::crDtpCrossEllipse:
    case EngineCursors::crDtpCrossText:
    case EngineCursors::crDtpCrossImage:
        shape = Qt::CrossCursor;
        break;
    case -4:
        shape = Qt::IBeamCursor;
        break;
    case -5:
    case crSizeAll:
        shape = Qt::SizeAllCursor;
        break;
    case crSizeNESW:
        shape = Qt::SizeBDiagCursor;
        break;
    case crSizeNS:
        shape = Qt::SizeVerCursor;
        break;
    case crSizeNWSE:
        shape = Qt::SizeFDiagCursor;
        break;
    case crSizeWE:
        shape = Qt::SizeHorCursor;
        break;
    case -10:
        shape = Qt::UpArrowCursor;
        break;
    case EngineCursors::crHourGlass:
    case -17: // SQL wait
        shape = Qt::WaitCursor;
        break;
    case -12: // drag
        shape = Qt::DragMoveCursor;
        break;
    case -13: // no drop
    case -18: // no
        shape = Qt::ForbiddenCursor;
        break;
    case -14:
        shape = Qt::SplitHCursor;
        break;
    case -15:
        shape = Qt::SplitVCursor;
        break;
    case -16: // multiple drag
    case EngineCursors::crSizeCopy:
        shape = Qt::DragCopyCursor;
        break;
    case -19: // application start
        shape = Qt::BusyCursor;
        break;
    case -20:
        shape = Qt::WhatsThisCursor;
        break;
    case crHandPoint:
        shape = Qt::PointingHandCursor;
        break;
    // This cursor is a drawn pixmap with no Qt::CursorShape, so it is returned directly and
    // bypasses the conversion at the end.
    case EngineCursors::crRotation:
        Out = RotationCursor();
        return true;
    case EngineCursors::crDtpHorizGuide:
        shape = Qt::SplitVCursor;
        break;
    case EngineCursors::crDtpVertGuide:
        shape = Qt::SplitHCursor;
        break;
    default:
        return false;
    }
    Out = QCursor(shape);
    return true;
}

} // namespace

void TdtpDocumentControl::SetViewCursor(int32_t Cursor)
{
    const int32_t own = FDocument->Cursor();
    // Numbers a host keeps for its own modes: the host shows those cursors itself.
    if (own >= 1001 && own <= 1005) return;
    // During a load or save only the hourglass replaces the application-start cursor.
    if (FDocument->IsWorking() && own != 0 && !(own == -19 && Cursor == EngineCursors::crHourGlass))
        return;
    // The number is recorded even when Qt has no cursor for it, so WindowsCursor reports what was
    // asked for; the requests turned away above leave it unchanged.
    FWindowsCursor = Cursor;
    QCursor c;
    if (QtCursorOf(Cursor, c))
        setCursor(c);
    else
        unsetCursor();
}

TFloatPoint TdtpDocumentControl::SnapPoint(const TFloatPoint& P, bool Snap) const
{
    TdtpPage* page = FDocument->CurrentPage();
    if (!page || !Snap) return P;
    // The grid belongs to the page, so the point is taken into page coordinates for snapping and
    // back into document coordinates at the end.
    TFloatPoint p{P.X - page->DocLeft(), P.Y - page->DocTop()};
    // mousePressEvent puts -1000 into FDragPosDoc.Y just before it calls this, to mark the press.
    // In later calls the field holds a real position, and the point simply goes to the grid.
    const bool atPress = FDragPosDoc.Y == -1000;
    TFloatPoint h{0, 0};
    const TdtpShape* s = FDocument->DraggedShape();
    if (s && atPress) {
        const float l = s->Left(), t = s->Top(), r = s->Right(), b = s->Bottom();
        const float mid = (t + b) / 2, cen = (l + r) / 2;
        switch (FHitInfo) {
        case htShape:
        case htLT:
            h = {l, t};
            break;
        case htLeft:
            h = {l, mid};
            break;
        case htLB:
            h = {l, b};
            break;
        case htBottom:
            h = {cen, b};
            break;
        case htRB:
            h = {r, b};
            break;
        case htRight:
            h = {r, mid};
            break;
        case htRT:
            h = {r, t};
            break;
        case htTop:
            h = {cen, t};
            break;
        case htPoint:
            // A point handle does not say which end it is, so the side of the centre on which the
            // pointer lies decides between the left top and the right bottom corner.
            h = p.X <= cen ? TFloatPoint{l, t} : TFloatPoint{r, b};
            break;
        default:
            break;
        }
    }
    p = page->AdjustToGrid(p);
    if (atPress) {
        const TFloatPoint g = page->AdjustToGrid(h);
        p = {p.X - (g.X - h.X), p.Y - (g.Y - h.Y)};
    }
    return {p.X + page->DocLeft(), p.Y + page->DocTop()};
}

// --- states --------------------------------------------------------------------------------

void TdtpDocumentControl::SetState(TdtpViewerStateType Value)
{
    // Ends the state that is being left and then enters the new one. Asking for the current state
    // changes nothing, so it does not cancel what is under way.
    const TdtpViewerStateType old = FDocument->State();
    if (Value == old) return;
    HideHint();
    if (old == vsDrag)
        DoDragClose(false);
    else if (old == vsSelect)
        FinishSelect(false);
    else if (old == vsInsert)
        FinishInsert(false);
    // Must come last: each closing step above puts the document into vsNone itself.
    FDocument->SetState(Value);
}

bool TdtpDocumentControl::ChangeViewState(TdtpViewerStateType Value)
{
    SetState(Value);
    // An insertion that is armed but not yet begun is in vsBeforeInsert, which SetState has no
    // closing step for, so the waiting shape is given up here.
    if (Value == vsNone && FInsertShape) FinishInsert(false);
    return true;
}

// With Accept false the shapes are not moved back: steps already applied by ApplyDragStep stay and
// become the undo step. Accept only decides whether a drag transform still pending on the selected
// shapes is applied. Without a drag in progress the call does nothing.
void TdtpDocumentControl::DoDragClose(bool Accept)
{
    if (FDocument->State() != vsDrag) return;
    // The state changes first, so a call that comes back here from the steps below returns at the
    // check above.
    FDocument->SetState(vsNone);
    SetDragBordersDrawn(false);
    if (Accept)
        for (int32_t i = 0; i < FDocument->ShapeCount(); ++i)
            if (FDocument->Shapes(i)->Selected()) FDocument->Shapes(i)->AcceptDragBorder();
    FHitInfo = htNone;
    FDocument->SetDraggedShape(nullptr);
    FGesture.Close();
    viewport()->update();
}

void TdtpDocumentControl::StartDrag()
{
    // Dragging a handle makes the grabbed shape the focused one; a body move leaves the focus as
    // it is.
    if (FHitInfo != htShape) FDocument->SetFocusedShape(FDocument->DraggedShape());
    // One selected shape that may not move stops the move of the whole selection. Setting htNone
    // keeps mouseMoveEvent from trying again on each further move of the same press.
    if (FHitInfo == htShape && !EachSelectedAllowsMoving()) {
        FHitInfo = htNone;
        return;
    }
    FDocument->SetState(vsDrag);
    SetDragBordersDrawn(true);
    viewport()->update();
}

// An empty selection gives true, so callers that need a selection have to test for it themselves.
bool TdtpDocumentControl::EachSelectedAllowsMoving() const
{
    for (int32_t i = 0; i < FDocument->ShapeCount(); ++i) {
        const TdtpShape* s = FDocument->Shapes(i);
        if (s->Selected() && !s->AllowMove()) return false;
    }
    return true;
}

// Applies the way since the previous step and not since the press; mouseMoveEvent then moves
// FDragPosDoc on and clears the delta. Calling it twice with the same delta would move the shapes
// twice.
void TdtpDocumentControl::ApplyDragStep()
{
    TdtpMatrix m;
    for (int32_t i = 0; i < FDocument->ShapeCount(); ++i) {
        TdtpShape* s = FDocument->Shapes(i);
        if (!Draggable(s)) continue;
        s->BeginUpdate();
        try {
            CalcDragTransform(s, FDragDeltaDoc, FAltKeyDown, FHitInfo, m);
            s->SetDragTrans(m);
            s->AcceptDragBorder();
        } catch (...) {
            // The update count has to be balanced on the failure path too, or the shape would stay
            // locked in its update.
            s->EndUpdate();
            throw;
        }
        s->EndUpdate();
    }
}

void TdtpDocumentControl::FinishCopyDrag()
{
    // Ends the drag and its gesture before the copy's own undo group opens. FDragDeltaDoc is left
    // alone by this and still holds the whole way from the press, which the loop below needs.
    DoDragClose(false);
    // Copies of the selection go on top through the shapes' binary images, as a paste adds
    // them (every archive entry they bring gets a name of its own), and move by the whole
    // way: one undo step. No text is written, so no clipboard limit applies.
    TdtpUndoGroup group(FDocument);
    // Taken before the selection is cleared, since the images are made from it.
    std::vector<TShapeImage> images = FDocument->SelectionImages();
    FDocument->ClearSelection();
    if (FDocument->PasteImages(std::move(images)) <= 0) return;
    FDocument->BeginUpdate();
    try {
        for (int32_t i = 0; i < FDocument->ShapeCount(); ++i) {
            TdtpShape* s = FDocument->Shapes(i);
            // The old selection was cleared above, so the shapes selected now are the copies the
            // paste selected; the originals stay where they are.
            if (!s->Selected()) continue;
            s->SetLeft(s->Left() + FDragDeltaDoc.X);
            s->SetTop(s->Top() + FDragDeltaDoc.Y);
        }
    } catch (...) {
        FDocument->EndUpdate();
        throw;
    }
    FDocument->EndUpdate();
}

// --- insertion -----------------------------------------------------------------------------

void TdtpDocumentControl::InsertShapeByClick(std::unique_ptr<TdtpShape> AShape)
{
    if (focusPolicy() != Qt::NoFocus && !hasFocus()) setFocus();
    ArmInsert(std::move(AShape), imBySingleClick);
}

void TdtpDocumentControl::InsertShapeByDrag(std::unique_ptr<TdtpShape> AShape)
{
    if (focusPolicy() != Qt::NoFocus && !hasFocus()) setFocus();
    ArmInsert(std::move(AShape), imByRectangle);
}

void TdtpDocumentControl::ArmInsert(std::unique_ptr<TdtpShape> AShape, TdtpInsertModeType Mode)
{
    // A refused shape is freed with its owner here, not leaked.
    FDocument->CheckNotWorking();
    // Text or strokes being edited are kept, not dropped, when an insertion begins.
    if (FDocument->State() == vsEdit) DoEditClose(true);
    // An insertion armed earlier is given up first. A null shape therefore still cancels it, and
    // then nothing new is armed.
    FinishInsert(false);
    if (!AShape) return;
    FInsertShape = std::move(AShape);
    FDocument->ClearSelection();
    FDocument->SetState(vsBeforeInsert);
    FInsertMode = Mode;
    FHitInfo = htRB;
    // Fired last, when the state, the mode and the owned shape are all in place for the handler.
    Fire(FDocument->OnShapeInsertStart, FDocument, FInsertShape.get());
}

// Ends an insertion, armed or under way. Accepting places the shape and hands it to the document;
// refusing destroys it. Without a shape it just resets the state and the dragged shape, so
// ArmInsert and the Escape key can call it blindly.
void TdtpDocumentControl::FinishInsert(bool Accept)
{
    if (FDocument->State() == vsInsert) viewport()->update();
    FDocument->SetState(vsNone);
    // The shape is taken out of the member first, so while a refused one is reported below,
    // InsertShape already returns null to the handlers.
    std::unique_ptr<TdtpShape> shape = std::move(FInsertShape);
    if (shape && Accept) {
        FInsertShape = std::move(shape);
        PlaceInsertShape();
        // Ownership passes to the document in ShapeAdd, so the plain pointer is kept here for the
        // steps that follow it.
        TdtpShape* s = FInsertShape.get();
        // A freehand shape is drawn right away: its insertion and its strokes are one step.
        const bool drawn = s->ClassName() == QLatin1String("TdtpFreehandShape");
        TdtpUndoGroup step(drawn ? FDocument : nullptr);
        FDocument->ShapeAdd(std::move(FInsertShape));
        FDocument->DoShapeInsertClosed(s);
        s->Regenerate();
        s->SetSelected(true);
        if (drawn) StartEdit(s);
    } else if (shape) {
        // Null tells the listeners that the insertion ended without a shape. The destroy notice
        // follows while the shape is still alive, and only then is it freed.
        FDocument->DoShapeInsertClosed(nullptr);
        FDocument->DoShapeDestroy(shape.get());
        shape.reset();
    }
    FInsertShape.reset();
    FDocument->SetDraggedShape(nullptr);
}

// Gives the new shape its rectangle in page coordinates. With the page at (10, 10), a press at
// (30, 40) and no drag, a shape of 50 x 20 gets {20, 30, 70, 50}. A drag uses the pulled size
// instead; pulled to the left or upwards, right lies below left or bottom below top.
void TdtpDocumentControl::PlaceInsertShape()
{
    TdtpPage* page = FDocument->CurrentPage();
    const float pl = page ? page->DocLeft() : 0, pt = page ? page->DocTop() : 0;
    const float l = FDragPosDoc.X - pl, t = FDragPosDoc.Y - pt;
    TFloatRect r;
    if (FDragDeltaDoc.X != 0 || FDragDeltaDoc.Y != 0)
        r = {l, t, l + FDragDeltaDoc.X, t + FDragDeltaDoc.Y};
    else
        r = {l, t, l + FInsertShape->DocWidth(), t + FInsertShape->DocHeight()};
    FInsertShape->AcceptInsertBorder(r);
}

QRect TdtpDocumentControl::InsertRect() const
{
    const TFloatPoint a = FDocument->DocToScreen(FDragPosDoc);
    const TFloatPoint b =
        FDocument->DocToScreen({FDragPosDoc.X + FDragDeltaDoc.X, FDragPosDoc.Y + FDragDeltaDoc.Y});
    const int32_t l = Round(a.X), t = Round(a.Y);
    int32_t r = Round(b.X), bt = Round(b.Y);
    const TdtpShape* s = FInsertShape.get();
    if (s && s->PreserveAspect() && s->DocWidth() != 0 && s->DocHeight() != 0) {
        const double w = r - l, h = bt - t;
        // The smaller factor wins, so the frame fits within the dragged area, and the signs keep
        // the direction of the drag. A 40 x 20 shape pulled 100 pixels right and 100 up gets k =
        // 2.5 and a frame of 100 x 50 going up.
        const double k = std::min(std::fabs(w / s->DocWidth()), std::fabs(h / s->DocHeight()));
        if (std::isfinite(k)) {
            r = l + (w < 0 ? -1 : (w > 0 ? 1 : 0)) * Round(k * s->DocWidth());
            bt = t + (h < 0 ? -1 : (h > 0 ? 1 : 0)) * Round(k * s->DocHeight());
        }
    }
    // Built from two corner points so that right() and bottom() give back exactly these values to
    // PaintEditOverlay. The form with width and height would return one less.
    return QRect(QPoint(l, t), QPoint(r, bt));
}

// --- the rubber band -----------------------------------------------------------------------

QRect TdtpDocumentControl::SelectRect() const
{
    if (FDocument->State() != vsSelect) return {};
    const TFloatPoint a = FDocument->DocToScreen(FDragPosDoc);
    const TFloatPoint b =
        FDocument->DocToScreen({FDragPosDoc.X + FDragDeltaDoc.X, FDragPosDoc.Y + FDragDeltaDoc.Y});
    // The delta may be negative on either axis, so the corners are sorted and the band can be
    // pulled in any direction.
    const int32_t l = Round(std::min(a.X, b.X)), t = Round(std::min(a.Y, b.Y));
    const int32_t r = Round(std::max(a.X, b.X)), bt = Round(std::max(a.Y, b.Y));
    return QRect(l, t, r - l, bt - t);
}

void TdtpDocumentControl::FinishSelect(bool Accept)
{
    // Has to be read before the state changes, because SelectRect is empty outside vsSelect.
    const QRect band = SelectRect();
    if (FDocument->State() == vsSelect) viewport()->update();
    FDocument->SetState(vsNone);
    // A band without width or height, such as a plain click, selects nothing. The mouse release
    // has cleared the selection before this call, so a click on empty space deselects.
    if (!Accept || FDragDeltaDoc.X * FDragDeltaDoc.Y == 0) return;
    // The right and bottom edges are left plus width and top plus height, since QRect's own
    // right() and bottom() are one less.
    const TRect r{band.left(), band.top(), band.left() + band.width(), band.top() + band.height()};
    FDocument->BeginUpdate();
    try {
        for (int32_t i = 0; i < FDocument->ShapeCount(); ++i) {
            TdtpShape* s = FDocument->Shapes(i);
            // Sets the flag both ways: a shape outside the band is deselected in the same pass.
            if (s->AllowSelect() && s->Visible()) s->SetSelected(s->IntersectWithRect(r));
        }
        FDocument->SetFocusedShape(FDocument->Selection(0));
    } catch (...) {
        FDocument->EndUpdate();
        throw;
    }
    FDocument->EndUpdate();
}

// --- editing -------------------------------------------------------------------------------

void TdtpDocumentControl::StartEdit(TdtpShape* Shape)
{
    // The shape is registered before the state changes to vsEdit, as the input handlers test both
    // together. A null shape only clears the registration.
    FDocument->SetEditedShape(Shape);
    if (!Shape) return;
    SetState(vsEdit);
    Shape->Edit();
    // Edit may itself end the editing again, and then no start is announced.
    if (FDocument->EditedShape()) Fire(FDocument->OnShapeEditStart, FDocument, Shape);
}

void TdtpDocumentControl::DoEditClose(bool Accept)
{
    DocumentEditClose(FDocument, Accept);
}

void TdtpDocumentControl::PostAutoDeleteShape(int32_t SessionRef,
                                              std::function<bool(const TdtpShape&)> StillWanted)
{
    // Posted: the shape goes after the event that emptied it has finished. It is named by
    // its SessionRef, so a shape freed meanwhile is simply not found; and it goes only when
    // it still is what made it go.
    QMetaObject::invokeMethod(
        this,
        [this, SessionRef, StillWanted = std::move(StillWanted)] {
            // The setting and the shape are tested now, when the queued call runs, because both
            // may have changed since it was posted. Qt drops the call if this control is destroyed
            // first.
            if (!FDocument->AutoDeleteShape()) return;
            TdtpShape* s = ShapeByRef(FDocument, SessionRef);
            if (s && !s->Selected() && !s->IsEditing() && (!StillWanted || StillWanted(*s)))
                FDocument->ShapeRemove(s);
        },
        Qt::QueuedConnection);
}

// --- the mouse -----------------------------------------------------------------------------

void TdtpDocumentControl::FireMouse(const TdtpMouseEvent& Event, QMouseEvent* e)
{
    // Reports the single button that caused the event, as button and as flag; other buttons held
    // at the time are not passed on. The position is in client pixels.
    if (!Event) return;
    TMouseButton button = mbLeft;
    TShiftState shift{ssLeft};
    if (e->button() == Qt::RightButton) {
        button = mbRight;
        shift = {ssRight};
    } else if (e->button() == Qt::MiddleButton) {
        button = mbMiddle;
        shift = {ssMiddle};
    }
    // Alt is never part of a button's shift state.
    if (e->modifiers() & Qt::ShiftModifier) shift.Include(ssShift);
    if (e->modifiers() & Qt::ControlModifier) shift.Include(ssCtrl);
    const QPoint p = e->position().toPoint();
    Event(FDocument, button, shift, p.x(), p.y());
}

bool TdtpDocumentControl::GuideMoving() const
{
    const TdtpPage* page = FDocument->CurrentPage();
    return page && FDocument->GuidesVisible() && page->SelectedGuideIsMoving();
}

void TdtpDocumentControl::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton) {
        if (e->button() == Qt::RightButton || e->button() == Qt::MiddleButton)
            FireMouse(OnMouseDown, e);
        // A right click ends freehand drawing.
        TdtpShape* ed = FDocument->State() == vsEdit ? FDocument->EditedShape() : nullptr;
        if (e->button() == Qt::RightButton && ed &&
            ed->ClassName() == QLatin1String("TdtpFreehandShape")) {
            const TMouse m = Decode(e);
            ed->MouseDown(false, true, m.Shift, m.Ctrl, m.X, m.Y);
        }
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A gesture left open by a lost release ends before a new one starts.
    if (FDocument->State() == vsDrag) DoDragClose(false);
    FGesture.Close();
    FDocument->SetIsUndoing(false);
    const TMouse m = Decode(e);
    TdtpPage* page = FDocument->CurrentPage();
    // A press that grabs a guide ends here: the host hears no mouse down, and the selection and
    // the drag fields stay as they were.
    if (page && FDocument->GuidesVisible() && page->StartGuideMove(page->ScreenToShape({m.X, m.Y})))
        return;
    FireMouse(OnMouseDown, e);
    FAltKeyDown = m.Alt;
    FCtrlDown = m.Ctrl;
    // A press while the insert frame is already being sized is its second click. Returning keeps
    // the first corner in FDragPosDoc, and the release that follows finishes the frame.
    if (FDocument->State() == vsInsert) return;

    FDragDeltaDoc = {0, 0};
    // Marks the press for SnapPoint, which also reads FHitInfo and the dragged shape. The mark,
    // the hit test and SetDraggedShape must therefore all come before the SnapPoint call below.
    FDragPosDoc.Y = -1000;
    TdtpShape* shape = nullptr;
    GetHitTestInfoAt(QPoint(m.X, m.Y), FHitInfo, shape);
    FDocument->SetDraggedShape(shape);
    // Alt reverses the document's grid setting: it switches snapping off where it is on, and on
    // where it is off.
    FDragPosDoc = SnapPoint(FDocument->ScreenToDoc({m.X, m.Y}), FDocument->SnapToGrid() != m.Alt);

    if (FDocument->State() == vsEdit && FDocument->EditedShape()) {
        TdtpShape* ed = FDocument->EditedShape();
        // A freehand shape draws wherever the press falls.
        const bool draws = ed->ClassName() == QLatin1String("TdtpFreehandShape");
        ed->MouseDown(m.Left, m.Right, m.Shift, m.Ctrl, m.X, m.Y);
        // A press on some other place was offered to the edited shape first and then goes on as an
        // ordinary click.
        if (shape == ed || draws) return;
    }
    if (FDocument->State() == vsBeforeInsert) {
        // A frame is only started here and grows with the mouse. By click the shape is placed at
        // once, in its own size because the delta was just set to zero.
        if (FInsertMode == imByRectangle) {
            FDocument->SetState(vsInsert);
            viewport()->update();
        } else {
            FinishInsert(true);
        }
        return;
    }
    if (FDocument->Mode() != vmEdit) return;

    const auto startBand = [&] {
        SetState(vsSelect);
        // The band starts at the bare pointer position, replacing the snapped point stored above.
        FDragPosDoc = FDocument->ScreenToDoc({m.X, m.Y});
        viewport()->update();
    };
    // With this method Ctrl starts a band even over a shape, so it is tested before the shape is
    // looked at.
    if (m.Ctrl && FDocument->MultiSelectMethod() == msmCtrl) {
        startBand();
        return;
    }
    if (shape) {
        if (m.Shift) {
            // Pressing the body of a shape that is already selected changes nothing, so several
            // selected shapes can be dragged together. Pressing one of its handles narrows the
            // selection to that shape.
            FDocument->AddToSelection(shape);
        } else if (FHitInfo != htShape || !shape->Selected()) {
            FDocument->BeginUpdate();
            try {
                FDocument->ClearSelection();
                FDocument->SetFocusedShape(shape);
                shape->SetSelected(true);
            } catch (...) {
                FDocument->EndUpdate();
                throw;
            }
            FDocument->EndUpdate();
        }
    }
    const int32_t dragCursor = CursorForHitInfo(shape, FHitInfo);
    switch (FHitInfo) {
    case htShape:
        FDocument->SetWindowsCursor(FDocument->Cursor());
        break;
    case htLT:
    case htLeft:
    case htLB:
    case htBottom:
    case htRB:
    case htRight:
    case htRT:
    case htTop:
        FDocument->SetWindowsCursor(dragCursor);
        break;
    case htRotate:
        // The unsnapped point is used, since the rotation is measured from where the pointer
        // really was.
        FDragPosDoc = FDocument->ScreenToDoc({m.X, m.Y});
        FDocument->SetWindowsCursor(EngineCursors::crRotation);
        break;
    case htPoint:
        FDocument->SetWindowsCursor(crSizeAll);
        break;
    default:
        // With a band the selection stays until the button is released; with the other methods it
        // is cleared at once.
        if (FDocument->MultiSelectMethod() == msmSimple)
            startBand();
        else
            FDocument->ClearSelection();
        FDocument->SetFocusedShape(nullptr);
        FDocument->SetWindowsCursor(FDocument->Cursor());
        break;
    }
    viewport()->update();
}

void TdtpDocumentControl::mouseMoveEvent(QMouseEvent* e)
{
    bool resizing = false;
    if (FDocument->HotzoneScrolling() != hzsNoScroll && !HotzoneActive()) HotzoneScroll();
    const TMouse m = Decode(e);
    if (OnMouseMove) {
        TShiftState shift = ShiftStateFromQt(e->modifiers());
        if (m.Left) shift.Include(ssLeft);
        if (m.Right) shift.Include(ssRight);
        if (m.Middle) shift.Include(ssMiddle);
        OnMouseMove(FDocument, shift, m.X, m.Y);
    }
    TdtpPage* page = FDocument->CurrentPage();
    // Remembered up front because the rulers' hair lines must still be updated before a guide drag
    // leaves this handler.
    const bool guide = m.Left && GuideMoving();
    if (guide) page->MoveSelectedGuide(page->ScreenToShape({m.X, m.Y}));
    // The rulers' hair lines follow the mouse, in the rulers' own pixels.
    const TPoint origin = RulerOrigin();
    if (TdtpRulerLink* r = FDocument->RulerTop()) r->SetHairLinePos(m.X - origin.X);
    if (TdtpRulerLink* r = FDocument->RulerLeft()) r->SetHairLinePos(m.Y - origin.Y);
    if (guide) return;

    FCtrlDown = m.Ctrl;
    const TdtpViewerStateType state = FDocument->State();
    if (state == vsEdit && FDocument->EditedShape()) {
        FDocument->EditedShape()->MouseMove(m.Left, m.Right, m.Shift, m.Ctrl, m.X, m.Y);
        return;
    }
    if (state == vsBeforeInsert) {
        if (!m.Left && FInsertShape) FDocument->SetWindowsCursor(FInsertShape->InsertCursor());
        return;
    }
    TFloatPoint p = FDocument->ScreenToDoc({m.X, m.Y});
    // Only moves, resizes and point drags follow the grid. A rotation, a band over empty space and
    // a hover use the bare position.
    if (m.Left && ((FHitInfo >= htShape && FHitInfo <= htTop) || FHitInfo == htPoint))
        p = SnapPoint(p, FDocument->SnapToGrid() != m.Alt);
    const TFloatPoint oldDelta = FDragDeltaDoc;
    FDragDeltaDoc = {p.X - FDragPosDoc.X, p.Y - FDragPosDoc.Y};
    // Shift holds a move to the axis with the longer way: a delta of (12, 5) becomes (12, 0).
    if (m.Shift && FHitInfo == htShape) {
        if (std::fabs(FDragDeltaDoc.X) > std::fabs(FDragDeltaDoc.Y))
            FDragDeltaDoc.Y = 0;
        else
            FDragDeltaDoc.X = 0;
    }
    // Compared with the delta of the previous event. After each applied step that is zero, so a
    // move that stays on the same grid point counts as no movement.
    const bool moved = FDragDeltaDoc.X != oldDelta.X || FDragDeltaDoc.Y != oldDelta.Y;

    if (state == vsInsert) {
        if (moved) viewport()->update();
        if (FInsertShape) FDocument->SetWindowsCursor(FInsertShape->InsertCursor());
        return;
    }
    if (!m.Left) {
        // Without the left button nothing is being dragged; from here on the move only picks the
        // hover cursor and the hint, and FHitInfo follows the pointer.
        FDocument->SetDraggedShape(nullptr);
        if (m.Right) return;
        TdtpShape* s = nullptr;
        GetHitTestInfoAt(QPoint(m.X, m.Y), FHitInfo, s);
        switch (FHitInfo) {
        case htShape:
            FDocument->SetWindowsCursor(crHandPoint);
            break;
        case htRotate:
            FDocument->SetWindowsCursor(EngineCursors::crRotation);
            break;
        case htPoint:
            FDocument->SetWindowsCursor(crSizeAll);
            break;
        default:
            FDocument->SetWindowsCursor(IsResize(FHitInfo) ? CursorForHitInfo(s, FHitInfo)
                                                           : FDocument->Cursor());
            break;
        }
        if (s && FHitInfo == htShape) {
            // Staying on the same shape does not restart its hint. Moving straight from one hinted
            // shape to another uses the short pause.
            if (s != FDocument->HintShape())
                ShowShapeHint(QPoint(m.X, m.Y), s,
                              FDocument->HintShape() ? FDocument->HintShortPause()
                                                     : FDocument->HintPause());
        } else {
            FDocument->SetHintShape(nullptr);
            HideHint();
        }
        return;
    }
    if (state == vsSelect) {
        FDocument->SetWindowsCursor(FDocument->Cursor());
        if (moved) viewport()->update();
        return;
    }

    if (FDocument->State() != vsDrag && FHitInfo != htNone) {
        FAltKeyDown = m.Alt;
        const double dx = double(FDragDeltaDoc.X) * FDocument->ScreenDpm();
        const double dy = double(FDragDeltaDoc.Y) * FDocument->ScreenDpm();
        // A drag starts only when the squared way passes 3 pixels, so a slight shake during a
        // click moves nothing: (1, 1) gives 2 and waits, (2, 0) gives 4 and starts.
        if (dx * dx + dy * dy > 3) {
            StartDrag();
            if (FHitInfo == htShape) FDocument->SetWindowsCursor(crSizeAll);
            if (IsResize(FHitInfo)) resizing = true;
        }
    }
    if (FDocument->State() != vsDrag) return;

    if (FHitInfo == htShape &&
        (m.X < 0 || m.X > viewport()->width() || m.Y < 0 || m.Y > viewport()->height())) {
        // Leaving the window ends the move (and its undo step) where it is; the selection
        // goes on as a drag and drop of its clipboard XML, to be dropped on another control.
        DoDragClose(false);
        const QString xml = FDocument->SelectionToXml();
        if (!xml.isEmpty()) {
            Fire(OnStartDrag, FDocument);
            StartSelectionDrag(CreateClipboardMimeData(xml));
        }
        return;
    }
    if (FHitInfo == htRotate || FHitInfo == htSwap) {
        OpenGesture();
    } else if (IsResize(FHitInfo)) {
        resizing = true;
        OpenGesture();
    } else if (FHitInfo == htShape) {
        // While Ctrl is held no undo group is opened by the move, because only outlines are drawn;
        // the copies are made at the release.
        if (m.Ctrl) {
            FDocument->SetWindowsCursor(EngineCursors::crSizeCopy);
        } else {
            FDocument->SetWindowsCursor(crSizeAll);
            OpenGesture();
        }
    } else {
        OpenGesture();
    }
    if (!moved) return;
    if (m.Ctrl && FHitInfo == htShape) {
        // The outline copy: FDragPosDoc stays at the press, the delta is the whole way.
        viewport()->update();
        return;
    }
    TdtpShape* dragged = FDocument->DraggedShape();
    // The regenerate flag doubles as the sign that preview is already on, so this runs once per
    // gesture. OpenGesture clears the flag and has therefore been called above.
    if (!FDocument->IsRegenerate() && resizing && dragged) {
        dragged->SetPreview(true);
        FDocument->SetIsRegenerate(true);
        FGesture.SetPreviewShape(dragged->SessionRef());
    }
    ApplyDragStep();
    // The next move is measured from here. The point must be advanced and the delta cleared
    // together, or the same way would be applied again.
    FDragPosDoc = SnapPoint(FDocument->ScreenToDoc({m.X, m.Y}), FDocument->SnapToGrid() != m.Alt);
    FDragDeltaDoc = {0, 0};
    viewport()->update();
}

void TdtpDocumentControl::StartSelectionDrag(std::unique_ptr<QMimeData> Data)
{
    QPointer<QDrag> drag = new QDrag(this);
    // The drag object takes ownership of the data, hence the release.
    drag->setMimeData(Data.release());
    // Runs an event loop of its own until the drop is over. This control, the parent of the drag
    // object, may be gone by then, so the guarded pointer is checked before it is used again.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (drag) drag->deleteLater();
}

void TdtpDocumentControl::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton) {
        if (e->button() == Qt::RightButton || e->button() == Qt::MiddleButton)
            FireMouse(OnMouseUp, e);
        return;
    }
    // The release that ends a double click belongs to no gesture of its own; it only clears the
    // flag and any drag, and the host is not told.
    if (FWasDoubleClicking) {
        FWasDoubleClicking = false;
        DoDragClose(false);
        return;
    }
    const TMouse m = Decode(e);
    if (GuideMoving()) {
        TdtpPage* page = FDocument->CurrentPage();
        page->FinishGuideMove(page->ScreenToShape({m.X, m.Y}));
        return;
    }
    try {
        switch (FDocument->State()) {
        case vsEdit:
            if (TdtpShape* ed = FDocument->EditedShape())
                ed->MouseUp(true, m.Right, m.Shift, m.Ctrl, m.X, m.Y);
            break;
        case vsInsert:
            // A release without any movement leaves the frame open. The user can then move without
            // a button and set the second corner with another click.
            if (FDragDeltaDoc.X != 0 || FDragDeltaDoc.Y != 0) FinishInsert(true);
            break;
        case vsSelect:
            // FinishSelect only touches shapes that are visible and selectable, and returns early
            // for an empty band, so the old selection has to be cleared here.
            FDocument->ClearSelection();
            FinishSelect(true);
            break;
        case vsDrag:
            // Only the copy still has work to do. In the other drags each move was already applied
            // to the shapes, so just the drag fields are cleared.
            if (FHitInfo == htShape && m.Ctrl) {
                FinishCopyDrag();
            } else {
                FHitInfo = htNone;
                FDocument->SetDraggedShape(nullptr);
            }
            // After a copy the gesture is closed already and this second call does no harm.
            FGesture.Close();
            SetDragBordersDrawn(false);
            FDocument->SetState(vsNone);
            if (TdtpShape* f = FDocument->FocusedShape()) FDocument->DoShapeChanged(f);
            viewport()->update();
            break;
        default:
            break;
        }
    } catch (...) {
        // The host hears of the release also when the gesture's last step failed.
        FireMouse(OnMouseUp, e);
        throw;
    }
    FireMouse(OnMouseUp, e);
}

void TdtpDocumentControl::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton) {
        // The second press of a right or middle double click.
        if (e->button() == Qt::RightButton || e->button() == Qt::MiddleButton)
            FireMouse(OnMouseDown, e);
        return;
    }
    // Qt sends the second press of a double click here instead of to mousePressEvent, and a
    // release still follows. The flag lets that release be recognised.
    FWasDoubleClicking = true;
    setFocus(Qt::MouseFocusReason);
    const TMouse m = Decode(e);
    if (FDocument->State() == vsEdit && FDocument->EditedShape()) {
        FDocument->EditedShape()->MouseDblClick(m.Left, m.Right, m.Shift, m.Ctrl, m.X, m.Y);
        return;
    }
    TdtpShape* shape = nullptr;
    GetHitTestInfoDblClickAt(QPoint(m.X, m.Y), FHitInfo, shape);
    FDocument->SetDraggedShape(shape);
    if (!shape) return;
    if (FDocument->ReadOnly() || !shape->AllowEdit()) {
        shape->DblClick();
        FDocument->SetDraggedShape(nullptr);
    } else {
        StartEdit(shape);
    }
}

void TdtpDocumentControl::focusOutEvent(QFocusEvent* e)
{
    // A drag or a run of nudges that loses the keyboard ends its undo step here.
    if (FDocument->State() == vsDrag) DoDragClose(false);
    FGesture.Close();
    TsdBufferScrollbox::focusOutEvent(e);
}

void TdtpDocumentControl::enterEvent(QEnterEvent* e)
{
    // Moves without a button set the hover cursors and hints.
    viewport()->setMouseTracking(true);
    TsdBufferScrollbox::enterEvent(e);
}

bool TdtpDocumentControl::focusNextPrevChild(bool)
{
    // Tab reaches the control (and an edited shape) instead of moving the focus.
    return false;
}

// --- keys ----------------------------------------------------------------------------------

uint16_t VirtualKeyFromQt(int Key)
{
    // Qt's values for digits and letters are their upper-case ASCII codes, which are the virtual
    // key codes as well.
    if ((Key >= Qt::Key_0 && Key <= Qt::Key_9) || (Key >= Qt::Key_A && Key <= Qt::Key_Z))
        return uint16_t(Key);
    // Both sets number the function keys in sequence: F5 is 112 + 4 = 116.
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24)
        return uint16_t(VirtualKeys::F1 + (Key - Qt::Key_F1));
    switch (Key) {
    case Qt::Key_Backspace:
        return VirtualKeys::Back;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; here it is Tab again, and Shift is found in the
    // shift state.
    case Qt::Key_Backtab:
        return VirtualKeys::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VirtualKeys::Return;
    case Qt::Key_Shift:
        return VirtualKeys::Shift;
    case Qt::Key_Control:
        return VirtualKeys::Control;
    case Qt::Key_Alt:
        return VirtualKeys::Menu;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Cancel:
        return 3;
    case Qt::Key_Execute:
        return 43;
    case Qt::Key_Escape:
        return VirtualKeys::Escape;
    case Qt::Key_Space:
        return VirtualKeys::Space;
    case Qt::Key_PageUp:
        return VirtualKeys::Prior;
    case Qt::Key_PageDown:
        return VirtualKeys::Next;
    case Qt::Key_End:
        return VirtualKeys::End;
    case Qt::Key_Home:
        return VirtualKeys::Home;
    case Qt::Key_Left:
        return VirtualKeys::Left;
    case Qt::Key_Up:
        return VirtualKeys::Up;
    case Qt::Key_Right:
        return VirtualKeys::Right;
    case Qt::Key_Down:
        return VirtualKeys::Down;
    case Qt::Key_Print:
        return 44;
    case Qt::Key_Insert:
        return VirtualKeys::Insert;
    case Qt::Key_Delete:
        return VirtualKeys::Delete;
    case Qt::Key_Menu:
        return 93;
    // These are the codes of the unshifted punctuation keys on a US keyboard. A shifted character
    // such as the colon reaches Qt as another key and ends in the default, 0.
    case Qt::Key_Semicolon:
        return 186;
    case Qt::Key_Equal:
        return 187;
    case Qt::Key_Comma:
        return 188;
    case Qt::Key_Minus:
        return 189;
    case Qt::Key_Period:
        return 190;
    case Qt::Key_Slash:
        return 191;
    case Qt::Key_QuoteLeft:
        return 192;
    case Qt::Key_BracketLeft:
        return 219;
    case Qt::Key_Backslash:
        return 220;
    case Qt::Key_BracketRight:
        return 221;
    case Qt::Key_Apostrophe:
        return 222;
    default:
        return 0;
    }
}

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers)
{
    TShiftState s;
    if (Modifiers & Qt::ShiftModifier) s.Include(ssShift);
    if (Modifiers & Qt::AltModifier) s.Include(ssAlt);
    if (Modifiers & Qt::ControlModifier) s.Include(ssCtrl);
    return s;
}

namespace {

// The characters a key press types; Ctrl with a letter gives its control character
// (Ctrl+C is 3), as keyboards do.
QString KeyChars(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers m = e->modifiers();
    const int k = e->key();
    // Ctrl together with Alt is left to Qt's text, because AltGr arrives as that pair on Windows
    // and types ordinary characters. For Ctrl alone the letter's place in the alphabet is the
    // result, so V gives 22.
    if ((m & Qt::ControlModifier) && !(m & Qt::AltModifier) && k >= Qt::Key_A && k <= Qt::Key_Z)
        return QString(QChar(char16_t(k - Qt::Key_A + 1)));
    return e->text();
}

bool IsArrow(uint16_t Key)
{
    // Works because the four arrow codes run without a gap from 37 to 40.
    return Key >= VirtualKeys::Left && Key <= VirtualKeys::Down;
}

} // namespace

void TdtpDocumentControl::ArrowKey(QKeyEvent* e, uint16_t Key)
{
    if (!FDocument->HasSelection() || FDocument->State() != vsNone) return;
    // Held keys repeat; the whole run is one undo step, closed when the key is let go.
    if (!e->isAutoRepeat()) FGesture.Close();
    // For a repeated key the group is still open and this does nothing, so the run goes on in the
    // same undo step.
    FGesture.Open();
    // With a nudge step of 1 mm an arrow moves by 1, and with Ctrl by 0.1.
    const float step = (e->modifiers() & Qt::ControlModifier) ? FNudgeStep / 10 : FNudgeStep;
    const float dx = Key == VirtualKeys::Left ? -step : Key == VirtualKeys::Right ? step : 0;
    const float dy = Key == VirtualKeys::Up ? -step : Key == VirtualKeys::Down ? step : 0;
    FDocument->BeginUpdate();
    try {
        for (int32_t i = 0; i < FDocument->ShapeCount(); ++i) {
            TdtpShape* s = FDocument->Shapes(i);
            if (!s->Selected()) continue;
            s->SetLeft(s->Left() + dx);
            s->SetTop(s->Top() + dy);
        }
    } catch (...) {
        FDocument->EndUpdate();
        throw;
    }
    FDocument->EndUpdate();
    viewport()->update();
}

void TdtpDocumentControl::keyPressEvent(QKeyEvent* e)
{
    uint16_t key = VirtualKeyFromQt(e->key());
    const TShiftState shift = ShiftStateFromQt(e->modifiers());
    // Two calls are needed: SetState ends a drag, a band or a frame being sized, while a shape
    // that is armed but not started is given up by FinishInsert.
    const auto cancel = [this] {
        SetState(vsNone);
        FinishInsert(false);
        FDocument->SetWindowsCursor(0);
    };
    if (!FDocument->AllowKeyInput()) {
        // Even with key input switched off, Escape can still give up an armed insertion. The host
        // then gets the key like any other.
        if (key == VirtualKeys::Escape && FDocument->State() == vsBeforeInsert) cancel();
        Fire(OnKeyDown, FDocument, key, shift);
        e->setAccepted(bool(OnKeyDown));
        return;
    }
    if (FDocument->State() == vsEdit && FDocument->EditedShape()) {
        // The edited shape takes every key and the characters it types.
        TdtpShape* ed = FDocument->EditedShape();
        ed->KeyDown(key, shift.Bits());
        for (QChar c : KeyChars(e)) {
            // KeyDown or an earlier character may have ended the editing; the remaining characters
            // must not go to a shape that is no longer edited.
            if (FDocument->EditedShape() != ed) break;
            ed->KeyPress(c);
        }
        e->accept();
        return;
    }
    bool handled = true;
    switch (key) {
    case VirtualKeys::Escape:
        cancel();
        break;
    case VirtualKeys::F2:
        if (FDocument->HasSelection()) StartEdit(FDocument->Selection(0));
        break;
    case VirtualKeys::F5:
        if (TdtpPage* p = FDocument->CurrentPage()) p->Regenerate();
        break;
    case VirtualKeys::Left:
    case VirtualKeys::Right:
    case VirtualKeys::Up:
    case VirtualKeys::Down:
        // A selected shape that may not move swallows the arrows.
        if (!EachSelectedAllowsMoving()) {
            e->accept();
            return;
        }
        if (FNudgeStep > 0) {
            ArrowKey(e, key);
            e->accept();
            return;
        }
        // Without a nudge step the arrows count as unhandled, so that the host's handler can act
        // on them.
        handled = false;
        break;
    default:
        handled = false;
        break;
    }
    if (OnKeyDown) {
        OnKeyDown(FDocument, key, shift);
        // Having a handler is enough to count the key as taken, whether or not the handler
        // consumed it.
        handled = true;
    }
    // The character of the key: Ctrl+C, Ctrl+V and Ctrl+X are the clipboard commands.
    const QString chars = KeyChars(e);
    // Tests the typed character and not the key variable, so the clipboard commands run even when
    // the host's handler has set the key to 0.
    if (chars.size() == 1) {
        switch (chars.at(0).unicode()) {
        case 3:
            FDocument->Copy();
            handled = true;
            break;
        case 22:
            FDocument->Paste();
            handled = true;
            break;
        case 24:
            FDocument->Cut();
            handled = true;
            break;
        default:
            break;
        }
    }
    // A key left unaccepted is passed on by Qt to the parent widget.
    e->setAccepted(handled);
}

void TdtpDocumentControl::keyReleaseEvent(QKeyEvent* e)
{
    // A held key sends one release when it is let go; the releases between its repeats are
    // not key ups.
    if (e->isAutoRepeat()) {
        e->accept();
        return;
    }
    uint16_t key = VirtualKeyFromQt(e->key());
    const TShiftState shift = ShiftStateFromQt(e->modifiers());
    if (FDocument->AllowKeyInput() && FDocument->State() == vsEdit && FDocument->EditedShape()) {
        FDocument->EditedShape()->KeyUp(key, shift.Bits());
        e->accept();
        return;
    }
    // Letting go of an arrow ends the undo step that ArrowKey opened for the run.
    if (IsArrow(key)) FGesture.Close();
    Fire(OnKeyUp, FDocument, key, shift);
    e->setAccepted(bool(OnKeyUp));
}

// --- painting the selection and the feedback -----------------------------------------------

void TdtpDocumentControl::PaintSelectionBorders(QPainter& Canvas)
{
    if (FDocument->ReadOnly()) return;
    TdtpShape* edited = FDocument->State() == vsEdit ? FDocument->EditedShape() : nullptr;
    for (int32_t i = 0; i < FDocument->ShapeCount(); ++i) {
        TdtpShape* s = FDocument->Shapes(i);
        // The edited shape gets its border even when it is not selected; the second condition
        // leaves out the selected case, so it is not painted twice.
        if ((s->Selected() && s->AllowSelect()) || (s == edited && !s->Selected()))
            s->PaintSelectionBorder(Canvas);
    }
}

void TdtpDocumentControl::PaintEditOverlay(QPainter& Canvas)
{
    const TdtpViewerStateType state = FDocument->State();
    const uint32_t color = FDocument->HandleColor();
    Canvas.save();
    if (state == vsSelect) {
        SetFeedbackPen(Canvas, color);
        const QRect r = SelectRect();
        // With a one pixel pen drawRect reaches one pixel past the width and height, so the
        // rectangle is reduced to keep the line inside the band.
        Canvas.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (state == vsInsert && FInsertShape) {
        SetFeedbackPen(Canvas, color);
        const QRect r = InsertRect();
        FInsertShape->PaintInsertBorder(Canvas, {r.left(), r.top(), r.right(), r.bottom()}, color);
    } else if (state == vsDrag && DragBordersDrawn() && FHitInfo == htShape && FCtrlDown) {
        // The outlines of the copies the release will make, the whole way from the press.
        SetFeedbackPen(Canvas, color);
        TdtpMatrix m;
        for (int32_t i = 0; i < FDocument->ShapeCount(); ++i) {
            TdtpShape* s = FDocument->Shapes(i);
            if (!Draggable(s)) continue;
            // The transform is set for painting alone. AcceptDragBorder is not called, so the
            // originals stay in place while the outlines follow the mouse.
            CalcDragTransform(s, FDragDeltaDoc, FAltKeyDown, FHitInfo, m);
            s->SetDragTrans(m);
            s->PaintDragBorder(Canvas);
        }
    }
    Canvas.restore();
}

} // namespace plakora
