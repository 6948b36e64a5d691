/*
 * Compresses byte blocks without loss, and holds plane and scaling helpers for bitmaps. PackBytes
 * takes differences between neighbouring bytes, codes them by frequency class, run-length codes
 * that block and class-codes the result once more; UnpackBytes undoes the steps in reverse, with
 * an output limit for each. Decoding checks a block's header first, then that its sections hold
 * enough codes, and only then writes bytes; damage is raised as ECodecError. SplitPlanes and
 * MergePlanes are each other's inverse for the same size and element size. BoxDownsample averages
 * pixels over the spans that DistributeInteger lays out.
 */
#include "engine/storage/dtpCodec.h"

#include "platform/gfx/Resamplers.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace plakora {

namespace {

// Stores the low byte first whatever the machine's own byte order: 0x01020304 becomes 04 03 02 01.
// Get32 must mirror it.
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Keeps each length within a positive int32_t, so it fits the 32-bit header fields of a class
// block.
constexpr int64_t kMaxCodecLength = std::numeric_limits<int32_t>::max();

void CheckCount(int64_t count)
{
    if (count < 0 || count > kMaxCodecLength)
        throw ECodecError(NamedText(QStringLiteral("strCodecDamaged"),
                                    QStringLiteral("Codec: invalid byte count"), {}));
}

[[noreturn]] void Damaged(const char* what)
{
    throw ECodecError(NamedText(QStringLiteral("strCodecDamaged"),
                                QStringLiteral("Codec: damaged data (%s)"),
                                {QString::fromLatin1(what)}));
}

} // namespace

// Replaces each byte by its difference from the one before, modulo 256: 10 12 11 becomes 10 2 255.
// The input byte is read before the output byte is written, so both may be the same buffer. A null
// pointer is answered by -2 for the input and -3 for the output.
int32_t DeltaEncode(const uint8_t* input, int64_t count, uint8_t* output)
{
    if (!input) return -2;
    if (!output) return -3;
    uint8_t prev = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t v = input[i];
        output[i] = uint8_t(v - prev);
        prev = v;
    }
    return 0;
}

int32_t DeltaDecode(const uint8_t* input, int64_t count, uint8_t* output)
{
    if (!input) return -2;
    if (!output) return -3;
    // The sum wraps just as the differences did: 10 2 255 gives 10, 12 and then 267, which is 11
    // again.
    uint8_t sum = 0;
    for (int64_t i = 0; i < count; ++i) {
        sum = uint8_t(sum + input[i]);
        output[i] = sum;
    }
    return 0;
}

int64_t CodecBufferSize(int64_t n)
{
    return n + n / 4 + 19;
}
// The largest class block for n bytes: 269 bytes of header and rank table at h = 255, n / 4 + 1
// class bytes, at most n bytes of codes and a spare byte in each of the two bit sections.
int64_t ClassBlockBound(int64_t n)
{
    return n + n / 4 + 272;
}
// The n / 3 covers runs of three, whose last byte goes out as a literal: AAA followed by BBB costs
// a two-byte run and a two-byte literal block, four bytes for three. The n / 127 covers the count
// bytes of long literal blocks.
int64_t RleBound(int64_t n)
{
    return n + n / 3 + 2 + n / 127 + 2;
}

// ---- class coder -------------------------------------------------------------------------------

