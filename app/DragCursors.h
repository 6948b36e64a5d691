// The program's cursor table for cursors of its own: the six drag cursors (copy, move and
// link, each also in a "shortcut" form with a small arrow) under the numbers 101 to 106,
// drawn once at start. The engine's own cursors are numbered below 0 and live in the view.
#pragma once

#include <QCursor>

#include <cstdint>

namespace plakora {

namespace DragCursors {
inline constexpr int32_t crDtCopy = 101, crDtMove = 102, crDtLink = 103, crDtCopySc = 104,
                         crDtMoveSc = 105, crDtLinkSc = 106;
} // namespace DragCursors

// Draws the drag cursors into the table (again, when called again).
void LoadDragCursors();
// The cursor of a number; the arrow for numbers without a cursor.
QCursor ScreenCursor(int32_t Id);
bool HasScreenCursor(int32_t Id);

} // namespace plakora
