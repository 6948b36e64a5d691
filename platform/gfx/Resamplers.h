// Resamplers and the stretch transfer: a source rectangle resampled into a destination
// rectangle, clipped, and combined into the destination pixels.
//
// Pixel i covers [i, i + 1); a destination pixel centre maps linearly onto the source
// rectangle: s = SrcLeft + (d - DstLeft + 0.5) * SrcWidth / DstWidth. A source pixel j
// contributes with weight K((j + 0.5 - s) / f), where f = max(1, SrcWidth / DstWidth) widens
// the kernel when shrinking so that every source pixel counts. Taps outside the source
// rectangle are dropped and the remaining weights renormalised, so edges keep their colour.
// The filter is separable (vertical pass, then horizontal) with 14-bit integer weights whose
// sum is exactly 16384; each pass rounds and clamps every channel to 0..255. Channels are
// filtered as stored (straight alpha).
//
// Resamplers:
//   nearest: the source pixel under the mapped centre;
//   draft:   box kernel when shrinking (area average), linear when enlarging;
//   linear:  tent kernel 1 - |x| (support 1);
//   kernel:  one of the kernels below.
// Kernels (x in source pixels at scale 1):
//   box      1 for |x| <= 0.5                                             support 0.5
//   linear   1 - |x|                                                      support 1
//   cosine   (1 + cos(pi x)) / 2                                          support 1
//   spline   cubic B-spline: 2/3 - x^2 + |x|^3/2 (|x| < 1), (2 - |x|)^3/6 support 2
//   lanczos  sinc(x) sinc(x / 3) (Lanczos-3)                              support 3
//   mitchell Mitchell-Netravali cubic with B = C = 1/3                    support 2
// When the rectangles have the same size no resampling takes place: the pixels are combined
// one to one.
#pragma once

#include "Bitmap32.h"

#include <memory>

namespace plakora {

class TCustomKernel
{
public:
    virtual ~TCustomKernel() = default;
    virtual float Filter(float x) const = 0;
    virtual float Width() const = 0;
    virtual std::unique_ptr<TCustomKernel> Clone() const = 0;
};

class TBoxKernel : public TCustomKernel
{
public:
    float Filter(float x) const override;
    float Width() const override { return 0.5f; }
    std::unique_ptr<TCustomKernel> Clone() const override;
};

class TLinearKernel : public TCustomKernel
{
public:
    float Filter(float x) const override;
    float Width() const override { return 1.0f; }
    std::unique_ptr<TCustomKernel> Clone() const override;
};

class TCosineKernel : public TCustomKernel
{
public:
    float Filter(float x) const override;
    float Width() const override { return 1.0f; }
    std::unique_ptr<TCustomKernel> Clone() const override;
};

class TSplineKernel : public TCustomKernel
{
public:
    float Filter(float x) const override;
    float Width() const override { return 2.0f; }
    std::unique_ptr<TCustomKernel> Clone() const override;
};

class TLanczosKernel : public TCustomKernel
{
public:
    float Filter(float x) const override;
    float Width() const override { return 3.0f; }
    std::unique_ptr<TCustomKernel> Clone() const override;
};

class TMitchellKernel : public TCustomKernel
{
public:
    float Filter(float x) const override;
    float Width() const override { return 2.0f; }
    std::unique_ptr<TCustomKernel> Clone() const override;
};

enum TResamplerKind : uint8_t
{
    rkNearest = 0,
    rkDraft = 1,
    rkLinear = 2,
    rkKernel = 3
};
// How a kernel resampler evaluates its kernel; kept for the callers that set it, all modes
// evaluate the kernel exactly.
enum TKernelMode : uint8_t
{
    kmDefault = 0,
    kmTableNearest = 1,
    kmTableLinear = 2,
    kmDynamic = 3
};

class TCustomResampler
{
public:
    virtual ~TCustomResampler() = default;
    virtual TResamplerKind Kind() const = 0;
    virtual std::unique_ptr<TCustomResampler> Clone() const = 0;
};

class TNearestResampler : public TCustomResampler
{
public:
    TResamplerKind Kind() const override { return rkNearest; }
    std::unique_ptr<TCustomResampler> Clone() const override;
};

class TDraftResampler : public TCustomResampler
{
public:
    TResamplerKind Kind() const override { return rkDraft; }
    std::unique_ptr<TCustomResampler> Clone() const override;
};

class TLinearResampler : public TCustomResampler
{
public:
    TResamplerKind Kind() const override { return rkLinear; }
    std::unique_ptr<TCustomResampler> Clone() const override;
};

class TKernelResampler : public TCustomResampler
{
public:
    // Starts with a box kernel.
    TKernelResampler();
    explicit TKernelResampler(std::unique_ptr<TCustomKernel> kernel);
    TResamplerKind Kind() const override { return rkKernel; }
    std::unique_ptr<TCustomResampler> Clone() const override;
    const TCustomKernel& Kernel() const { return *FKernel; }
    void SetKernel(std::unique_ptr<TCustomKernel> kernel);
    TKernelMode KernelMode() const { return FKernelMode; }
    void SetKernelMode(TKernelMode v) { FKernelMode = v; }

private:
    std::unique_ptr<TCustomKernel> FKernel;
    TKernelMode FKernelMode = kmDefault;
};

// The resampler a stretch filter stands for.
std::unique_ptr<TCustomResampler> CreateResampler(TStretchFilter filter);

// Resamples SrcRect of Src into DstRect of Dst, writing only pixels inside DstClip (and Dst's
// bounds). CombineOp: dmOpaque stores, dmBlend blends by Src's combine mode and master alpha
// (BlendRegEx or MergeRegEx), dmTransparent stores all pixels that differ from Src's
// OuterColor, dmCustom calls Combine(F, B, Src's master alpha) when it is set.
// Rows are shared over the worker pool for large transfers.
void StretchTransfer(TBitmap32& dst, const TRect& dstRect, const TRect& dstClip,
                     const TBitmap32& src, const TRect& srcRect, const TCustomResampler& resampler,
                     TDrawMode combineOp, const TPixelCombineEvent& combine = {});

// The same from a source rectangle that may start and end between pixels (a part of a picture
// decoded at a scale whose pixels do not fall on whole pixels of the picture): the mapping
// above with a fractional SrcLeft and SrcWidth, the taps from the source pixels the rectangle
// touches. A rectangle of whole pixels gives what the one above gives, apart from its
// one-to-one copy at the same size.
void StretchTransfer(TBitmap32& dst, const TRect& dstRect, const TRect& dstClip,
                     const TBitmap32& src, const TFloatRect& srcRect,
                     const TCustomResampler& resampler, TDrawMode combineOp,
                     const TPixelCombineEvent& combine = {});

// Combines Count source pixels into Count destination pixels by CombineOp, as above.
void CombineSpan(const TColor32* src, TColor32* dst, int32_t count, TDrawMode combineOp,
                 TCombineMode combineMode, uint32_t masterAlpha, TColor32 transparentColor,
                 const TPixelCombineEvent& combine);

} // namespace plakora