void ClassEncode(const uint8_t* input, int64_t count, std::vector<uint8_t>& out)
{
    // The input must not lie inside out, which is refilled below while the input is still needed.
    CheckCount(count);
    const int64_t n = count;
    uint32_t counts[256] = {};
    for (int64_t i = 0; i < n; ++i)
        ++counts[input[i]];
    // The exchange sort of the class block: rank r holds value rankValue[r].
    uint8_t rankValue[256];
    uint32_t rankCount[256];
    for (int i = 0; i < 256; ++i) {
        rankValue[i] = uint8_t(i);
        rankCount[i] = counts[i];
    }
    // Puts the most frequent value at rank 0. The order among equal counts follows from these
    // exchanges; the decoder does not depend on it, because the table itself is stored.
    for (int i = 0; i <= 254; ++i)
        for (int j = 255; j >= i + 1; --j)
            if (rankCount[i] < rankCount[j]) {
                std::swap(rankCount[i], rankCount[j]);
                std::swap(rankValue[i], rankValue[j]);
            }
    // h is the last rank stored in the table. It starts at 19 so that ranks 0 to 18, which the
    // short codes can name, have an entry; 25 distinct values use ranks 0 to 24 and give h = 25.
    int h = 255;
    for (int r = 19; r <= 255; ++r)
        if (rankCount[r] == 0) {
            h = r;
            break;
        }
    uint8_t rankOf[256];
    for (int r = 0; r < 256; ++r)
        rankOf[rankValue[r]] = uint8_t(r);

    // Each byte costs a 2-bit class; ranks 1 and 2 add 1 bit, ranks 3 to 18 add 4 bits, and higher
    // ranks add a whole byte. Counting them first fixes where each section starts.
    int64_t c1 = 0, c2 = 0, c3 = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int r = rankOf[input[i]];
        if (r == 0) continue;
        if (r <= 2)
            ++c1;
        else if (r <= 18)
            ++c2;
        else
            ++c3;
    }
    // The sections follow the table in the order classes, class-3 codes, 4-bit codes, 1-bit codes;
    // the + 1 leaves room for a partly filled last byte. Ten equal bytes give h = 19, classes at
    // 33, an empty class-3 section at 36, off4 = 36, off1 = 37 and a total of 38.
    const int64_t twoBitStart = 14 + h;
    const int64_t twoBitLen = n / 4 + 1;
    const int64_t c3Start = twoBitStart + twoBitLen;
    const int64_t off4 = c3Start + c3;
    const int64_t off1 = off4 + c2 / 2 + 1;
    const int64_t total = off1 + c1 / 8 + 1;
    // The zero fill is needed because the packed codes below are joined in with OR.
    out.assign(size_t(total), 0);
    uint8_t* b = out.data();
    Put32(b, uint32_t(n));
    Put32(b + 4, uint32_t(off1));
    Put32(b + 8, uint32_t(off4));
    b[12] = uint8_t(h);
    for (int r = 0; r <= h; ++r)
        b[13 + r] = rankValue[r];
    int64_t k3 = c3Start, k2 = 0, k1 = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int r = rankOf[input[i]];
        int cls;
        if (r == 0)
            cls = 0;
        else if (r <= 2)
            cls = 1;
        else if (r <= 18)
            cls = 2;
        else
            cls = 3;
        // Four classes share a byte, lowest bits first: class 2 at i = 5 sets bits 2 and 3 of the
        // second class byte.
        b[twoBitStart + i / 4] |= uint8_t(cls << (2 * (i % 4)));
        switch (cls) {
        case 1:
            if (r - 1) b[off1 + k1 / 8] |= uint8_t(1u << (k1 % 8));
            ++k1;
            break;
        case 2:
            b[off4 + k2 / 2] |= uint8_t((r - 3) << (4 * (k2 % 2)));
            ++k2;
            break;
        case 3:
            b[k3++] = uint8_t(r - 19);
            break;
        default:
            break;
        }
    }
}

