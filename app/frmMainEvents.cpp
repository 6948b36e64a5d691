// The main window's answers to its document's events: focus, selection and shape changes
// that keep the frames and actions in step, arrow keys that move the selection as one undo
// step per key press, snapping to the grid, handle edge colours, the pointer position, the
// trim and fold lines over the page, and shapes dragged from one side of the card to the other.
#include "frmMain.h"

#include "layers/Layers.h"

#include "FrameClasses.h"
#include "contacts/ContactPanel.h"

#include "engine/edit/dtpClipboard.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextBaseShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/core/FlagScope.h"
#include "platform/core/Rounding.h"
#include "platform/gfx/Bitmap32.h"

#include <QCheckBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>

#include <cmath>

namespace plakora {

namespace {

bool IsArrowKey(uint16_t Key)
{
    return Key == VirtualKeys::Left || Key == VirtualKeys::Up || Key == VirtualKeys::Right ||
           Key == VirtualKeys::Down;
}

bool IsBackground(const TdtpShape* s)
{
    return s && s->Name() == QLatin1String("tlo");
}

// v on the grid g, halves to even.
float Snap(float v, float g)
{
    return float(std::nearbyint(double(v) / double(g)) * double(g));
}

bool HasGradient(const TdtpShape* s)
{
    const auto* e = dynamic_cast<const TdtpEffectShape*>(s);
    if (!e) return false;
    for (int32_t i = 0; i < e->EffectCount(); ++i)
        if (dynamic_cast<const TdtpGradientEffect*>(e->Effects(i))) return true;
    return false;
}

// The view's events the window takes besides the document's own: drags of shapes dropped on
// the view, and the keyboard going elsewhere in the middle of an arrow-key move.
class TDocumentEventFilter : public QObject
{
public:
    TDocumentEventFilter(TfrmMain* Window, QObject* Parent) : QObject(Parent), FWindow(Window) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::FocusOut:
            FWindow->EndArrowMove();
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDragMoveEvent*>(e);
            if (!IsShapeDrag(d->mimeData())) break;
            if (FWindow->DocumentDragOver(d->modifiers() & Qt::ControlModifier))
                d->acceptProposedAction();
            else
                d->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            if (!IsShapeDrag(d->mimeData())) break;
            d->acceptProposedAction();
            FWindow->DocumentDragDrop(d->modifiers() & Qt::ControlModifier);
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(Watched, e);
    }

private:
    static bool IsShapeDrag(const QMimeData* Data)
    {
        return Data && Data->hasFormat(QLatin1String(ClipboardMimeType));
    }
    TfrmMain* FWindow;
};

} // namespace

void TfrmMain::WireDocumentEvents()
{
    TdtpDocument& doc = *FDocument;
    doc.OnFocusShape = [this](TdtpDocument*, TdtpShape* s) { DocumentFocusShape(s); };
    doc.OnSelectionChanged = [this](TdtpDocument*) { DocumentSelectionChanged(); };
    doc.OnShapeChanged = [this](TdtpDocument*, TdtpShape* s) { DocumentShapeChanged(s); };
    doc.OnShapeEditClosed = [this](TdtpDocument*, TdtpShape* s) { DocumentShapeEditClosed(s); };
    doc.OnShapeInsertClosed = [this](TdtpDocument*, TdtpShape* s) { DocumentShapeInsertClosed(s); };
    doc.OnPaintForeground = [this](TdtpDocument*, TBitmap32& Bitmap, const TDeviceContext& Ctx,
                                   const TRect&) {
        // Only the screen shows the lines; printing, thumbnails and exports do not.
        if (Ctx.DeviceType != dtScreen) return;
        QImage view = Bitmap.ImageView();
        QPainter p(&view);
        DocumentPaintForeground(p);
    };
    TdtpDocumentControl& view = *FDocumentControl;
    view.OnKeyDown = [this](TdtpDocument*, uint16_t& Key, TShiftState Shift) {
        DocumentKeyDown(Key, Shift.Bits());
    };
    view.OnKeyUp = [this](TdtpDocument*, uint16_t& Key, TShiftState Shift) {
        DocumentKeyUp(Key, Shift.Bits());
    };
    view.OnMouseMove = [this](TdtpDocument*, TShiftState, int32_t X, int32_t Y) {
        DocumentMouseMove(X, Y);
    };
    view.OnStartDrag = [this](TdtpDocument*) { DocumentStartDrag(); };
    auto* filter = new TDocumentEventFilter(this, this);
    view.installEventFilter(filter);
    view.viewport()->installEventFilter(filter);
    view.viewport()->setAcceptDrops(true);
    // Holding a drag over the other side's tab shows that side, where the shapes then drop.
    sTabPages1->setChangeCurrentOnDrag(true);
    sTabPages1->setAcceptDrops(true);
}

