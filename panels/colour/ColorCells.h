// A panel of colour cells: Columns x Rows cells of one size with a margin between them, each
// cell coloured by one palette word of Strings (missing words white). A click on a cell
// selects it and raises OnChange; a click on the selected cell does nothing; a click beside
// the cells deselects and raises OnChange with no cell selected.
#pragma once

#include "platform/gfx/Color32.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace plakora {

class TColorCellPanel : public QWidget
{
public:
    TColorCellPanel(int32_t Columns, int32_t Rows, int32_t CellWidth, int32_t CellHeight,
                    int32_t Margin, QWidget* Parent = nullptr);

    const QStringList& Strings() const { return FStrings; }
    // Replaces the words and regenerates the cells; the selection is cleared.
    void SetStrings(const QStringList& Value);
    int32_t CellCount() const { return FColumns * FRows; }
    TColor CellColor(int32_t Index) const;
    int32_t Selected() const { return FSelected; }
    TColor SelectedColor() const { return CellColor(FSelected); }
    void Deselect();
    // The cell under a point of the panel, -1 beside the cells.
    int32_t CellAt(QPoint Point) const;
    QRect CellRect(int32_t Index) const;

    std::function<void(TColorCellPanel* Sender)> OnChange;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    int32_t FColumns, FRows, FCellWidth, FCellHeight, FMargin;
    QStringList FStrings;
    std::vector<TColor> FCells;
    int32_t FSelected = -1;
};

// A plain swatch of one colour, a rounded rectangle when Rounded (the dialog's), else a
// bordered rectangle (the pick's copy of a swatch).
class TColorSwatch : public QWidget
{
public:
    explicit TColorSwatch(bool Rounded, QWidget* Parent = nullptr);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool FRounded;
    TColor FColor = clBlack;
};

} // namespace plakora
