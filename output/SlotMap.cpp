/*
 * Draws a sheet layout as a small picture and turns mouse clicks into slot toggles or context
 * requests. Painting and hit testing both take their rectangles from SheetRect and SlotRect, so a
 * click meets what is drawn. The layout and the enabled flags are replaced together, which keeps
 * one flag per slot; the index checks rely on that. Slot numbers start at 1, and 0 stands for no
 * slot.
 */
#include "output/SlotMap.h"

#include "platform/core/Rounding.h"

#include <QMouseEvent>
#include <QPainter>

namespace plakora {

TSlotMap::TSlotMap(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("SlotMap"));
    setToolTip(Hint());
}

void TSlotMap::SetSheetLayout(const TSheetLayout& Layout, const std::vector<bool>& Enabled)
{
    FLayout = Layout;
    // Without slots SlotCount is 0, so the index checks turn every slot number away.
    if (!FLayout.ok) FLayout.sheetSlots.clear();
    FEnabled.assign(FLayout.sheetSlots.size(), true);
    for (size_t i = 0; i < FEnabled.size() && i < Enabled.size(); ++i)
        FEnabled[i] = Enabled[i];
    updateGeometry();
    update();
}

bool TSlotMap::SlotEnabled(int32_t K) const
{
    if (K < 1 || K > SlotCount()) return false;
    return FEnabled[static_cast<size_t>(K - 1)];
}

void TSlotMap::SetSlotEnabled(int32_t K, bool Enabled)
{
    if (K < 1 || K > SlotCount()) return;
    FEnabled[static_cast<size_t>(K - 1)] = Enabled;
    update();
}

QRect TSlotMap::SheetRect() const
{
    if (!FLayout.ok) return {};
    const int32_t w = FLayout.mapSheetPx.width;
    const int32_t h = FLayout.mapSheetPx.height;
    // Half pixels go to the even side: a 60-pixel sheet in a 101-pixel widget starts at 20.5, so
    // at 20.
    return {Round(width() / 2.0 - w / 2.0), Round(height() / 2.0 - h / 2.0), w, h};
}

QRect TSlotMap::SlotRect(int32_t K) const
{
    if (K < 1 || K > SlotCount()) return {};
    const TSheetRectPx& r = FLayout.sheetSlots[static_cast<size_t>(K - 1)].mapPx;
    const QRect sheet = SheetRect();
    return {sheet.left() + r.left, sheet.top() + r.top, r.width, r.height};
}

int32_t TSlotMap::SlotAt(const QPoint& Pos) const
{
    if (!SheetRect().contains(Pos)) return 0; // slots are clipped to the sheet
    // Searched against the drawing order, so the slot painted last wins.
    for (int32_t k = SlotCount(); k >= 1; --k)
        if (SlotRect(k).contains(Pos)) return k;
    return 0;
}

QSize TSlotMap::sizeHint() const
{
    if (!FLayout.ok) return {0, 0};
    return {FLayout.mapSheetPx.width, FLayout.mapSheetPx.height};
}

QSize TSlotMap::minimumSizeHint() const
{
    return sizeHint();
}

void TSlotMap::paintEvent(QPaintEvent*)
{
    if (!FLayout.ok) return;
    QPainter p(this);
    const QRect sheet = SheetRect();
    // Filled rectangles with a one-pixel outline inside their bounds.
    auto box = [&p](const QRect& r, const QColor& fill) {
        if (r.width() <= 0 || r.height() <= 0) return;
        p.fillRect(r, fill);
        p.setPen(QPen(OutlineColor, 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    };
    box(sheet, SheetColor);
    p.setClipRect(sheet);
    for (int32_t k = 1; k <= SlotCount(); ++k)
        box(SlotRect(k), SlotEnabled(k) ? EnabledColor : DisabledColor);
}

void TSlotMap::mousePressEvent(QMouseEvent* Event)
{
    const int32_t k = SlotAt(Event->position().toPoint());
    if (k == 0) {
        // The base class ignores the event, which lets the parent widget have it.
        QWidget::mousePressEvent(Event);
        return;
    }
    if (Event->button() == Qt::RightButton) {
        if (OnSlotContextClick) OnSlotContextClick(k);
        return;
    }
    const bool enabled = !SlotEnabled(k);
    // Stored before the callback, so a handler that asks SlotEnabled sees the new state.
    // SetSlotEnabled itself calls no handler.
    SetSlotEnabled(k, enabled);
    if (OnSlotToggled) OnSlotToggled(k, enabled);
}

} // namespace plakora
