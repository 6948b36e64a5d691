// The layers list and its rows.
#include "Layers.h"

#include "LayerRules.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace plakora {

namespace {

// Windows colour values ($BBGGRR) taken in turn by each added row.
const uint32_t kOutlineColors[8] = {0x0000FF, 0x00FF00, 0xCC3399, 0x00FFFF,
                                    0xFF00FF, 0xFFFF00, 0x808080, 0xFF804F};

// Parent owns the label through Qt, so no caller deletes it. The fixed size keeps the layout from
// stretching it, and a smaller pixmap sits in its centre.
QLabel* Picture(QWidget* Parent, const char* Name, int Size)
{
    auto* l = new QLabel(Parent);
    l->setObjectName(QLatin1String(Name));
    l->setFixedSize(Size, Size);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

// Draws the picture from shapes on each call, nothing being cached. An unknown name matches no
// branch and gives a fully transparent 16 x 16 image.
QImage LayerIconImage(const QString& Name)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    // QImage leaves its pixels uninitialised, so without this fill the parts not painted would
    // show stray memory.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (Name == QLatin1String("BBEYE")) {
        QPainterPath eye;
        eye.moveTo(1, 8);
        // The control point lies at y 1, but the curve passes halfway to it: at x 8 it reaches (8
        // + 2 * 1 + 8) / 4 = 4.5. The lower lid mirrors it at 11.5.
        eye.quadTo(8, 1, 15, 8);
        eye.quadTo(8, 15, 1, 8);
        p.setPen(QPen(Qt::black, 1.2));
        p.setBrush(Qt::white);
        p.drawPath(eye);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
    } else if (Name == QLatin1String("BBDELETE")) {
        p.setPen(QPen(QColor(200, 0, 0), 2.2));
        p.drawLine(3, 3, 13, 13);
        p.drawLine(13, 3, 3, 13);
    } else if (Name == QLatin1String("BBLOCK")) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle. It runs
        // counter-clockwise from three o'clock and so draws the upper half, the shackle.
        p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
        p.setBrush(QColor(200, 160, 0));
        p.drawRect(QRectF(3, 7, 10, 7));
    } else if (Name == QLatin1String("BBWHITEDOT") || Name == QLatin1String("BBBLACKDOT")) {
        p.setPen(Qt::NoPen);
        p.setBrush(Name == QLatin1String("BBWHITEDOT") ? Qt::white : Qt::black);
        p.drawEllipse(QPointF(8, 8), 3, 3);
    } else if (Name == QLatin1String("BBRECT")) {
        p.setPen(QPen(Qt::black, 1.2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
    }
    return img;
}

// ---- rows ----------------------------------------------------------------------------------

TLayerComponent::TLayerComponent(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("TLayerNode"));
    setFixedHeight(46);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(3, 3, 3, 3);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    outer->addWidget(Panel1);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    FIcon = Picture(Panel1, "Icon", 28);
    CaptionLabel = new QLabel(Panel1);
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    CaptionLabel->setMinimumWidth(0);
    // With the Ignored policy the text's own width plays no part in the layout. A long caption
    // therefore can't push the toggles out, and the label takes what the fixed pictures leave.
    CaptionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    VisibleDot = Picture(Panel1, "VisibleDot", 16);
    OutlineRect = Picture(Panel1, "OutlineRect", 16);
    LockDot = Picture(Panel1, "LockDot", 16);
    row->addWidget(FIcon);
    row->addWidget(CaptionLabel, 1);
    row->addWidget(VisibleDot);
    row->addWidget(OutlineRect);
    row->addWidget(LockDot);
    // Presses on the children come to eventFilter, which tells the toggles from the rest of the
    // row by the watched object.
    for (QWidget* w : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(FIcon),
                       static_cast<QWidget*>(CaptionLabel), static_cast<QWidget*>(VisibleDot),
                       static_cast<QWidget*>(OutlineRect), static_cast<QWidget*>(LockDot)})
        w->installEventFilter(this);
    // These calls need the labels made above. SetSelected also draws the lock and outline pictures
    // through SetToggleIcons, so no toggle starts empty.
    SetVisibility(true);
    SetSelected(false);
}

