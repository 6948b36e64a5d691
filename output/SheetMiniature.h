// The miniature of the chosen sheet on the settings tab: the sheet "shapage1", one blue box
// per card ("pkn1", "pkn2", ... in rows from the top left) and, for folded cards, a fold line
// per card ("tent1", ...), in whole pixels. A painted widget holding those named rectangles;
// what they are is computed by the main window from the sheet layout.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

namespace plakora {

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

} // namespace plakora
