// Samplers: fill a region of a target bitmap by reading a source bitmap through the inverse of
// a source-to-target transform, with sub-pixel interpolation and optional n × n over-sampling.
//
// Callers set, in this order: over-sampling, Dest, DestRect, Map, Transform; then they call
// SampleRect with the source bitmap's clip rectangle as floats.
#pragma once

#include "dtpTransform.h"

#include "platform/gfx/Bitmap32.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plakora {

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

    // Entry k of Count + 1 entries (k = 0 .. N) spreading the total T over N steps:
    // k·|T| div N with the sign of T; entry N is T.
    static void SpreadTotal(int32_t total, int32_t steps, int32_t* out);

private:
    // The span routines work on the buffers they are given, so that SampleRect can run rows
    // on several workers at once.
    struct TSpanBuffers
    {
        std::vector<int32_t>& XSpans;
        std::vector<int32_t>& YSpans;
        std::vector<TColor32>& WorkBuf;
    };
    void MapBuffer(int32_t x, int32_t y, int32_t count, TColor32* out, TSpanBuffers b) const;
    void MapBufferSingle(int32_t x, int32_t y, int32_t count, TColor32* out, TSpanBuffers b) const;
    void MapBufferOver(int32_t x, int32_t y, int32_t count, TColor32* out, TSpanBuffers b) const;
    void BuildSpans(float px, float py, int32_t count, TFloatPoint& p0, TSpanBuffers b) const;

    const TBitmap32* FMap = nullptr;
    std::vector<TColor32> FBuffer;
    std::vector<TColor32> FWorkBuf;
    int32_t FElementSize = 4;
    std::vector<int32_t> FXSpans;
    std::vector<int32_t> FYSpans;
    int32_t FSamplingCount = 0;
    std::vector<TFloatPoint> FSamplingPoints;
};

} // namespace plakora