// Changes the state and picture without firing OnVisibilityChanged; VisibleDotClick does that.
// Code that fills a row can thus set it without its own handler being called.
void TLayerComponent::SetVisibility(bool V)
{
    FVisibility = V;
    VisibleDot->setPixmap(QPixmap::fromImage(
        LayerIconImage(V ? QStringLiteral("BBEYE") : QStringLiteral("BBDELETE"))));
}

// The dot for "off" is white on a selected row's red and black otherwise, so this has to run after
// a change of FSelected as well as of the two flags.
void TLayerComponent::SetToggleIcons()
{
    const QString off = FSelected ? QStringLiteral("BBWHITEDOT") : QStringLiteral("BBBLACKDOT");
    LockDot->setPixmap(
        QPixmap::fromImage(LayerIconImage(FLocked ? QStringLiteral("BBLOCK") : off)));
    OutlineRect->setPixmap(
        QPixmap::fromImage(LayerIconImage(FOutlined ? QStringLiteral("BBLOCK") : off)));
}

void TLayerComponent::SetLocked(bool V)
{
    FLocked = V;
    SetToggleIcons();
}

void TLayerComponent::SetOutlined(bool V)
{
    FOutlined = V;
    SetToggleIcons();
}

// Changes the row's look and flag only. The list's FSelection is kept by TLayers, so calling this
// directly on a listed row would leave the two out of step.
void TLayerComponent::SetSelected(bool V)
{
    FSelected = V;
    QPalette pal = palette();
    const QPalette app = QApplication::palette();
    pal.setColor(QPalette::Window, V ? QColor(Qt::red) : app.color(QPalette::Button));
    pal.setColor(QPalette::WindowText,
                 V ? app.color(QPalette::HighlightedText) : app.color(QPalette::WindowText));
    setPalette(pal);
    CaptionLabel->setPalette(pal);
    SetToggleIcons();
}

void TLayerComponent::SetOutlineColor(uint32_t V)
{
    FOutlineColor = V;
    SetOutlined(FOutlined);
}

void TLayerComponent::SetCaption(const QString& V)
{
    FCaption = V;
    // A row without a parent only stores its caption; TLayers::Insert elides it once the row is in
    // the list.
    if (parentWidget()) LayoutCaption();
}

QImage TLayerComponent::Icon() const
{
    return FIcon->pixmap().toImage();
}

// The crop is limited to the picture's own size because QImage::copy pads with transparent pixels
// beyond the edge. A 24 x 24 picture stays 24 x 24 and is centred properly, where a padded one
// would sit off centre.
void TLayerComponent::SetIcon(const QImage& Picture)
{
    FIcon->setPixmap(QPixmap::fromImage(
        Picture.copy(0, 0, std::min(32, Picture.width()), std::min(32, Picture.height()))));
}

QString TLayerComponent::ShownCaption() const
{
    return CaptionLabel->text();
}

void TLayerComponent::LayoutCaption()
{
    const QFontMetrics fm(CaptionLabel->font());
    int width = CaptionLabel->width();
    // A label wider than its row has not been laid out yet. Its width counts as 0, which gives the
    // shortest caption until a later resize elides it again.
    if (width > this->width()) width = 0;
    CaptionLabel->setText(ElideLayerCaption(
        FCaption, width, [&fm](const QString& s) { return fm.horizontalAdvance(s); }));
}

// Elides from the full FCaption, not from the shown text, so a row that grows wider gets its
// characters back.
void TLayerComponent::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    LayoutCaption();
}

// Shift on a selected row removes it, and Shift on another row adds it. A plain click makes the
// row the sole selection, even if it was one of several. A row outside a list ignores the click.
void TLayerComponent::RowMouseDown(bool Shift)
{
    if (!FLayers) return;
    const int32_t i = FLayers->IndexOf(this);
    if (i < 0) return;
    if (Shift && FSelected)
        FLayers->Unselect(i);
    else
        FLayers->Select(i, Shift);
}

