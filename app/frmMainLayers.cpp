// The main window's side of the layers list: the "Layers" page, building its rows from the
// current page (icons rendered at 24 x 24 and kept per shape until the shape changes), and
// applying the rows' toggles and selection to the shapes. Rows stand for shapes by index and
// carry the shape's SessionRef; a row whose shape is no longer at its index rebuilds the list
// instead of acting on another shape.
#include "frmMain.h"

#include "contacts/ContactPanel.h"
#include "layers/LayerRules.h"
#include "layers/Layers.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpPolygonText.h"

#include <QAction>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace plakora {

namespace {

QImage TextIcon()
{
    // A new QImage holds undefined pixels, so it is filled before the letter is drawn. The font
    // size is set in pixels so that the letter fits the 24-pixel square at any screen resolution.
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("T"));
    return img;
}

} // namespace

// Needs pcEdit and FDocument to exist already. currentChanged is connected after addTab, because
// adding the first tab to an empty tab widget emits that signal.
void TfrmMain::BuildLayersPage()
{
    tsLayer = new QWidget(pcEdit);
    tsLayer->setObjectName(QStringLiteral("tsLayer"));
    pcEdit->addTab(tsLayer, QStringLiteral("Layers"));
    auto* layout = new QVBoxLayout(tsLayer);
    layout->setContentsMargins(0, 0, 0, 0);
    Layers = new TLayers(tsLayer);
    layout->addWidget(Layers);
    Layers->OnSelectionChanged = [this] { LayersSelectionChanged(); };
    connect(pcEdit, &QTabWidget::currentChanged, this, [this] { pcEditChange(); });
    FDocument->OnShapeListChanged = [this](TdtpDocument*) { ScheduleLayers(); };
}

// Merges a burst of list changes into one rebuild: ten calls before control returns to the event
// loop queue a single timer. The delay also lets a row's handler finish before the rows are
// cleared.
void TfrmMain::ScheduleLayers()
{
    if (FLayersPending) return;
    FLayersPending = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before the refresh, so a change made during the rebuild can queue another one.
        FLayersPending = false;
        RefreshLayersIfShown();
    });
}

// Does nothing while another page is in front; switching to the layers page later runs
// pcEditChange through currentChanged, which builds the rows then.
void TfrmMain::RefreshLayersIfShown()
{
    if (pcEdit && pcEdit->currentWidget() == tsLayer) pcEditChange();
}

void TfrmMain::ForgetLayerIcon(const TdtpShape* Shape)
{
    FLayerIcons.remove(Shape);
}

