// TRetouchUndo: the retouch dialog's undo and redo of its work image. A step keeps only the
// tiles that changed after it was saved (each tile's pixels from before its first change), so a
// brush stroke costs what it touched, not a copy of the image. All steps together stay within
// a byte budget: when a new tile would pass it, the oldest steps are dropped (never the newest)
// and DroppedSteps() says so.
#pragma once

#include "platform/gfx/Bitmap32.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace plakora {

class TRetouchUndo
{
public:
    static constexpr int32_t TileSize = 128;
    static constexpr int32_t MaxSteps = 50;

    TRetouchUndo(TBitmap32& Image, int64_t BudgetBytes);

    int64_t Budget() const { return FBudget; }
    void SetBudget(int64_t BudgetBytes);

    // Opens a new undo step (the image as it is now) and clears every redo step.
    void SaveUndoPoint();
    // Before pixels inside R change: the open step keeps the tiles of R it does not hold yet.
    // Without an open step the change is not undoable.
    void Touch(const TRect& R);
    void TouchAll() { Touch(FImage.BoundsRect()); }
    // Puts the image back as it was at the newest undo point; the step stays.
    bool RestoreLastPoint();
    // Undo: a redo step keeps the present tiles, the newest step's tiles go back, and the undo
    // list is cleared (only one step is ever undone). Redo: the same the other way, the present
    // becoming one undo step and the redo list cleared. False when there is nothing to do.
    bool Undo();
    bool Redo();
    void ClearUndo();
    void ClearRedo();

    int32_t UndoCount() const { return int32_t(FUndo.size()); }
    int32_t RedoCount() const { return int32_t(FRedo.size()); }
    // The pixel bytes all steps hold.
    int64_t Bytes() const { return FBytes; }
    bool DroppedSteps() const { return FDropped; }
    void ResetDroppedSteps() { FDropped = false; }

private:
    struct TStep
    {
        std::unordered_map<int32_t, std::vector<TColor32>> Tiles;
        int64_t Bytes = 0;
    };
    TRect TileRect(int32_t index) const;
    void KeepTile(TStep& step, int32_t index);
    // Writes Step's tiles into the image; when Into is set it first keeps the present ones.
    void Apply(TStep& step, TStep* into);
    void DropStep(std::deque<TStep>& list, bool front);
    void Enforce();

    TBitmap32& FImage;
    int64_t FBudget;
    std::deque<TStep> FUndo; // oldest first
    std::deque<TStep> FRedo;
    int64_t FBytes = 0;
    bool FDropped = false;
};

} // namespace plakora
