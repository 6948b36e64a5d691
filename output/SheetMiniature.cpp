// The sheet miniature.
#include "SheetMiniature.h"

#include "output/SheetLayout.h"
#include "platform/core/Rounding.h"

#include <QPainter>

namespace plakora {

TSheetMiniature::TSheetMiniature(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("SheetMiniature"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Items are painted in the order they are added, so the sheet has to go in before the cards, and a
// card before its fold line.
void TSheetMiniature::Add(const QString& Name, const QRect& Rect, TKind Kind)
{
    FItems.push_back({Name, Rect, Kind});
    update();
}

// Returns the first match of a linear search. The pointer goes into FItems, so the next Add or
// Clear can leave it dangling.
const TSheetMiniature::TItem* TSheetMiniature::Item(const QString& Name) const
{
    for (const TItem& i : FItems)
        if (i.Name == Name) return &i;
    return nullptr;
}

int32_t TSheetMiniature::Count(TKind Kind) const
{
    int32_t n = 0;
    for (const TItem& i : FItems)
        n += i.Kind == Kind;
    return n;
}

void TSheetMiniature::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (const TItem& i : FItems) {
        switch (i.Kind) {
        case mkSheet:
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            // A one-pixel outline reaches one pixel past the rectangle's width and height, so both
            // are cut by one to stay inside.
            p.drawRect(i.Rect.adjusted(0, 0, -1, -1));
            break;
        case mkCard:
            p.setPen(QColor(0, 0, 128));
            p.setBrush(Qt::blue);
            p.drawRect(i.Rect.adjusted(0, 0, -1, -1));
            break;
        case mkFold:
            p.setPen(QPen(Qt::red, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            // A fold is a one-pixel strip: width 1 makes it a vertical line, otherwise it runs
            // across along the top edge.
            if (i.Rect.width() <= 1)
                p.drawLine(i.Rect.left(), i.Rect.top(), i.Rect.left(), i.Rect.bottom());
            else
                p.drawLine(i.Rect.left(), i.Rect.top(), i.Rect.right(), i.Rect.top());
            break;
        }
    }
}

void FillSheetMiniature(TSheetMiniature& M, const TSheetLayout& L, double S, bool Folds,
                        bool Landscape)
{
    // Emptied first, so that a refill does not leave two items of one name.
    M.Clear();
    const int32_t pw = Round(L.sheetWidthMm / S), ph = Round(L.sheetHeightMm / S);
    M.resize(pw, ph);
    M.Add(QStringLiteral("shapage1"), QRect(0, 0, pw, ph), TSheetMiniature::mkSheet);
    for (const TSheetSlot& slot : L.sheetSlots) {
        const TSheetRectMm& card = slot.frontTrimMm;
        const QRect r(Round(card.left / S), Round(card.top / S), Round(card.width / S),
                      Round(card.height / S));
        M.Add(QStringLiteral("pkn%1").arg(slot.k), r, TSheetMiniature::mkCard);
        if (Folds) {
            // The middle is taken in millimetres and rounded once: left 10 and width 80 at 2 mm
            // per pixel give 50 / 2 = 25.
            const QRect fold =
                Landscape ? QRect(Round((card.left + card.width / 2) / S), r.top(), 1, r.height())
                          : QRect(r.left(), Round((card.top + card.height / 2) / S), r.width(), 1);
            M.Add(QStringLiteral("tent%1").arg(slot.k), fold, TSheetMiniature::mkFold);
        }
    }
}

} // namespace plakora