// ---- focus and selection ----------------------------------------------------------------

bool TfrmMain::IsBoundFieldText(const TdtpShape* Shape) const
{
    // A text bound to a contact field: a polygon text of tag 1 named after a data edit.
    return Shape && Shape->Tag() == 1 && dynamic_cast<const TdtpPolygonText*>(Shape) &&
           Panel3->DataEdit(Shape->Name());
}

void TfrmMain::DocumentFocusShape(TdtpShape* Shape)
{
    QWidget* active = pcEdit->currentWidget();
    // While the page size is applied the shapes it selects and deletes do not count.
    if (!Shape || FGlobals.PageResizeActive || !active ||
        active->objectName() != QLatin1String("tsLayer") || FGlobals.ShapeJustInserted)
        pcEdit->setCurrentWidget(tsShape);
    // The red frame outlines the data edit of a focused text bound to a field, and only then.
    if (Shape && !FGlobals.PageResizeActive && IsBoundFieldText(Shape))
        Panel3->FrameEdit(Shape->Name());
    else
        Panel3->HideFieldFrame();
    FGlobals.ShapeJustInserted = false;
    UpdateEditFrame();
    UpdateActions();
}

void TfrmMain::DocumentSelectionChanged()
{
    const int32_t count = FDocument->ShapeCount();
    if (count > 0) {
        TdtpShape* top = FDocument->Shapes(count - 1);
        if (top && top->Selected()) FDocument->SetFocusedShape(top);
    }
    // The rows follow the selection; a changed shape list builds them anew.
    if (pcEdit->currentWidget() == tsLayer) {
        if (!LayersMatchShapes())
            ScheduleLayers();
        else
            for (int32_t i = 0; i < count; ++i)
                LayersList()->Items(i)->SetSelected(FDocument->Shapes(i)->Selected());
    }
    UpdateEditFrame();
    UpdateActions();
}

// ---- arrow keys ---------------------------------------------------------------------------

void TfrmMain::DocumentKeyDown(uint16_t& Key, uint16_t Shift)
{
    if (FDocument->SelectionCount() < 1) return;
    if (IsArrowKey(Key)) {
        FArrowsDown.insert(Key);
        MoveSelectionByKey(Key, Shift);
        return;
    }
    if (Key == VirtualKeys::Delete) acShapeDeleteExecute();
}

void TfrmMain::MoveSelectionByKey(uint16_t Key, uint16_t Shift)
{
    TdtpDocument& doc = *FDocument;
    // The first press opens the step; its repeats fall into it until the key is let go.
    if (!FArrowMoveOpen) {
        doc.SetAllowKeyInput(false);
        doc.BeginUndo();
        doc.SetIsUndoing(true);
        FArrowMoveOpen = true;
    }
    if (IsBackground(doc.FocusedShape())) return;
    const float grid = doc.DefaultGridSize();
    float step = 0.1f;
    if (doc.SnapToGrid() && grid > 0)
        step = grid;
    else if (Shift == uint16_t(1u << ssShift))
        step = 1;
    if (FShape && !FShape->Selected()) FShape = nullptr;
    const float dx = Key == VirtualKeys::Left ? -step : Key == VirtualKeys::Right ? step : 0;
    const float dy = Key == VirtualKeys::Up ? -step : Key == VirtualKeys::Down ? step : 0;
    for (int32_t i = 0; i < doc.ShapeCount(); ++i) {
        TdtpShape* s = doc.Shapes(i);
        if (!s->Selected() || !s->AllowMove()) continue;
        if (dx != 0)
            s->SetDocLeft(s->DocLeft() + dx);
        else
            s->SetDocTop(s->DocTop() + dy);
    }
}

void TfrmMain::DocumentKeyUp(uint16_t& Key, uint16_t /*Shift*/)
{
    FArrowsDown.remove(Key);
    EndArrowMove();
}

void TfrmMain::EndArrowMove()
{
    if (!FArrowMoveOpen) return;
    FArrowMoveOpen = false;
    FArrowsDown.clear();
    FDocument->SetAllowKeyInput(true);
    FDocument->SetIsUndoing(false);
    // The deferred change events go now, once for the whole move.
    FDocument->EndUndo();
    UpdateActions();
}

// ---- pointer, painting --------------------------------------------------------------------