namespace {

// How many codes of classes 1, 2 and 3 one byte of the 2-bit class stream holds.
struct TClassCounts
{
    uint8_t C1[256], C2[256], C3[256];
    TClassCounts()
    {
        for (int b = 0; b < 256; ++b) {
            C1[b] = C2[b] = C3[b] = 0;
            for (int k = 0; k < 4; ++k) {
                // The byte 0x1B holds the classes 3, 2, 1 and 0 from the low bits up, so each of
                // the three tables gets 1 for it.
                const int cls = (b >> (2 * k)) & 3;
                C1[b] += cls == 1;
                C2[b] += cls == 2;
                C3[b] += cls == 3;
            }
        }
    }
};

// Decodes a class block of N bytes into Out (N bytes), running the delta sum too when Delta
// is set. The sections are checked against the codes the class stream asks of them before
// any byte is decoded, so the loop itself checks only the class-3 codes' values.
template <bool Delta>
void ClassDecodeTo(const uint8_t* block, int64_t blockLen, uint8_t* out, int64_t n)
{
    static const TClassCounts counts;
    // The header fields are used as they stand, so ClassBlockLength must have accepted the block
    // first and n must be its answer.
    const int h = block[12];
    const int64_t off1 = Get32(block + 4);
    const int64_t off4 = Get32(block + 8);
    const uint8_t* cls = block + 14 + h;
    const int64_t c3Start = 14 + int64_t(h) + n / 4 + 1;
    int64_t c1 = 0, c2 = 0, c3 = 0;
    for (int64_t q = 0; q < n / 4; ++q) {
        const uint8_t b = cls[q];
        c1 += counts.C1[b];
        c2 += counts.C2[b];
        c3 += counts.C3[b];
    }
    for (int64_t i = n / 4 * 4; i < n; ++i) {
        const int c = (cls[i / 4] >> (2 * (i % 4))) & 3;
        c1 += c == 1;
        c2 += c == 2;
        c3 += c == 3;
    }
    // The 1-bit section runs from off1 to the end with eight codes a byte, the 4-bit section from
    // off4 to off1 with two, and the class-3 codes from c3Start to off4 with one. Passing these
    // three tests is what lets the loop read without further position checks.
    if (c1 > 8 * (blockLen - off1)) Damaged("1-bit section");
    if (c2 > 2 * (off1 - off4)) Damaged("4-bit section");
    if (c3 > off4 - c3Start) Damaged("class-3 codes");

    const uint8_t* ranks = block + 13;
    const uint8_t* bits1 = block + off1;
    const uint8_t* bits4 = block + off4;
    const uint8_t* codes3 = block + c3Start;
    // Keeps 19 + code within the stored table, whose last rank is h: with h = 25 the largest code
    // allowed is 6.
    const int maxCode3 = std::min(236, h - 19);
    const uint8_t rank0 = ranks[0];
    int64_t k3 = 0, k2 = 0, k1 = 0;
    // The sum and the three code positions carry over from byte to byte, so the bytes must be
    // decoded strictly in order, each once.
    uint8_t sum = 0;
    auto put = [&](int64_t i, uint8_t v) {
        if constexpr (Delta) {
            sum = uint8_t(sum + v);
            out[i] = sum;
        } else {
            out[i] = v;
        }
    };
    auto one = [&](int64_t i, int c) {
        int r;
        switch (c) {
        case 0:
            r = 0;
            break;
        case 1:
            r = 1 + ((bits1[k1 >> 3] >> (k1 & 7)) & 1);
            ++k1;
            break;
        case 2:
            r = 3 + ((bits4[k2 >> 1] >> (4 * (k2 & 1))) & 15);
            ++k2;
            break;
        default: {
            const int code = codes3[k3++];
            if (code > maxCode3)
                Damaged(code > 236 ? "class-3 code" : "rank beyond the rank table");
            r = 19 + code;
            break;
        }
        }
        put(i, ranks[r]);
    };
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint8_t b = cls[i >> 2];
        if (b == 0) {
            // Four of the most frequent value: the common case of flat areas.
            if constexpr (Delta) {
                for (int k = 0; k < 4; ++k)
                    put(i + k, rank0);
            } else {
                std::memset(out + i, rank0, 4);
            }
            continue;
        }
        one(i, b & 3);
        one(i + 1, (b >> 2) & 3);
        one(i + 2, (b >> 4) & 3);
        one(i + 3, b >> 6);
    }
    // The last one to three bytes; the class section's extra byte makes this read valid.
    for (; i < n; ++i)
        one(i, (cls[i >> 2] >> (2 * (i & 3))) & 3);
}

// The header of a class block: its byte count, checked against MaxOut and its sections.
int64_t ClassBlockLength(const uint8_t* block, int64_t blockLen, int64_t maxOut)
{
    // The rank table count at offset 12 may be read only once the block is known to hold 14 bytes.
    if (!block || blockLen < 14) Damaged("class block too short");
    const int64_t n = Get32(block);
    const int64_t off1 = Get32(block + 4);
    const int64_t off4 = Get32(block + 8);
    const int h = block[12];
    // Callers size their output from n, so the limit has to be tested before they allocate.
    if (n > maxOut || n > kMaxCodecLength) Damaged("class block length");
    if (h < 19) Damaged("rank table");
    const int64_t twoBitStart = 14 + int64_t(h);
    const int64_t twoBitLen = n / 4 + 1;
    const int64_t c3Start = twoBitStart + twoBitLen;
    // Puts the sections in order inside the block: c3Start <= off4 <= off1 <= blockLen. The
    // section lengths that ClassDecodeTo works out by subtraction are therefore not negative.
    if (c3Start > blockLen || off4 < c3Start || off4 > off1 || off1 > blockLen)
        Damaged("class block offsets");
    return n;
}

} // namespace

