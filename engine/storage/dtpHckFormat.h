// The HCK raster format: the engine's own lossless ARGB format.
//
// Layout (little-endian): 24-byte header "HCK\0", Width, Height, PageCount (Int32 each),
// BitsA, BitsR, BitsG, BitsB, BitsI, Compression, ColorModel, Reserved (one byte each); then
// the planes A, R, G, B, I of each page, raw (compression 0) or as Int32 raw size, Int32 packed
// size and the byte codec's stream (compression 1).
//
// Every size is computed in 64 bits and checked against the bytes
// really present before anything is allocated (negative or absurd sizes, packed sizes beyond
// the end, planes that need more than RawSize, page lengths past the end); an image above the
// pixel cap (TBitmap32::MaxPixels) is refused; the reduction to the maximum size keeps at least
// one pixel in each direction (an 8000 x 1 strip reduces to 4000 x 1, not to 4000 x 0).
#pragma once

#include "engine/storage/dtpRasterFormats.h"

#include <cstdint>

namespace plakora {

#pragma pack(push, 1)
struct THckHeader
{
    char Magic[4] = {0, 0, 0, 0};
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t PageCount = 0;
    uint8_t BitsA = 0;
    uint8_t BitsR = 0;
    uint8_t BitsG = 0;
    uint8_t BitsB = 0;
    uint8_t BitsI = 0;
    uint8_t Compression = 0;
    uint8_t ColorModel = 0;
    uint8_t Reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(THckHeader) == 24, "THckHeader is 24 bytes");

// The header as its 24 little-endian bytes, and back.
void HckHeaderToBytes(const THckHeader& header, uint8_t out[24]);
THckHeader HckHeaderFromBytes(const uint8_t in[24]);

// Height x Width x ((BitsA + BitsR + BitsG + BitsB + BitsI + 7) div 8), in 64 bits; -1 for a
// negative width or height; saturated at INT64_MAX.
int64_t HckRawSize(const THckHeader& header);

class THckImage : public TdtpRaster
{
public:
    THckImage();
    static const TdtpRasterClass& StaticClass();
    static bool CanLoad(QIODevice* s);

    const THckHeader& Header() const { return FHeader; }

    void LoadImageFromStream(QIODevice* s, TBitmap32* dib, TPoint maxSize, int32_t page,
                             float documentWidth, float documentHeight,
                             float documentDpi) override;
    void SaveImageToStream(QIODevice* s, const TBitmap32* dib) override;

protected:
    // A compression other than 0 and 1: raises "No suitable codec found".
    virtual void DecodeOtherCompression(QIODevice* s, uint8_t* planes, int64_t rawSize);
    // Fills Bitmap (already sized, n pixels) from the planes of FHeader; raises
    // "Image file is corrupted".
    virtual void PlanesToBitmap(const uint8_t* planes, int64_t rawSize, TBitmap32& bitmap);

    THckHeader FHeader;
};

// THckGraphic.LoadFromStream: page 0 at full size (maximum size 0 x 0).
void HckGraphicLoadFromStream(QIODevice& stream, TBitmap32& bitmap);

// Byte-level conveniences over THckImage.
QByteArray SaveHckToBytes(const TBitmap32& bitmap);
void LoadHckFromBytes(const QByteArray& bytes, TBitmap32& bitmap, TPoint maxSize = {0, 0},
                      int32_t page = 0);

} // namespace plakora
