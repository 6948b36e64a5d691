/*
 * Draws the drag cursors in code and keeps them in a table by cursor number. LoadDragCursors fills
 * the table and needs a running GUI application, as it paints pixmaps; until then ScreenCursor
 * answers with the plain arrow for every number.
 */
#include "DragCursors.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

namespace plakora {

namespace {

QHash<int32_t, QCursor>& Table()
{
    // Created on first use, so no cursor object exists before the application does.
    static QHash<int32_t, QCursor> table;
    return table;
}

enum TDragKind
{
    dkCopy,
    dkMove,
    dkLink
};

// An arrow with a dotted page below it; the kind's mark in the page's corner.
QCursor DrawDragCursor(TDragKind Kind, bool Shortcut)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QPolygon arrow({{0, 0}, {0, 15}, {4, 11}, {7, 17}, {9, 16}, {6, 10}, {11, 10}});
    p.setPen(Qt::white);
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::white);
    p.drawRect(8, 18, 12, 9);
    p.setPen(QPen(Qt::black, 1));
    switch (Kind) {
    case dkCopy: // a plus
        p.fillRect(20, 20, 9, 9, Qt::white);
        p.drawRect(20, 20, 9, 9);
        p.drawLine(22, 24, 27, 24);
        p.drawLine(24, 22, 24, 27);
        break;
    case dkLink: // a bent arrow
        p.fillRect(20, 20, 9, 9, Qt::white);
        p.drawRect(20, 20, 9, 9);
        p.drawLine(22, 27, 27, 22);
        p.drawLine(24, 22, 27, 22);
        p.drawLine(27, 22, 27, 25);
        break;
    case dkMove:
        break;
    }
    // Drawn apart from the kind's mark, so it combines with all three kinds, giving six cursors.
    if (Shortcut) { // a small filled triangle left of the page
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({{1, 20}, {6, 23}, {1, 26}}));
    }
    // Painting has to finish before the cursor takes the pixmap.
    p.end();
    // The hot spot (0, 0) is the arrow's tip, the polygon's first point.
    return QCursor(pm, 0, 0);
}

} // namespace

void LoadDragCursors()
{
    using namespace DragCursors;
    // insert replaces an entry with the same number, so a repeated call just redraws the cursors.
    Table().insert(crDtCopy, DrawDragCursor(dkCopy, false));
    Table().insert(crDtMove, DrawDragCursor(dkMove, false));
    Table().insert(crDtLink, DrawDragCursor(dkLink, false));
    Table().insert(crDtCopySc, DrawDragCursor(dkCopy, true));
    Table().insert(crDtMoveSc, DrawDragCursor(dkMove, true));
    Table().insert(crDtLinkSc, DrawDragCursor(dkLink, true));
}

QCursor ScreenCursor(int32_t Id)
{
    return Table().value(Id, QCursor(Qt::ArrowCursor));
}

bool HasScreenCursor(int32_t Id)
{
    return Table().contains(Id);
}

} // namespace plakora