void ClassDecode(const uint8_t* block, int64_t blockLen, std::vector<uint8_t>& out, int64_t maxOut)
{
    const int64_t n = ClassBlockLength(block, blockLen, maxOut);
    out.resize(size_t(n));
    ClassDecodeTo<false>(block, blockLen, out.data(), n);
}

// ---- run-length coder
// ----------------------------------------------------------------------------

namespace {

// A literal block is a count byte from 1 to 127 and then that many bytes; longer stretches are
// split.
void PutLiterals(std::vector<uint8_t>& out, const uint8_t* p, int64_t len)
{
    while (len > 0) {
        const int64_t take = std::min<int64_t>(127, len);
        out.push_back(uint8_t(take));
        out.insert(out.end(), p, p + take);
        p += take;
        len -= take;
    }
}

void PutRun(std::vector<uint8_t>& out, uint8_t value, int64_t len)
{
    while (len > 0) {
        // A run is stored as 1 - length in a signed byte, so 2 becomes 0xFF and 127 becomes 0x82.
        // A run of 1 would give 0, which the decoder takes for an empty literal block; 128 is
        // therefore split into 126 and 2, not 127 and 1. Callers must pass at least 2.
        const int64_t take = len == 128 ? 126 : std::min<int64_t>(127, len);
        out.push_back(uint8_t(int8_t(1 - take)));
        out.push_back(value);
        len -= take;
    }
}

} // namespace

void RleEncode(const uint8_t* input, int64_t count, std::vector<uint8_t>& out)
{
    CheckCount(count);
    out.clear();
    out.reserve(size_t(RleBound(count)));
    const int64_t n = count;
    // Too short for a run of three, so one literal block holds it all; no input gives the single
    // byte 0.
    if (n <= 2) {
        out.push_back(uint8_t(n));
        out.insert(out.end(), input, input + n);
        return;
    }
    int64_t pending = 0;   // first byte not yet written
    int64_t runStart = -1; // inside a run: its first byte
    for (int64_t i = 2; i < n; ++i) {
        if (runStart < 0) {
            // A run starts only at three equal bytes. For 5 5 5 5 7 it starts at index 0; the 7
            // ends it, three 5s go out as FE 05, and the last 5 stays pending and leaves with the
            // 7 as 02 05 07.
            if (input[i] == input[i - 1] && input[i] == input[i - 2]) {
                PutLiterals(out, input + pending, i - 2 - pending);
                runStart = i - 2;
            }
        } else if (input[i] != input[runStart]) {
            // The run is runStart .. i-1; its last byte stays pending.
            PutRun(out, input[runStart], i - 1 - runStart);
            pending = i - 1;
            runStart = -1;
        }
    }
    // A run that reaches the end is written whole, with no byte held back.
    if (runStart >= 0)
        PutRun(out, input[runStart], n - runStart);
    else
        PutLiterals(out, input + pending, n - pending);
}

void RleDecode(const uint8_t* input, int64_t count, std::vector<uint8_t>& out, int64_t maxOut)
{
    if (count < 0 || (!input && count > 0)) Damaged("run-length stream");
    out.clear();
    // Room for a typical expansion up front instead of growing by copies.
    out.reserve(size_t(std::min<int64_t>(maxOut, 4 * count + 64)));
    int64_t p = 0;
    while (p < count) {
        const uint8_t c = input[p++];
        if (c <= 0x7F) {
            if (c > count - p) Damaged("literal block beyond the end");
            if (int64_t(out.size()) + c > maxOut) Damaged("run-length output too long");
            out.insert(out.end(), input + p, input + p + c);
            p += c;
        } else if (c == 0x80 || c == 0x81) {
            Damaged("run-length count byte");
        } else {
            if (p >= count) Damaged("run block beyond the end");
            const int64_t rep = 1 - int64_t(int8_t(c));
            // The limit is tested before the bytes are added, so the output cannot pass maxOut
            // even for a moment.
            if (int64_t(out.size()) + rep > maxOut) Damaged("run-length output too long");
            out.insert(out.end(), size_t(rep), input[p++]);
        }
    }
}

