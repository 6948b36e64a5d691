// Pen and brush values as a drawing program stores them (colour, mode, style, width; colour,
// style, pattern bitmap), with a change notification. They carry no device handle: the
// metafile player turns them into its own drawing objects when they are selected.
#pragma once

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Color32.h"

#include <functional>
#include <memory>

namespace plakora {

enum TPenMode : uint8_t
{
    pmBlack = 0,
    pmWhite = 1,
    pmNop = 2,
    pmNot = 3,
    pmCopy = 4,
    pmNotCopy = 5,
    pmMergePenNot = 6,
    pmMaskPenNot = 7,
    pmMergeNotPen = 8,
    pmMaskNotPen = 9,
    pmMerge = 10,
    pmNotMerge = 11,
    pmMask = 12,
    pmNotMask = 13,
    pmXor = 14,
    pmNotXor = 15
};

enum TPenStyle : uint8_t
{
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5,
    psInsideFrame = 6,
    psUserStyle = 7,
    psAlternate = 8
};

enum TBrushStyle : uint8_t
{
    bsSolid = 0,
    bsClear = 1,
    bsHorizontal = 2,
    bsVertical = 3,
    bsFDiagonal = 4,
    bsBDiagonal = 5,
    bsCross = 6,
    bsDiagCross = 7
};

// The raster operation (R2_BLACK = 1 .. R2_WHITE = 16) of a pen mode.
int32_t PenModeToRop2(TPenMode Mode);

class TPen
{
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode Value);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle Value);
    // Pixels.
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t Value);
    void Assign(const TPen& Source);

    std::function<void()> OnChange;

private:
    void Changed();
    TColor FColor = clBlack;
    TPenMode FMode = pmCopy;
    TPenStyle FStyle = psSolid;
    int32_t FWidth = 1;
};

class TBrush
{
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value);
    // The pattern: when set, the brush paints it tiled instead of its colour and style. The
    // brush keeps its own copy.
    const TBitmap32* Bitmap() const { return FBitmap.get(); }
    void SetBitmap(const TBitmap32* Value);
    void Assign(const TBrush& Source);

    std::function<void()> OnChange;

private:
    void Changed();
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
    std::shared_ptr<const TBitmap32> FBitmap;
};

} // namespace plakora
