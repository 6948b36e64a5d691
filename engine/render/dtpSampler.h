// Samplers: fill a region of a target bitmap by reading a source bitmap through the inverse of
// a source-to-target transform, with sub-pixel interpolation and optional n × n over-sampling.
//
// Callers set, in this order: over-sampling, Dest, DestRect, Map, Transform; then they call
// SampleRect with the source bitmap's clip rectangle as floats.
#pragma once

#include "engine/render/dtpTransform.h"

#include "platform/gfx/Bitmap32.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plakora {

// For every pixel of a bitmap, the side (up to 255) of the largest square of equal pixels whose
// top-left corner it is. The map sampler uses it to take a uniform neighbourhood as it is: any
// interpolation or average inside one gives that colour exactly.
class TdtpUniformMap
{
public:
    void Build(const TBitmap32& bitmap);
    void Clear();
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    const uint8_t* Row(int32_t y) const { return FSide.data() + size_t(y) * size_t(FWidth); }

private:
    int32_t FWidth = 0, FHeight = 0;
    std::vector<uint8_t> FSide;
};

class TdtpSampler
{
public:
    TdtpSampler() = default;
    virtual ~TdtpSampler() = default;
    TdtpSampler(const TdtpSampler&) = delete;
    TdtpSampler& operator=(const TdtpSampler&) = delete;

    const TdtpGenericTransform* Transform() const { return FTransform; }
    // Stores Value (not owned) and builds its inverse: a new object of Value's class, assigned
    // from Value and inverted. Value must not be null (EDtpError); a singular transform raises
    // EDtpError and leaves the previous setting.
    void SetTransform(const TdtpGenericTransform* value);
    TBitmap32* Dest() const { return FDest; }
    void SetDest(TBitmap32* value) { FDest = value; }
    const TFloatRect& DestRect() const { return FDestRect; }
    void SetDestRect(const TFloatRect& value) { FDestRect = value; }

    // Count sampled target pixels (X .. X + Count - 1, Y); the base class has none (EDtpError).
    virtual const TColor32* SampleSpan(int32_t x, int32_t y, int32_t count);
    virtual void SampleRect(const TFloatRect& rect);

protected:
    const TdtpGenericTransform* FTransform = nullptr;
    std::unique_ptr<TdtpGenericTransform> FTransInv;
    TBitmap32* FDest = nullptr;
    TFloatRect FDestRect;
};

class TdtpMapSampler : public TdtpSampler
{
public:
    TdtpMapSampler();

    const TBitmap32* Map() const { return FMap; }
    void SetMap(const TBitmap32* value) { FMap = value; }
    // An optional uniform map of the current Map's pixels (not owned); ignored when its size
    // differs from the map's. The caller keeps it in step with the map's pixels.
    void SetUniformMap(const TdtpUniformMap* value) { FUniform = value; }

    // Value × Value samples per pixel, Value in 1..6 ("Illegal oversampling value" otherwise,
    // nothing changed). For n > 1 the offsets are ((i + 0.5)/n - 0.5, (j + 0.5)/n - 0.5) at
    // index j + n·i.
    void SetOverSampling(int32_t value);
    int32_t SamplingCount() const { return FSamplingCount; }
    const std::vector<TFloatPoint>& SamplingPoints() const { return FSamplingPoints; }

    // The returned pointer holds Count pixels and stays valid until the next call.
    const TColor32* SampleSpan(int32_t x, int32_t y, int32_t count) override;
    // Maps Rect's corners forward, clips their bounding box to Dest and blends every sampled
    // row over Dest (with the map's master alpha when it is below 255).
    void SampleRect(const TFloatRect& rect) override;
    // The same for the target rows Top .. Bottom - 1 only, on the calling thread, without
    // running Dest's queued drawing first: a step of Dest's queue that draws one row group.
    // The pixels equal those SampleRect gives these rows.
    void SampleRows(const TFloatRect& rect, int32_t top, int32_t bottom);

    // Entry k of Count + 1 entries (k = 0 .. N) spreading the total T over N steps:
    // k·|T| div N with the sign of T; entry N is T.
    static void SpreadTotal(int32_t total, int32_t steps, int32_t* out);

private:
    // What a row of the linear case needs, computed once per row: the 24.8 start of every
    // sample, the spread totals of the row and the part of the row that can reach the map.
    struct TRowSetup
    {
        int32_t Count = 0;
        int32_t First = 0, Last = 0;
        int32_t Tx = 0, Ty = 0;
        int32_t Bx[36] = {}, By[36] = {};
        int32_t MinBx = 0, MaxBx = 0, MinBy = 0, MaxBy = 0;
    };
    void SetupRow(int32_t x0, int32_t y, int32_t count, TRowSetup& r) const;
    // Pixels First .. Last - 1 of the set-up row into Out[0 ..]; Xs and Ys hold the whole
    // row's spread offsets of those pixels, so a part equals the same pixels of the whole row.
    void SampleRowPart(const TRowSetup& r, int32_t first, int32_t last, const int32_t* xs,
                       const int32_t* ys, TColor32* out) const;
    // Rows Y0 .. Y1 of the linear case, sampled and blended over Dest in column chunks, so that
    // the map's pixels are reused from the processor cache between neighbouring rows.
    void SampleBlock(int32_t x0, int32_t count, int32_t y0, int32_t y1, TColor32* chunk) const;
    // The general (not linear) transform: every sample is mapped on its own.
    void MapBufferGeneral(int32_t x, int32_t y, int32_t count, TColor32* out,
                          std::vector<TColor32>& work) const;
    // The pixels of the row (X0 .. X0 + Count - 1, Y) whose samples can reach the map: before
    // First and from Last on every sample reads the outer colour.
    void MapReach(int32_t x0, int32_t y, int32_t count, int32_t& first, int32_t& last) const;
    void BlendSpan(const TColor32* src, int32_t x, int32_t y, int32_t count) const;
    // SampleRect limited to the target rows Top .. Bottom - 1, over the worker pool when Shared
    // is allowed and the work is large enough.
    void SampleRange(const TFloatRect& rect, int32_t top, int32_t bottom, bool mayShare);
    // Asks the processor for the map's pixels under the target rectangle (X0, Y0)-(X1, Y1).
    void Prefetch(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;

    const TBitmap32* FMap = nullptr;
    const TdtpUniformMap* FUniform = nullptr;
    std::vector<TColor32> FBuffer;
    std::vector<TColor32> FWorkBuf;
    int32_t FSamplingCount = 0;
    std::vector<TFloatPoint> FSamplingPoints;
};

} // namespace plakora