void DeltaClassEncode(const uint8_t* input, int64_t count, std::vector<uint8_t>& out)
{
    CheckCount(count);
    std::vector<uint8_t> delta(static_cast<size_t>(count));
    // An empty vector may have a null data pointer, which DeltaEncode would answer with an error
    // code.
    if (count > 0) DeltaEncode(input, count, delta.data());
    ClassEncode(delta.data(), count, out);
}

void ClassDeltaDecode(const uint8_t* block, int64_t blockLen, std::vector<uint8_t>& out,
                      int64_t maxOut)
{
    const int64_t n = ClassBlockLength(block, blockLen, maxOut);
    out.resize(size_t(n));
    ClassDecodeTo<true>(block, blockLen, out.data(), n);
}

QByteArray PackBytes(const uint8_t* input, int64_t n)
{
    CheckCount(n);
    if (n > 0 && !input) throw ECodecError("Codec: no input");
    std::vector<uint8_t> a, b;
    // Gives the coder a valid address when there is no input; no byte of it is read. Even then the
    // result is a full block with header and rank table, not an empty array.
    static const uint8_t empty = 0;
    DeltaClassEncode(n > 0 ? input : &empty, n, a);
    RleEncode(a.data(), int64_t(a.size()), b);
    // Reuses a for the result, which works because b already holds everything the last pass reads.
    ClassEncode(b.data(), int64_t(b.size()), a);
    return QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(a.size()));
}

QByteArray UnpackBytes(const uint8_t* stream, int64_t size, int64_t expectedSize)
{
    if (expectedSize < 0 || expectedSize > kMaxCodecLength) Damaged("expected length");
    // Limits the inner stages by the largest size that packing expectedSize bytes can reach. For
    // 100 bytes the inner class block may have 397 bytes and its run-length form 536; a stream
    // that asks for more is refused.
    const int64_t classBound = ClassBlockBound(expectedSize);
    const int64_t rleBound = RleBound(classBound);
    std::vector<uint8_t> rle, block;
    ClassDecode(stream, size, rle, rleBound);
    RleDecode(rle.data(), int64_t(rle.size()), block, classBound);
    // Swapping with an empty vector gives the memory back before the result is allocated; clear()
    // would keep it.
    std::vector<uint8_t>().swap(rle);
    // The last stage writes straight into the result.
    const int64_t n = ClassBlockLength(block.data(), int64_t(block.size()), expectedSize);
    // A longer result was refused by the limit above, so this catches a shorter one.
    if (n != expectedSize) Damaged("decoded length differs");
    QByteArray plain(qsizetype(n), Qt::Uninitialized);
    // Undoes the class coding and the differences in one pass, without a buffer between them.
    ClassDecodeTo<true>(block.data(), int64_t(block.size()),
                        reinterpret_cast<uint8_t*>(plain.data()), n);
    return plain;
}

// ---- planes ------------------------------------------------------------------------------------

int32_t SplitPlanes(const uint8_t* data, uint8_t* buf, int64_t size, int32_t elementSize)
{
    if (elementSize < 1 || elementSize > 8 || !buf || (!data && size > 0) || size < 0) return -4;
    // Works from a copy, so data and buf may be the same memory.
    std::vector<uint8_t> tmp(data, data + size);
    const int64_t count = size / elementSize;
    for (int64_t e = 0; e < count; ++e)
        for (int32_t k = 0; k < elementSize; ++k)
            buf[k * count + e] = tmp[size_t(e * elementSize + k)];
    for (int64_t i = count * elementSize; i < size; ++i)
        buf[i] = tmp[size_t(i)];
    return 0;
}

int32_t MergePlanes(const uint8_t* data, uint8_t* buf, int64_t size, int32_t elementSize)
{
    if (elementSize < 1 || elementSize > 8 || !buf || (!data && size > 0) || size < 0) return -4;
    std::vector<uint8_t> tmp(data, data + size);
    const int64_t count = size / elementSize;
    // Takes byte k of element e back from position e of plane k; bytes beyond the last whole
    // element keep their place.
    for (int64_t e = 0; e < count; ++e)
        for (int32_t k = 0; k < elementSize; ++k)
            buf[e * elementSize + k] = tmp[size_t(k * count + e)];
    for (int64_t i = count * elementSize; i < size; ++i)
        buf[i] = tmp[size_t(i)];
    return 0;
}