void TfrmMain::DocumentMouseMove(int32_t X, int32_t Y)
{
    const TdtpPage* page = FDocument->CurrentPage();
    if (!page) {
        SetPanelText(0, QString());
        return;
    }
    const TFloatPoint p = page->ScreenToShape({X, Y});
    const double factor = FGlobals.UnitFactor > 0 ? FGlobals.UnitFactor : 1;
    const auto shown = [&](float v) {
        return QLocale().toString(RoundShown(double(v) / factor, FGlobals.UnitDecimals), 'g', 15);
    };
    SetPanelText(0, QStringLiteral("X: ") + shown(p.X) + QStringLiteral(" Y: ") + shown(p.Y));
}

void TfrmMain::DocumentPaintForeground(QPainter& Canvas)
{
    const TdtpPage* page = FDocument->CurrentPage();
    if (!page) return;
    const auto checked = [](const QCheckBox* box) { return box && box->isChecked(); };
    const QRect r(QPoint(page->CanvasLeft(), page->CanvasTop()),
                  QPoint(page->CanvasRight(), page->CanvasBottom()));
    PaintTrimLines(Canvas, r, page->PageWidth(), FGlobals.BleedSize, checked(sCheckBox4),
                   checked(snaroza1), checked(stentcard1));
}

void TfrmMain::PaintTrimLines(QPainter& Canvas, const QRect& Page, double PageWidthMm,
                              double BleedMm, bool Trim, bool Rounded, bool Fold)
{
    if (!(PageWidthMm > 0)) return;
    // Page.right() and bottom() are the page's right and bottom canvas coordinates.
    const double left = Page.left(), right = Page.right();
    const double top = Page.top(), bottom = Page.bottom();
    const double s = (right - left) / PageWidthMm;
    const double b = BleedMm;
    QPen pen(QColor(255, 0, 0)); // the trim and fold lines are red
    pen.setStyle(Qt::DashLine);
    pen.setWidth(int(Round(0.1 * s)));
    Canvas.setBrush(Qt::NoBrush);
    const bool trim = Trim && b > 0;
    if (trim) {
        Canvas.setPen(pen);
        const QPointF a(Round(left + b * s), Round(top + b * s));
        const QPointF c(Round(right - b * s), Round(bottom - b * s));
        if (Rounded) {
            // A 3 mm corner radius: the corner ellipse is 6 mm wide and high.
            const double r = Round(6 * s) / 2.0;
            Canvas.drawRoundedRect(QRectF(a, c), r, r);
        } else {
            const QPointF corners[5] = {a, {c.x(), a.y()}, c, {a.x(), c.y()}, a};
            Canvas.drawPolyline(corners, 5);
        }
    }
    if (Fold) {
        QPen fold = pen;
        fold.setWidth(trim ? pen.width() : 0);
        Canvas.setPen(fold);
        const double y = Round(top + (bottom - top) / 2);
        Canvas.drawLine(QPointF(Round(left), y), QPointF(Round(right), y));
    }
}

void TfrmMain::snaroza1Click()
{
    if (TdtpPage* page = FDocument->CurrentPage()) page->Regenerate();
    FDocument->Invalidate();
}

// ---- shape changes ------------------------------------------------------------------------

void TfrmMain::SnapSelectionToGrid()
{
    TdtpDocument& doc = *FDocument;
    const float g = doc.DefaultGridSize();
    // A grid without a size snaps nothing (it would put every shape at no place at all).
    if (!doc.SnapToGrid() || !(g > 0) || !std::isfinite(g) || FSnapping) return;
    const TFlagScope snapping(FSnapping);
    TdtpUpdateGroup update(doc);
    for (int32_t i = 0; i < doc.ShapeCount(); ++i) {
        TdtpShape* s = doc.Shapes(i);
        if (!s->Selected() || !s->AllowMove()) continue;
        if (const auto* text = dynamic_cast<const TdtpTextBaseShape*>(s)) {
            if (text->Alignment() == taLeftJustify)
                s->SetLeft(Snap(s->Left(), g));
            else if (text->Alignment() == taRightJustify)
                s->SetRight(Snap(s->Right(), g));
            s->SetTop(Snap(s->Top(), g));
            continue;
        }
        s->SetDocTop(Snap(s->DocTop(), g));
        s->SetDocLeft(Snap(s->DocLeft(), g));
        // Images keep their size; other shapes are sized onto the grid.
        if (s->ClassName().contains(QLatin1String("Bitmap")) || !s->AllowResize()) continue;
        const float bottom = Snap(s->DocBottom(), g), right = Snap(s->DocRight(), g);
        if (bottom - s->DocTop() >= g) s->SetDocBottom(bottom);
        if (right - s->DocLeft() >= g) s->SetDocRight(right);
    }
}