QImage TfrmMain::LayerIcon(TdtpShape& Shape, const TLayerRow& Row)
{
    switch (Row.Icon) {
    case liText: {
        static const QImage text = TextIcon();
        return text;
    }
    case liLineColour: {
        QImage img(30, 30, QImage::Format_RGB32);
        // The lowest byte is red: 0x204080 gives red 128, green 64 and blue 32. Bits above the
        // lower 24 are masked off.
        const uint32_t c = Row.LineColour; // Windows colour $BBGGRR
        img.fill(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        return img;
    }
    case liPlaceholder: {
        QImage img(10, 10, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        return img;
    }
    case liRender:
        break;
    }
    // The key is the shape's address, which a new shape may reuse after the old one is gone. The
    // stored SessionRef must therefore match as well before the icon is used.
    const auto it = FLayerIcons.constFind(&Shape);
    if (it != FLayerIcons.constEnd() && it->first == Shape.SessionRef()) return it->second;
    QImage icon;
    // copy() gives the icon its own pixels, because the bitmap is destroyed at the end of this if.
    if (std::unique_ptr<TBitmap32> b = Shape.ExportToBitmap(24, 24, 0, dtPrinter))
        icon = b->ImageView().copy();
    // An empty image is stored too when the export returns nothing, so the export is not repeated
    // at each rebuild.
    FLayerIcons.insert(&Shape, {Shape.SessionRef(), icon});
    return icon;
}

void TfrmMain::pcEditChange()
{
    QWidget* active = pcEdit->currentWidget();
    TdtpDocument& doc = *FDocument;
    const TdtpUndoOff undoOff(&doc);
    if ((active == tsShape || active == tsEffect) && doc.SelectionCount() > 0) {
        for (int32_t i = 0; i < doc.ShapeCount(); ++i)
            if (TdtpShape* s = doc.Shapes(i); s && s->Selected()) {
                // With several shapes selected, the one with the lowest index gets the focus.
                doc.SetFocusedShape(s);
                break;
            }
        // Has an effect only if setting the focus brought another page to the front.
        pcEdit->setCurrentWidget(active);
    }
    if (active != tsLayer) return;
    // Cleared before the page is checked, so without a current page the list stays empty.
    Layers->Clear();
    TdtpPage* page = doc.CurrentPage();
    if (!page) return;
    const std::vector<TLayerRow> rows =
        LayerRows(*page, [this](const QString& Name) { return FrameActionCaption(Name); });
    // Icons of shapes that went are dropped.
    QHash<const TdtpShape*, std::pair<int32_t, QImage>> keep;
    for (int32_t i = 0; i < int32_t(rows.size()); ++i) {
        TdtpShape* shape = doc.Shapes(i);
        if (!shape) break;
        const TLayerRow& r = rows[size_t(i)];
        auto* node = new TLayerNode();
        node->SetIcon(LayerIcon(*shape, r));
        // LayerIcon stores only rendered icons; text, line colour and placeholder rows add no
        // entry.
        if (const auto it = FLayerIcons.constFind(shape); it != FLayerIcons.constEnd())
            keep.insert(shape, *it);
        node->SetCaption(r.Caption);
        node->SessionRef = r.SessionRef;
        // The three handlers ignore which row fired and read the state of the whole list again.
        node->OnLockedChanged = [this](TLayerComponent*) { OnLockedShape(); };
        node->OnVisibilityChanged = [this](TLayerComponent*) { OnVisibleShape(); };
        node->OnOutlinedChanged = [this](TLayerComponent*) { OnMoveLockedShape(); };
        Layers->Insert(i, node);
        node->SetSelected(r.Selected);
        node->SetVisibility(r.Visibility);
        node->SetLocked(r.Locked);
        node->SetOutlined(r.Outlined);
    }
    FLayerIcons = keep;
}

// Equal counts make each index valid on both sides. The references then catch a reordering: two
// swapped shapes still count 2 but differ at index 0.
bool TfrmMain::LayersMatchShapes() const
{
    if (Layers->Count() != FDocument->ShapeCount()) return false;
    for (int32_t i = 0; i < Layers->Count(); ++i) {
        const TdtpShape* s = FDocument->Shapes(i);
        if (!s || s->SessionRef() != Layers->Items(i)->SessionRef) return false;
    }
    return true;
}

void TfrmMain::OnVisibleShape()
{
    // On a mismatch no shape is touched; the toggle is dropped and the rows are rebuilt from the
    // shapes.
    if (!LayersMatchShapes()) return ScheduleLayers();
    for (int32_t i = 0; i < Layers->Count(); ++i)
        FDocument->Shapes(i)->SetVisible(Layers->Items(i)->Visibility());
    FDocument->SetModified(true);
    FDocument->Invalidate();
}

void TfrmMain::OnLockedShape()
{
    if (!LayersMatchShapes()) return ScheduleLayers();
    for (int32_t i = 0; i < Layers->Count(); ++i) {
        TdtpShape* s = FDocument->Shapes(i);
        if (Layers->Items(i)->Locked()) {
            s->SetAllowDelete(false);
            s->SetAllowEdit(false);
            s->SetAllowSelect(false);
        } else {
            s->SetAllowSelect(true);
            s->SetAllowDelete(true);
            // Unlocking leaves the edit permission of the shape named "tlo" as it was.
            if (s->Name() != QLatin1String("tlo")) s->SetAllowEdit(true);
        }
        s->SetModified(true);
    }
    FDocument->SetModified(true);
    UpdateActions();
}

void TfrmMain::OnMoveLockedShape()
{
    if (!LayersMatchShapes()) return ScheduleLayers();
    for (int32_t i = 0; i < Layers->Count(); ++i) {
        TdtpShape* s = FDocument->Shapes(i);
        // An outlined row means its shape is held in place: resizing, moving, rotating and
        // deleting are switched together.
        const bool free = !Layers->Items(i)->Outlined();
        s->SetAllowResize(free);
        s->SetAllowMove(free);
        s->SetAllowRotate(free);
        s->SetAllowDelete(free);
        if (free && s->Name() == QLatin1String("tlo")) s->SetAllowSelect(true);
        s->SetModified(true);
    }
    FDocument->SetModified(true);
    UpdateActions();
}

// Carries the rows' selection over to the shapes, then corrects rows whose shape refused it.
void TfrmMain::LayersSelectionChanged()
{
    if (!LayersMatchShapes()) return ScheduleLayers();
    bool framed = false;
    for (int32_t i = 0; i < Layers->Count(); ++i) {
        TdtpShape* s = FDocument->Shapes(i);
        if (Layers->Items(i)->Selected() && s->AllowSelect()) {
            s->SetSelected(true);
            if (IsBoundFieldText(s)) {
                // The contact panel finds the field to frame by the shape's name. If several bound
                // texts are selected, this runs for each in index order.
                Panel3->FrameEdit(s->Name());
                framed = true;
            }
        } else {
            s->SetSelected(false);
        }
    }
    // Without a selected bound text, no field keeps a frame from an earlier selection.
    if (!framed) Panel3->FieldFrame()->hide();
    // A locked shape's row does not stay selected.
    for (int32_t i = 0; i < Layers->Count(); ++i)
        if (Layers->Items(i)->Selected() && !FDocument->Shapes(i)->Selected())
            Layers->Items(i)->SetSelected(false);
    FDocument->Invalidate();
    UpdateActions();
}

} // namespace plakora