// The state flips before the event fires, so the handler reads the new value from the row. The
// other two toggles work the same way.
void TLayerComponent::VisibleDotClick()
{
    SetVisibility(!FVisibility);
    if (OnVisibilityChanged) OnVisibilityChanged(this);
}

void TLayerComponent::LockDotClick()
{
    SetLocked(!FLocked);
    if (OnLockedChanged) OnLockedChanged(this);
}

void TLayerComponent::OutlineRectClick()
{
    SetOutlined(!FOutlined);
    if (OnOutlinedChanged) OnOutlinedChanged(this);
}

void TLayerComponent::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) RowMouseDown(e->modifiers() & Qt::ShiftModifier);
}

// Handles left presses on the row's children and lets other events through.
bool TLayerComponent::eventFilter(QObject* Watched, QEvent* e)
{
    if (e->type() != QEvent::MouseButtonPress) return false;
    auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() != Qt::LeftButton) return false;
    if (Watched == VisibleDot)
        VisibleDotClick();
    else if (Watched == LockDot)
        LockDotClick();
    else if (Watched == OutlineRect)
        OutlineRectClick();
    else
        RowMouseDown(m->modifiers() & Qt::ShiftModifier);
    // Stops the press here. If it went on, a click on a toggle would travel up to Panel1 and
    // select the row too.
    return true;
}

// ---- the list ------------------------------------------------------------------------------

TLayers::TLayers(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("Layers"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(100, 100);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(30);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 2, 10, 4);
    headerRow->addStretch(1);
    ButtonsPanel = new QWidget(header);
    ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
    ButtonsPanel->setFixedWidth(75);
    // ButtonsPanel has no layout, so the icons are placed by hand. The last one ends at 58 + 16 =
    // 74, just inside the width of 75.
    for (const auto& [name, left] :
         {std::pair{"BBEYE", 2}, std::pair{"BBRECT", 30}, std::pair{"BBLOCK", 58}}) {
        QLabel* icon = Picture(ButtonsPanel, name, 16);
        icon->setPixmap(QPixmap::fromImage(LayerIconImage(QLatin1String(name))));
        icon->move(left, 6);
    }
    headerRow->addWidget(ButtonsPanel);
    layout->addWidget(header);
    FScroll = new QScrollArea(this);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setWidgetResizable(true);
    FScroll->verticalScrollBar()->setTracking(true);
    content = new QWidget(FScroll);
    content->setObjectName(QStringLiteral("content"));
    FRowsLayout = new QVBoxLayout(content);
    FRowsLayout->setContentsMargins(0, 0, 0, 0);
    FRowsLayout->setSpacing(0);
    // The stretch stays last in the layout and takes the spare height, which keeps a short list at
    // the top. Insert's positions stop before it.
    FRowsLayout->addStretch(1);
    FScroll->setWidget(content);
    layout->addWidget(FScroll, 1);
}

TLayers::~TLayers()
{
    OnSelectionChanged = nullptr;
}

// Gives null for an index out of range; Select, Unselect, Delete and MultiSelect rely on this as
// their range check.
TLayerComponent* TLayers::Items(int32_t Index) const
{
    return Index >= 0 && Index < Count() ? FLayerComponents[size_t(Index)] : nullptr;
}

int32_t TLayers::IndexOf(const TLayerComponent* Row) const
{
    const auto it = std::find(FLayerComponents.begin(), FLayerComponents.end(), Row);
    return it == FLayerComponents.end() ? -1 : int32_t(it - FLayerComponents.begin());
}

void TLayers::Adopt(TLayerComponent* Row)
{
    // From here on the content widget owns the row. Changing the parent hides a widget, hence the
    // show() at the end.
    Row->setParent(content);
    Row->FLayers = this;
    // Each added row takes the next outline colour (the first row the second entry).
    OutlineIndex = (OutlineIndex + 1) % 8;
    Row->SetOutlineColor(kOutlineColors[OutlineIndex]);
    Row->show();
}

void TLayers::Add(TLayerComponent* Row)
{
    Insert(Count(), Row);
}