// ---- bitmap helpers
// ------------------------------------------------------------------------------

void DistributeInteger(int32_t total, int32_t count, std::vector<int32_t>& starts,
                       std::vector<int32_t>& sizes)
{
    starts.clear();
    sizes.clear();
    // A count below 1 leaves both lists empty.
    if (count < 1) return;
    starts.resize(size_t(count));
    sizes.resize(size_t(count));
    const int64_t base = int64_t(total) / count;
    const int64_t step = int64_t(total) - int64_t(count) * base;
    int64_t error = 0, start = 0;
    for (int32_t k = 0; k < count; ++k) {
        starts[size_t(k)] = int32_t(start);
        int64_t size = base;
        // Spreads the remainder evenly instead of giving it to the first spans: 10 over 4 has base
        // 2 and step 2, which gives the sizes 2 3 2 3 and the starts 0 2 5 7. The sizes add up to
        // total.
        error += step;
        if (error >= count) {
            size = base + 1;
            error -= count;
        }
        sizes[size_t(k)] = int32_t(size);
        start += size;
    }
}

bool BoxDownsample(TBitmap32& dst, const TRect& dstRect, const TBitmap32& src, const TRect& srcRect)
{
    const TRect d = IntersectRects(dstRect, dst.BoundsRect());
    const TRect s = IntersectRects(srcRect, src.BoundsRect());
    // A rectangle reaching outside its bitmap is clipped; the spans follow the clipped ones.
    if (d.IsEmpty() || s.IsEmpty()) return false;
    const int32_t dw = d.Width(), dh = d.Height(), sw = s.Width(), sh = s.Height();
    // Only shrinking or equal sizes are handled; otherwise false is returned with dst unchanged.
    // This also makes each span at least one pixel, so the area divided by below is not zero.
    if (dw > sw || dh > sh) return false;
    std::vector<int32_t> colStart, colSize, rowStart, rowSize;
    DistributeInteger(sw, dw, colStart, colSize);
    DistributeInteger(sh, dh, rowStart, rowSize);
    std::vector<uint64_t> sums(size_t(dw) * 4); // 64-bit: a span may be large
    for (int32_t r = 0; r < dh; ++r) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int32_t sy = 0; sy < rowSize[size_t(r)]; ++sy) {
            const TColor32* p = src.ScanLine(s.Top + rowStart[size_t(r)] + sy) + s.Left;
            for (int32_t c = 0; c < dw; ++c) {
                uint64_t* acc = &sums[size_t(c) * 4];
                for (int32_t sx = 0; sx < colSize[size_t(c)]; ++sx) {
                    // The column spans join without gaps, so p simply walks along the source row
                    // from span to span.
                    const TColor32 v = *p++;
                    acc[0] += v & 255;
                    acc[1] += (v >> 8) & 255;
                    acc[2] += (v >> 16) & 255;
                    acc[3] += v >> 24;
                }
            }
        }
        TColor32* out = dst.ScanLine(d.Top + r) + d.Left;
        for (int32_t c = 0; c < dw; ++c) {
            const uint32_t area = uint32_t(rowSize[size_t(r)]) * uint32_t(colSize[size_t(c)]);
            const uint64_t* acc = &sums[size_t(c) * 4];
            // Each 8-bit channel is averaged by itself and rounded down: the values 10, 11, 12 and
            // 12 sum to 45 and give 11. An average stays within 255, so the shifted channels do
            // not overlap.
            out[c] = (acc[0] / area) | ((acc[1] / area) << 8) | ((acc[2] / area) << 16) |
                     ((acc[3] / area) << 24);
        }
    }
    return true;
}

void StretchTransferBitmap(TBitmap32& dst, const TRect& dstRect, const TRect& dstClip,
                           const TBitmap32& src, const TRect& srcRect, TDrawMode combineOp,
                           const TPixelCombineEvent& combineCallBack)
{
    // The resampler is taken from the destination bitmap, not from the source.
    StretchTransfer(dst, dstRect, dstClip, src, srcRect, dst.Resampler(), combineOp,
                    combineCallBack);
}

} // namespace plakora
