/*
 * Keeps old pixels by tile so that changes to the image can be taken back. The caller opens a step
 * with SaveUndoPoint and calls Touch before each change; Undo and Redo then swap the kept tiles
 * with the present ones through Apply. FBytes counts the pixels of both lists and must follow each
 * tile kept and each step dropped. Tile indexes are worked out from the image's present width, so
 * the image must keep its size while steps exist.
 */
#include "RetouchUndo.h"

#include <algorithm>
#include <cstring>

namespace plakora {

TRetouchUndo::TRetouchUndo(TBitmap32& Image, int64_t BudgetBytes)
    : FImage(Image), FBudget(std::max<int64_t>(BudgetBytes, 0))
{
}

void TRetouchUndo::SetBudget(int64_t BudgetBytes)
{
    // A negative budget counts as 0, which still leaves the newest undo step in place.
    FBudget = std::max<int64_t>(BudgetBytes, 0);
    Enforce();
}

TRect TRetouchUndo::TileRect(int32_t index) const
{
    // Rounded up, so a partial last column counts: a width of 300 gives 3 columns. Index 5 is then
    // column 2, row 1, and its rectangle is cut to x 256..300.
    const int32_t cols = (FImage.Width() + TileSize - 1) / TileSize;
    const int32_t tx = index % cols, ty = index / cols;
    return IntersectRects(
        TRect{tx * TileSize, ty * TileSize, (tx + 1) * TileSize, (ty + 1) * TileSize},
        FImage.BoundsRect());
}

void TRetouchUndo::KeepTile(TStep& step, int32_t index)
{
    // Only the first copy is right; a later one would hold pixels the step has already changed.
    if (step.Tiles.count(index)) return;
    const TRect r = TileRect(index);
    std::vector<TColor32> px(size_t(r.Width()) * size_t(r.Height()));
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        std::memcpy(px.data() + size_t(y - r.Top) * size_t(r.Width()), FImage.PixelPtr(r.Left, y),
                    size_t(r.Width()) * sizeof(TColor32));
    // Measured before the move below, which empties px.
    const int64_t bytes = int64_t(px.size() * sizeof(TColor32));
    step.Tiles.emplace(index, std::move(px));
    step.Bytes += bytes;
    FBytes += bytes;
}

void TRetouchUndo::SaveUndoPoint()
{
    // A redo step holds tiles for the image as Undo left it; after a new change they would no
    // longer fit.
    ClearRedo();
    FUndo.emplace_back();
    // The new step is empty and costs no pixel bytes until Touch fills it. Passing MaxSteps drops
    // the oldest step without setting FDropped, which tells of budget drops only.
    while (int32_t(FUndo.size()) > MaxSteps)
        DropStep(FUndo, true);
}

void TRetouchUndo::Touch(const TRect& R)
{
    if (FUndo.empty() || FImage.Empty()) return;
    // Clipping first keeps the tile numbers below inside the image, also for a brush that hangs
    // over the edge.
    const TRect c = IntersectRects(R, FImage.BoundsRect());
    if (c.IsEmpty()) return;
    const int32_t cols = (FImage.Width() + TileSize - 1) / TileSize;
    TStep& step = FUndo.back();
    // Right and Bottom are exclusive, hence the -1: an area ending at x = 128 touches column 0
    // only.
    for (int32_t ty = c.Top / TileSize; ty <= (c.Bottom - 1) / TileSize; ++ty)
        for (int32_t tx = c.Left / TileSize; tx <= (c.Right - 1) / TileSize; ++tx)
            KeepTile(step, ty * cols + tx);
    Enforce();
}

void TRetouchUndo::Apply(TStep& step, TStep* into)
{
    for (auto& [index, px] : step.Tiles) {
        // Must come before the copy below, or the opposite step would keep the restored pixels
        // instead of the present ones.
        if (into) KeepTile(*into, index);
        const TRect r = TileRect(index);
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            std::memcpy(FImage.PixelPtr(r.Left, y),
                        px.data() + size_t(y - r.Top) * size_t(r.Width()),
                        size_t(r.Width()) * sizeof(TColor32));
    }
    FImage.Changed();
}

bool TRetouchUndo::RestoreLastPoint()
{
    if (FUndo.empty()) return false;
    // Nothing is kept for redo. The step still holds its tiles, so this can be repeated, for
    // example to redraw an adjustment from the same start.
    Apply(FUndo.back(), nullptr);
    return true;
}

bool TRetouchUndo::Undo()
{
    if (FUndo.empty()) return false;
    ClearRedo();
    TStep redo;
    // KeepTile adds the redo tiles to FBytes while the step is still local; moving it into FRedo
    // therefore needs no further count.
    Apply(FUndo.back(), &redo);
    FRedo.push_back(std::move(redo));
    // Only after Apply, which reads the newest step. Older steps go as well, so a second Undo
    // returns false.
    ClearUndo();
    Enforce();
    return true;
}

bool TRetouchUndo::Redo()
{
    if (FRedo.empty()) return false;
    TStep undo;
    Apply(FRedo.back(), &undo);
    FUndo.push_back(std::move(undo));
    ClearRedo();
    Enforce();
    return true;
}

void TRetouchUndo::DropStep(std::deque<TStep>& list, bool front)
{
    // The bytes are subtracted while the step still exists; the reference is dead after the pop.
    TStep& s = front ? list.front() : list.back();
    FBytes -= s.Bytes;
    if (front)
        list.pop_front();
    else
        list.pop_back();
}

void TRetouchUndo::ClearUndo()
{
    while (!FUndo.empty())
        DropStep(FUndo, true);
}

void TRetouchUndo::ClearRedo()
{
    while (!FRedo.empty())
        DropStep(FRedo, true);
}

void TRetouchUndo::Enforce()
{
    // Redo steps go first (they are the furthest from what is shown), then the oldest undo
    // steps; the newest undo step always stays.
    while (FBytes > FBudget && !FRedo.empty() && !FUndo.empty()) {
        DropStep(FRedo, true);
        FDropped = true;
    }
    while (FBytes > FBudget && FUndo.size() > 1) {
        DropStep(FUndo, true);
        FDropped = true;
    }
}

} // namespace plakora
