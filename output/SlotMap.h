// The slot map of the print preview: a small picture of the sheet (one pixel per few
// millimetres) with one rectangle per card slot, blue for a slot that prints and silver for one
// that is switched off. A left click toggles a slot, a right click asks for another document in
// it. It draws and hit-tests a sheet layout; it neither changes documents nor lays out.
#pragma once

#include "output/SheetLayout.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

namespace plakora {

class TSlotMap : public QWidget
{
public:
    static inline const QColor EnabledColor{0x00, 0x00, 0xFF};  // blue
    static inline const QColor DisabledColor{0xC0, 0xC0, 0xC0}; // silver
    static inline const QColor SheetColor{0xFF, 0xFF, 0xFF};
    static inline const QColor OutlineColor{0x00, 0x00, 0x00};
    // The hint of the map and of its group box.
    static QString Hint()
    {
        return QStringLiteral("Click to enable or disable printing of individual card");
    }

    explicit TSlotMap(QWidget* Parent = nullptr);

    // Shows a layout; enabled[k - 1] is slot k's state, slots beyond the vector are enabled.
    // A refused layout shows nothing.
    void SetSheetLayout(const TSheetLayout& Layout, const std::vector<bool>& Enabled = {});
    const TSheetLayout& SheetLayout() const { return FLayout; }
    int32_t SlotCount() const { return static_cast<int32_t>(FLayout.sheetSlots.size()); }
    bool SlotEnabled(int32_t K) const;
    void SetSlotEnabled(int32_t K, bool Enabled);
    const std::vector<bool>& EnabledSlots() const { return FEnabled; }

    // The map of the sheet in widget pixels: centred in the widget.
    QRect SheetRect() const;
    // Slot k in widget pixels (as drawn, before clipping to the sheet); empty for no slot.
    QRect SlotRect(int32_t K) const;
    // The slot under a widget point, 0 for none; where slots overlap, the later one is on top.
    int32_t SlotAt(const QPoint& Pos) const;

    // A left (or any non-right) click toggled slot k; Enabled is its new state.
    std::function<void(int32_t K, bool Enabled)> OnSlotToggled;
    // A right click on slot k.
    std::function<void(int32_t K)> OnSlotContextClick;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    TSheetLayout FLayout;
    std::vector<bool> FEnabled;
};

} // namespace plakora
