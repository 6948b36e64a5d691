// The sheet miniature.
#include "SheetMiniature.h"

#include <QPainter>

namespace plakora {

TSheetMiniature::TSheetMiniature(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("SheetMiniature"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TSheetMiniature::Add(const QString& Name, const QRect& Rect, TKind Kind)
{
    FItems.push_back({Name, Rect, Kind});
    update();
}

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
            if (i.Rect.width() <= 1)
                p.drawLine(i.Rect.left(), i.Rect.top(), i.Rect.left(), i.Rect.bottom());
            else
                p.drawLine(i.Rect.left(), i.Rect.top(), i.Rect.right(), i.Rect.top());
            break;
        }
    }
}

} // namespace plakora
