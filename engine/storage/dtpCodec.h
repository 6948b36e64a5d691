// The engine's byte codec and the bitmap helpers that travel with it.
//
// Codec chain: delta -> class -> run-length -> class (PackBytes); UnpackBytes is the inverse.
// All multi-byte fields are little-endian.
//
// For safety the encoders take const input and never change the caller's bytes (no filtering
// in place); every decoder is given the most it
// may produce and checks each offset, count and code against the data really present (64-bit
// arithmetic), so damaged data raises ECodecError and never reads or writes outside a buffer or
// allocates more than the caller's bound.
#pragma once

#include "engine/model/dtpError.h"

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/GfxTypes.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace plakora {

// Damaged codec data (the HCK reader reports it as "Unable to decompress").
class ECodecError : public EDtpError
{
public:
    using EDtpError::EDtpError;
};

// out[i] = in[i] - in[i-1] (mod 256), in[-1] = 0; the inverse is the running sum. In and Out
// may be the same buffer. -2 without input, -3 without output, else 0.
int32_t DeltaEncode(const uint8_t* input, int64_t count, uint8_t* output);
int32_t DeltaDecode(const uint8_t* input, int64_t count, uint8_t* output);

// The class block of Count bytes (layout below), appended to nothing: Out is replaced.
void ClassEncode(const uint8_t* input, int64_t count, std::vector<uint8_t>& out);
// Decodes a class block of BlockLen bytes; the block's n must not exceed MaxOut.
// Raises ECodecError on damage.
void ClassDecode(const uint8_t* block, int64_t blockLen, std::vector<uint8_t>& out,
                 int64_t maxOut);

// Run-length stream of Count bytes; Out is replaced.
void RleEncode(const uint8_t* input, int64_t count, std::vector<uint8_t>& out);
// Decodes Count bytes of run-length stream; more than MaxOut output bytes is damage.
void RleDecode(const uint8_t* input, int64_t count, std::vector<uint8_t>& out, int64_t maxOut);

// DeltaEncode (into a copy) then ClassEncode; ClassDecode then DeltaDecode.
void DeltaClassEncode(const uint8_t* input, int64_t count, std::vector<uint8_t>& out);
void ClassDeltaDecode(const uint8_t* block, int64_t blockLen, std::vector<uint8_t>& out,
                      int64_t maxOut);

// n + n div 4 + 19.
int64_t CodecBufferSize(int64_t n);
// The most bytes a class block of N input bytes can take (n + n div 4 + 272).
int64_t ClassBlockBound(int64_t n);
// The most bytes a run-length stream of N input bytes can take.
int64_t RleBound(int64_t n);

// The codec stream of N bytes (Input is not changed).
QByteArray PackBytes(const uint8_t* input, int64_t n);
inline QByteArray PackBytes(const QByteArray& input)
{
    return PackBytes(reinterpret_cast<const uint8_t*>(input.constData()), input.size());
}
// Unpacks a codec stream that must give exactly ExpectedSize bytes; raises ECodecError.
QByteArray UnpackBytes(const uint8_t* stream, int64_t size, int64_t expectedSize);
inline QByteArray UnpackBytes(const QByteArray& stream, int64_t expectedSize)
{
    return UnpackBytes(reinterpret_cast<const uint8_t*>(stream.constData()), stream.size(),
                       expectedSize);
}

// Planes: Size bytes as Size div ElementSize elements; plane k (byte k of each element) at
// k * (Size div ElementSize); the Size mod ElementSize bytes after the last whole element stay
// at their offsets. Data and Buf may be the same buffer. 0, or -4 (nothing done) for an
// element size outside 1-8 or a missing buffer.
int32_t SplitPlanes(const uint8_t* data, uint8_t* buf, int64_t size, int32_t elementSize);
int32_t MergePlanes(const uint8_t* data, uint8_t* buf, int64_t size, int32_t elementSize);

// Spreads Total over Count parts (sizes differ by at most 1); Count < 1 gives empty lists.
void DistributeInteger(int32_t total, int32_t count, std::vector<int32_t>& starts,
                       std::vector<int32_t>& sizes);

// Integer box average of SrcRect of Src into DstRect of Dst. The rectangles are clipped to
// their bitmaps; does nothing (returns false) when either is empty or DstRect is larger than
// SrcRect in either direction (so a span never holds 0 pixels).
bool BoxDownsample(TBitmap32& dst, const TRect& dstRect, const TBitmap32& src,
                   const TRect& srcRect);

// The stretch transfer with the destination bitmap's own resampler (platform/gfx
// StretchTransfer).
void StretchTransferBitmap(TBitmap32& dst, const TRect& dstRect, const TRect& dstClip,
                           const TBitmap32& src, const TRect& srcRect, TDrawMode combineOp,
                           const TPixelCombineEvent& combineCallBack = {});

} // namespace plakora
