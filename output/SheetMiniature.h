// The miniature of a sheet: the sheet "shapage1", one blue box per card ("pkn1", "pkn2", ...
// in rows from the top left) and, for folded cards, a fold line per card ("tent1", ...), in
// whole pixels. A painted widget holding those named rectangles, filled from the sheet layout
// (the one the print uses) by FillSheetMiniature; the main window's settings tab and the
// sheet-format editor show it.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

namespace plakora {

struct TSheetLayout;

class TSheetMiniature : public QWidget
{
public:
    enum TKind
    {
        mkSheet,
        mkCard,
        mkFold
    };
    struct TItem
    {
        QString Name;
        QRect Rect;
        TKind Kind;
    };

    explicit TSheetMiniature(QWidget* Parent);

    void Clear() { FItems.clear(); }
    void Add(const QString& Name, const QRect& Rect, TKind Kind);
    const std::vector<TItem>& Items() const { return FItems; }
    // The item of that name, or null.
    const TItem* Item(const QString& Name) const;
    int32_t Count(TKind Kind) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<TItem> FItems;
};

// Fills the miniature with the layout's sheet and the trim box of every card at MmPerPixel
// (each value rounded to whole pixels, halves to even) and sizes it to the sheet. Folds adds
// a fold line through every card: down the card on a turned sheet, else across.
void FillSheetMiniature(TSheetMiniature& Miniature, const TSheetLayout& Layout, double MmPerPixel,
                        bool Folds, bool Landscape);

} // namespace plakora