void TLayers::Insert(int32_t Index, TLayerComponent* Row)
{
    // An index below 0 goes to the front and one past the end is appended.
    Index = std::clamp(Index, 0, Count());
    Adopt(Row);
    // The row joins the vector first, so Count() below includes it. The layout runs in reverse:
    // with three rows after the insertion, index 0 goes to position 2, the bottom, and index 2 to
    // position 0, the top.
    FLayerComponents.insert(FLayerComponents.begin() + Index, Row);
    // The top row stands for the top shape.
    FRowsLayout->insertWidget(Count() - 1 - Index, Row);
    Row->LayoutCaption();
    UpdateButtonsPanel();
}

void TLayers::Delete(int32_t Index)
{
    TLayerComponent* row = Items(Index);
    if (!row) return;
    const auto sel = std::find(FSelection.begin(), FSelection.end(), row);
    // The event fires while the row is still alive and listed: a handler sees the shortened
    // selection but the old Count().
    if (sel != FSelection.end()) {
        FSelection.erase(sel);
        Fire();
    }
    FLayerComponents.erase(FLayerComponents.begin() + Index);
    delete row;
    UpdateButtonsPanel();
}

// Unlike Delete, this fires no selection event, even when selected rows go. The outline colours
// carry on from where they were.
void TLayers::Clear()
{
    FSelection.clear();
    for (TLayerComponent* r : FLayerComponents)
        delete r;
    FLayerComponents.clear();
    UpdateButtonsPanel();
}

void TLayers::Fire()
{
    if (OnSelectionChanged) OnSelectionChanged();
}

void TLayers::Select(int32_t Index, bool AddToSelection)
{
    TLayerComponent* row = Items(Index);
    if (!row) return;
    if (!AddToSelection) {
        for (TLayerComponent* r : FLayerComponents)
            r->SetSelected(false);
        FSelection.clear();
    }
    // A row already selected is not added twice, so SelectionCount() counts distinct rows. The
    // event fires even when nothing changed.
    if (std::find(FSelection.begin(), FSelection.end(), row) == FSelection.end())
        FSelection.push_back(row);
    row->SetSelected(true);
    LastSelected = Index;
    Fire();
}

void TLayers::Unselect(int32_t Index)
{
    TLayerComponent* row = Items(Index);
    if (!row) return;
    LastSelected = Index;
    row->SetSelected(false);
    FSelection.erase(std::remove(FSelection.begin(), FSelection.end(), row), FSelection.end());
    Fire();
}

// LastSelected is left alone, since MultiSelect calls this first and then starts its range from
// that index.
void TLayers::UnselectAll()
{
    for (TLayerComponent* r : FLayerComponents)
        r->SetSelected(false);
    FSelection.clear();
    Fire();
}

// Selects the range from LastSelected to Index, both ends included. With LastSelected 5 and Index
// 2 the step is -1 and rows 5, 4, 3, 2 join in that order. Handlers are called twice, first with
// an empty selection. An Index equal to LastSelected or out of range ends with nothing selected.
void TLayers::MultiSelect(int32_t Index)
{
    UnselectAll();
    if (Index == LastSelected || !Items(Index)) return;
    const int32_t keep = LastSelected;
    const int32_t step = Index > keep ? 1 : -1;
    for (int32_t i = keep;; i += step) {
        // LastSelected may point past the end after rows were deleted; such indexes are passed
        // over.
        if (TLayerComponent* r = Items(i)) {
            FSelection.push_back(r);
            r->SetSelected(true);
        }
        if (i == Index) break;
    }
    LastSelected = keep;
    Fire();
}

// A visible scroll bar narrows the rows, so the header panel grows by the same width. Being held
// to the right, it moves its icons left: a bar of 16 makes it 91 wide and shifts them by 16.
void TLayers::UpdateButtonsPanel()
{
    int w = 75;
    if (FScroll->verticalScrollBar()->isVisible())
        w += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ButtonsPanel->setFixedWidth(w);
}

// A new height can show or hide the scroll bar without any row being added or removed.
void TLayers::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    UpdateButtonsPanel();
}

} // namespace plakora
