/*
 * Paints a grid of palette colours and a swatch of one colour, and turns left clicks on the grid
 * into a selection. SetStrings turns the words into FCells, which painting and CellColor read.
 * CellRect holds the geometry for both painting and CellAt, so a click meets the cell that is
 * seen. Deselect and SetStrings clear the selection without raising OnChange.
 */
#include "ColorCells.h"

#include "PaletteFile.h"

#include <QMouseEvent>
#include <QPainter>

namespace plakora {

TColorCellPanel::TColorCellPanel(int32_t Columns, int32_t Rows, int32_t CellWidth,
                                 int32_t CellHeight, int32_t Margin, QWidget* Parent)
    : QWidget(Parent), FColumns(Columns), FRows(Rows), FCellWidth(CellWidth),
      FCellHeight(CellHeight), FMargin(Margin)
{
    FCells.assign(size_t(Columns * Rows), clWhite);
    // One margin comes first and one follows each cell: 17 columns of 8 with margin 1 take 1 + 17
    // * 9 = 154 pixels.
    resize(Margin + Columns * (CellWidth + Margin), Margin + Rows * (CellHeight + Margin));
}

void TColorCellPanel::SetStrings(const QStringList& Value)
{
    FStrings = Value;
    FCells = PaletteCells(FStrings, CellCount(), clWhite);
    FSelected = -1;
    update();
}

TColor TColorCellPanel::CellColor(int32_t Index) const
{
    // The -1 of an empty selection ends here too, so SelectedColor then answers clNone.
    if (Index < 0 || Index >= CellCount()) return clNone;
    return FCells[size_t(Index)];
}

void TColorCellPanel::Deselect()
{
    if (FSelected < 0) return;
    FSelected = -1;
    update();
}

QRect TColorCellPanel::CellRect(int32_t Index) const
{
    const int32_t col = Index % FColumns, row = Index / FColumns;
    return QRect(FMargin + col * (FCellWidth + FMargin), FMargin + row * (FCellHeight + FMargin),
                 FCellWidth, FCellHeight);
}

int32_t TColorCellPanel::CellAt(QPoint Point) const
{
    for (int32_t i = 0; i < CellCount(); ++i)
        if (CellRect(i).contains(Point)) return i;
    return -1;
}

void TColorCellPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    for (int32_t i = 0; i < CellCount(); ++i) {
        const auto c = uint32_t(FCells[size_t(i)]);
        p.fillRect(CellRect(i), QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    }
    if (FSelected >= 0) {
        // A one pixel pen draws one pixel beyond the rectangle's size, so the black frame lies
        // just outside the cell and the white one on the cell's own edge.
        const QRect r = CellRect(FSelected).adjusted(-1, -1, 0, 0);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(r);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(r.adjusted(1, 1, -1, -1));
    }
}

void TColorCellPanel::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) return;
    const int32_t i = CellAt(Event->position().toPoint());
    if (i >= 0 && i == FSelected) return;
    FSelected = i;
    update();
    if (OnChange) OnChange(this);
}

TColorSwatch::TColorSwatch(bool Rounded, QWidget* Parent) : QWidget(Parent), FRounded(Rounded) {}

void TColorSwatch::SetColor(TColor Value)
{
    if (Value == FColor) return;
    FColor = Value;
    update();
}

void TColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto c = uint32_t(ColorToRGB(FColor));
    const QColor fill(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(fill);
    if (FRounded) {
        p.setRenderHint(QPainter::Antialiasing);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    } else {
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace plakora