void TfrmMain::ApplyHandleEdgeColor(TdtpShape* Shape, bool OnInsert)
{
    if (!Shape) return;
    const TdtpPage* page = FDocument->CurrentPage();
    const uint32_t pageColor = page ? page->PageColor() : 0xFFFFFF;
    uint32_t color = pageColor;
    bool kind = false;
    if (const auto* t = dynamic_cast<const TdtpTextBaseShape*>(Shape)) {
        color = uint32_t(t->FontUseOutline() ? t->FontOutlineColor() : t->FontColor());
        kind = true;
    } else if (const auto* p = dynamic_cast<const TdtpPolygonShape*>(Shape)) {
        color = uint32_t(p->UseOutline() ? p->OutlineColor() : p->FillColor());
        kind = true;
    }
    if ((kind || OnInsert) && HasGradient(Shape)) color = pageColor;
    Shape->SetBHandleEdgeColor(color);
}

void TfrmMain::DocumentShapeChanged(TdtpShape* Shape)
{
    ForgetLayerIcon(Shape);
    TdtpDocument& doc = *FDocument;
    const int32_t selected = doc.SelectionCount();
    if (selected > 0) {
        SnapSelectionToGrid();
        doc.DisableUndo();
        for (int32_t i = 0; i < doc.ShapeCount(); ++i)
            if (TdtpShape* s = doc.Shapes(i); s->Selected()) ApplyHandleEdgeColor(s, false);
        doc.EnableUndo();
    }
    // While an arrow key is held with several shapes, the refresh waits for its release.
    if (FArrowsDown.isEmpty() || selected == 1) {
        UpdateActions();
        UpdateEditFrame();
    }
}

void TfrmMain::DocumentShapeEditClosed(TdtpShape* /*Shape*/)
{
    SetStatusText(QString());
}

void TfrmMain::DocumentShapeInsertClosed(TdtpShape* Shape)
{
    if (!Shape) {
        SetStatusText(QString());
        FPlaceHintShown = false;
        return;
    }
    // The picture is placed: the hint how to place it goes.
    if (FPlaceHintShown) SetStatusText(QString());
    FPlaceHintShown = false;
    FDocument->SetFocusedShape(Shape);
    Shape->SetSelected(true);
    {
        TdtpUndoOff undo(FDocument.get());
        // A new shape is proofed like the others while proofing is on.
        if (CmykTabVisible() && Proofing->isChecked()) AddProofEffect(Shape);
        ApplyHandleEdgeColor(Shape, true);
    }
    RefreshMainUI();
}

// ---- dragging shapes between the sides ----------------------------------------------------

void TfrmMain::DocumentStartDrag()
{
    const TdtpShape* focused = FDocument->FocusedShape();
    FDragClassShape = true;
    FDragObject = FDocument->FocusedShape();
    FDragPage = FDocument->CurrentPageIndex();
    FDragIndex = focused ? focused->Index() : -1;
    FDragSource = FDocumentControl;
}

bool TfrmMain::DocumentDragOver(bool /*Ctrl*/)
{
    return FDragClassShape;
}

void TfrmMain::DocumentDragDrop(bool Ctrl)
{
    struct TReset
    {
        TfrmMain& W;
        ~TReset()
        {
            W.FDragSource = nullptr;
            W.FDragClassShape = false;
            W.FDragObject = nullptr;
            W.FDragIndex = -1;
            W.FDragPage = -1;
        }
    } reset{*this};
    if (FDragSource != FDocumentControl || FDragPage < 0 || FDragPage >= FDocument->PageCount())
        return;
    TdtpDocument& doc = *FDocument;
    const int32_t shown = doc.CurrentPageIndex();
    // The shapes go through their binary images here, not through the system clipboard,
    // which keeps what the user copied and cannot lose the shapes to another program in
    // between; no text is written, so a shape of any size arrives.
    doc.SetCurrentPageIndex(FDragPage);
    std::vector<TShapeImage> images = doc.SelectionImages();
    if (images.empty()) {
        doc.SetCurrentPageIndex(shown);
        return;
    }
    if (!Ctrl) {
        TdtpUndoGroup undo(&doc);
        doc.DeleteSelectedShapes();
    }
    doc.SetCurrentPageIndex(shown);
    {
        TdtpUndoGroup undo(&doc);
        doc.PasteImages(std::move(images));
    }
    RefreshMainUI();
}

} // namespace plakora
