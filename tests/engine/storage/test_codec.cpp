/*
 * Pins the byte codec, the plane reordering and the scaling helpers to known results. The codec
 * tests climb from single stages (delta filter, run-length code, class block) to PackBytes and
 * UnpackBytes, whose size bound nests a class block over a run-length code over a class block.
 * Hand-written byte sequences fix the stored format, while round trips from seeded generators
 * cover many lengths and contents. Damaged codec streams must end in ECodecError, but the delta
 * and plane functions report bad arguments through negative return codes. The tests share only
 * stateless helpers, so their order does not matter.
 */
#include "engine/storage/dtpCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace plakora;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Rle(const Bytes& in)
{
    Bytes out;
    RleEncode(in.data(), int64_t(in.size()), out);
    return out;
}

Bytes Repeat(uint8_t v, size_t n) { return Bytes(n, v); }

// The QByteArray constructor with pointer and length copies the bytes, so the result stays valid
// after a temporary vector passed in here is gone.
QByteArray Q(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// Reads a little-endian 32-bit field byte by byte, independent of host order and alignment. The
// caller must make sure that at + 3 lies inside b, because operator[] does not check.
uint32_t Le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

} // namespace

TEST(Codec, DeltaFilterAndStatus)
{
    const Bytes in = {5, 7, 7, 2, 255, 0};
    Bytes out(in.size());
    EXPECT_EQ(DeltaEncode(in.data(), 6, out.data()), 0);
    // Differences are taken modulo 256: 2 - 7 gives 251, 255 - 2 gives 253 and 0 - 255 gives 1.
    // The first byte is stored as it is.
    EXPECT_EQ(out, (Bytes{5, 2, 0, 251, 253, 1}));
    Bytes back(in.size());
    EXPECT_EQ(DeltaDecode(out.data(), 6, back.data()), 0);
    EXPECT_EQ(back, in);
    // Source and destination may be the same buffer. Encoding then has to keep the original
    // previous byte, since its slot already holds a difference, while decoding needs the restored
    // one.
    Bytes inplace = in;
    DeltaEncode(inplace.data(), 6, inplace.data());
    DeltaDecode(inplace.data(), 6, inplace.data());
    EXPECT_EQ(inplace, in);
    // The status tells which pointer is null: -2 for the source, -3 for the destination.
    EXPECT_EQ(DeltaEncode(nullptr, 3, out.data()), -2);
    EXPECT_EQ(DeltaEncode(in.data(), 3, nullptr), -3);
    EXPECT_EQ(DeltaDecode(nullptr, 3, out.data()), -2);
    EXPECT_EQ(DeltaDecode(in.data(), 3, nullptr), -3);
}

TEST(Codec, RleRunsAndLiterals)
{
    const uint8_t A = 0x41, B = 0x42;
    // A control byte c read as signed and negative means a run of 1 - c bytes, so 0xFF is a run of
    // 2; a positive one counts the literals that follow. When another value follows a run, the
    // run's last byte moves into the literal: A A A B becomes run 2 plus literal "A B".
    EXPECT_EQ(Rle({A, A, A, B}), (Bytes{0xFF, A, 2, A, B}));
    // A run that reaches the end of the input keeps its last byte: 0xFC is -4, hence 1 + 4 = 5
    // bytes.
    EXPECT_EQ(Rle(Repeat(A, 5)), (Bytes{0xFC, A}));
    Bytes r129 = Repeat(A, 129);
    r129.push_back(B);
    // 129 equal bytes: runs of 126 and 2 (the last equal byte then goes with B).
    // The run's bytes except its last are 128: 126 + 2.
    EXPECT_EQ(Rle(r129), (Bytes{uint8_t(1 - 126), A, 0xFF, A, 2, A, B}));
    Bytes r128 = Repeat(A, 128);
    r128.push_back(B);
    // Here 127 bytes remain once the last A has gone to the literal, and 127 is the longest single
    // run. In the case above 128 remain, and splitting them 126 + 2 avoids a leftover run of one.
    EXPECT_EQ(Rle(r128), (Bytes{uint8_t(1 - 127), A, 2, A, B}));
    EXPECT_EQ(Rle({1, 2}), (Bytes{2, 1, 2}));
    // Empty input still yields one control byte, a zero, and not an empty stream.
    EXPECT_EQ(Rle({}), (Bytes{0}));
    // Long literals split at 127.
    Bytes lit(300);
    // Neighbouring values differ by 7 or 8 modulo 256, so no run can form and the 300 bytes must
    // be split into literals of 127, 127 and 46.
    for (size_t i = 0; i < lit.size(); ++i) lit[i] = uint8_t(i * 7 + (i >> 8));
    const Bytes enc = Rle(lit);
    EXPECT_EQ(enc[0], 127);
    Bytes dec;
    RleDecode(enc.data(), int64_t(enc.size()), dec, 1000);
    EXPECT_EQ(dec, lit);
}

TEST(Codec, RleDamage)
{
    Bytes out;
    // 0x80 and 0x81 would mean runs of 129 and 128, above the limit of 127, so the decoder refuses
    // them even though a value byte follows.
    const Bytes bad80 = {0x80, 1};
    EXPECT_THROW(RleDecode(bad80.data(), 2, out, 100), ECodecError);
    const Bytes bad81 = {0x81, 1};
    EXPECT_THROW(RleDecode(bad81.data(), 2, out, 100), ECodecError);
    const Bytes shortLit = {5, 1, 2};
    EXPECT_THROW(RleDecode(shortLit.data(), 3, out, 100), ECodecError);
    const Bytes runNoValue = {0xFF};
    EXPECT_THROW(RleDecode(runNoValue.data(), 1, out, 100), ECodecError);
    // 0x82 is the longest legal run, 1 + 126 = 127 bytes, so two of them expand to 254. The limit
    // is inclusive: 254 passes and 200 throws.
    const Bytes bomb = {0x82, 9, 0x82, 9};
    EXPECT_THROW(RleDecode(bomb.data(), 4, out, 200), ECodecError); // 254 > 200
    EXPECT_NO_THROW(RleDecode(bomb.data(), 4, out, 254));
    // The size is exactly 254 although out was used by the failed calls before, so decoding
    // replaces the vector's contents and does not append.
    EXPECT_EQ(out.size(), 254u);
}

// Block layout checked here: length n in bytes 0-3, offset of the 1-bit section in 4-7, offset of
// the 4-bit section in 8-11, h in byte 12, then h + 1 rank bytes. The 2-bit classes start at 14 +
// h and take n / 4 + 1 bytes; whole-byte class-3 codes follow, then the 4-bit and the 1-bit
// section. Values are ranked by falling frequency, and frequent ones get the shorter codes.
TEST(Codec, ClassBlockLayout)
{
    // All equal: every byte class 0; the 4-bit and 1-bit sections one zero byte each.
    const Bytes eq = Repeat(9, 10);
    Bytes block;
    ClassEncode(eq.data(), 10, block);
    const int h = block[12];
    EXPECT_EQ(h, 19);
    EXPECT_EQ(Le32(block, 0), 10u);
    EXPECT_EQ(block[13], 9); // rank 0
    // With h = 19 and n = 10 the classes start at 33 and take 3 bytes, which puts the 4-bit
    // section at 36, the 1-bit section at 37 and the end at 38.
    const size_t twoBit = 14 + h, twoLen = 10 / 4 + 1;
    for (size_t i = 0; i < twoLen; ++i) EXPECT_EQ(block[twoBit + i], 0);
    const uint32_t off4 = Le32(block, 8), off1 = Le32(block, 4);
    EXPECT_EQ(off4, twoBit + twoLen);
    EXPECT_EQ(off1, off4 + 1);
    EXPECT_EQ(block.size(), size_t(off1) + 1);
    EXPECT_EQ(block[off4], 0);
    EXPECT_EQ(block[off1], 0);

    // Classes of every kind: value k occurs 100 - k times (rank k = value k).
    Bytes mixed;
    // The counts 100, 99, ... 61 are all different, so the ranking has no ties and does not depend
    // on how equal counts are ordered.
    for (int v = 0; v < 40; ++v)
        for (int k = 0; k < 100 - v; ++k) mixed.push_back(uint8_t(v));
    std::mt19937 rng(3);
    std::shuffle(mixed.begin(), mixed.end(), rng);
    ClassEncode(mixed.data(), int64_t(mixed.size()), block);
    EXPECT_EQ(block[12], 40); // values 0..39 occur: rank 40 is the first absent one
    for (int r = 0; r < 40; ++r) EXPECT_EQ(block[13 + r], r);
    Bytes dec;
    ClassDecode(block.data(), int64_t(block.size()), dec, int64_t(mixed.size()));
    EXPECT_EQ(dec, mixed);
    // Class of byte k in bits 2*(k mod 4) of byte k div 4.
    const size_t tb = 14 + block[12];
    for (size_t k = 0; k < 16; ++k) {
        const int r = mixed[k];
        // Class 0 is rank 0 and needs no further bits, class 1 picks rank 1 or 2 with one bit,
        // class 2 picks ranks 3 to 18 with four bits, and class 3 holds the ranks from 19 up as a
        // byte.
        const int cls = r == 0 ? 0 : r <= 2 ? 1 : r <= 18 ? 2 : 3;
        EXPECT_EQ((block[tb + k / 4] >> (2 * (k % 4))) & 3, cls);
    }
    // Fewer than 20 distinct values: h = 19, rank table 20 bytes.
    const Bytes few = {1, 2, 3, 1, 2, 1};
    ClassEncode(few.data(), 6, block);
    EXPECT_EQ(block[12], 19);
    EXPECT_EQ(block[13], 1);
    EXPECT_EQ(block[14], 2);
    EXPECT_EQ(block[15], 3);
    // With no class-3 bytes the 4-bit section follows the classes directly: 14 + 19 + 2 = 35.
    EXPECT_EQ(Le32(block, 8), 14u + 19u + 6u / 4 + 1); // no class-3 codes
}

TEST(Codec, ClassBlockDamage)
{
    Bytes block;
    const Bytes in = {1, 2, 3, 4, 5, 6, 7, 8, 30, 31, 200, 201, 202};
    ClassEncode(in.data(), int64_t(in.size()), block);
    Bytes out;
    // Ten bytes end before h at byte 12, so the fixed fields cannot even be read.
    EXPECT_THROW(ClassDecode(block.data(), 10, out, 100), ECodecError); // too short
    EXPECT_THROW(ClassDecode(block.data(), int64_t(block.size()), out, 5), ECodecError); // n > max
    Bytes b = block;
    b[8] = 0xFF; // 4-bit offset out of the block
    EXPECT_THROW(ClassDecode(b.data(), int64_t(b.size()), out, 100), ECodecError);
    b = block;
    b[4] = 0xF0; // 1-bit offset out of the block
    EXPECT_THROW(ClassDecode(b.data(), int64_t(b.size()), out, 100), ECodecError);
    b = block;
    b[12] = 5; // rank table below 19
    EXPECT_THROW(ClassDecode(b.data(), int64_t(b.size()), out, 100), ECodecError);
    // n claims more bytes than the sections hold.
    b = block;
    // The maximum passed is 1000, so the claimed 200 gets past the length limit and has to be
    // caught by the section sizes.
    b[0] = 200;
    EXPECT_THROW(ClassDecode(b.data(), int64_t(b.size()), out, 1000), ECodecError);
    // A class-3 code above 236.
    Bytes many;
    for (int v = 0; v < 25; ++v)
        for (int k = 0; k < 30 - v; ++k) many.push_back(uint8_t(v));
    ClassEncode(many.data(), int64_t(many.size()), block);
    // The 450 input bytes have 25 distinct values, so h is 25 and the class-3 codes start at 14 +
    // 25 + 113 = 152. Ranks 19 to 24 occur, so a real code stands there.
    const size_t c3 = 14 + block[12] + many.size() / 4 + 1;
    b = block;
    // Class-3 codes store the rank minus 19, so 236 is rank 255, the last possible byte value; 240
    // would index rank 259.
    b[c3] = 240;
    EXPECT_THROW(ClassDecode(b.data(), int64_t(b.size()), out, 1000), ECodecError);
    b[c3] = 200; // rank 219 > h
    EXPECT_THROW(ClassDecode(b.data(), int64_t(b.size()), out, 1000), ECodecError);
}

TEST(Codec, PackUnpackRoundTrips)
{
    std::mt19937 rng(11);
    std::vector<Bytes> inputs;
    // Lengths 0, 7, ... 294 include the empty input and all remainders modulo 4 and 8. Each length
    // is tried with random bytes, one constant value and triples of equal bytes.
    for (size_t n = 0; n <= 300; n += 7) {
        Bytes r(n);
        for (auto& v : r) v = uint8_t(rng());
        inputs.push_back(r);
        inputs.push_back(Repeat(uint8_t(n), n));
        Bytes g(n);
        for (size_t i = 0; i < n; ++i) g[i] = uint8_t(i / 3);
        inputs.push_back(g);
    }
    Bytes big(1 << 20);
    // Stretches of 500 equal bytes alternate with 500 bytes drawn from 0 to 3, so long runs and
    // literals mix within one large input.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t((i % 1000) < 500 ? 7 : rng() % 4);
    inputs.push_back(big);
    Bytes noise(70000);
    for (auto& v : noise) v = uint8_t(rng()); // every stage grows: beyond CodecBufferSize
    inputs.push_back(noise);
    for (const Bytes& in : inputs) {
        const Bytes copy = in;
        const QByteArray packed = PackBytes(in.data(), int64_t(in.size()));
        EXPECT_EQ(in, copy) << "input must stay untouched";
        const QByteArray back = UnpackBytes(packed, int64_t(in.size()));
        EXPECT_EQ(back, Q(in)) << in.size();
        // The bound follows the stages from the inside out, each taking the worst-case output of
        // the one before as its input.
        EXPECT_LE(packed.size(),
                  ClassBlockBound(RleBound(ClassBlockBound(int64_t(in.size())))));
    }
    // A flat plane compresses to almost nothing.
    EXPECT_LT(PackBytes(Q(Repeat(200, 100000))).size(), 2000);
}

TEST(Codec, UnpackRejectsDamage)
{
    Bytes in(5000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * i >> 5);
    const QByteArray packed = PackBytes(in.data(), int64_t(in.size()));
    EXPECT_THROW(UnpackBytes(packed, 4999), ECodecError); // wrong expected length
    EXPECT_THROW(UnpackBytes(packed, -1), ECodecError);
    EXPECT_THROW(UnpackBytes(packed.left(packed.size() / 2), 5000), ECodecError);
    EXPECT_THROW(UnpackBytes(QByteArray(), 5000), ECodecError);
    // Bit flips: an error or (rarely) other bytes of the right length, never a crash.
    std::mt19937 rng(5);
    for (int k = 0; k < 2000; ++k) {
        QByteArray bad = packed;
        const int flips = 1 + int(rng() % 4);
        // Positions and bits may repeat, so flips can cancel and leave the stream intact. Only
        // ECodecError is caught; another exception type would fail the test.
        for (int f = 0; f < flips; ++f) bad[qsizetype(rng() % bad.size())] ^= char(1 << (rng() % 8));
        try {
            const QByteArray out = UnpackBytes(bad, 5000);
            EXPECT_EQ(out.size(), 5000);
        } catch (const ECodecError&) {
        }
    }
    // A tiny stream claiming a huge length is refused by the bound, not allocated.
    QByteArray lie = packed;
    // The first four bytes are the outer block's little-endian length, here 0x7FFFFFFF, the
    // largest positive signed 32-bit value.
    lie[0] = char(0xFF);
    lie[1] = char(0xFF);
    lie[2] = char(0xFF);
    lie[3] = char(0x7F);
    EXPECT_THROW(UnpackBytes(lie, 5000), ECodecError);
}

TEST(Codec, SplitAndMergePlanes)
{
    Bytes in(10);
    for (int i = 0; i < 10; ++i) in[size_t(i)] = uint8_t(i);
    Bytes planes(10);
    EXPECT_EQ(SplitPlanes(in.data(), planes.data(), 10, 3), 0);
    // With 3-byte elements, 10 bytes hold 3 whole elements. Plane 0 takes bytes 0, 3, 6, plane 1
    // takes 1, 4, 7 and plane 2 takes 2, 5, 8; the leftover byte 9 stays at the end.
    EXPECT_EQ(planes, (Bytes{0, 3, 6, 1, 4, 7, 2, 5, 8, 9}));
    Bytes back(10);
    EXPECT_EQ(MergePlanes(planes.data(), back.data(), 10, 3), 0);
    EXPECT_EQ(back, in);
    Bytes inplace = in;
    SplitPlanes(inplace.data(), inplace.data(), 10, 3);
    EXPECT_EQ(inplace, planes);
    MergePlanes(inplace.data(), inplace.data(), 10, 3);
    EXPECT_EQ(inplace, in);
    for (int e = 1; e <= 8; ++e) {
        Bytes x = in, y(10);
        SplitPlanes(x.data(), y.data(), 10, e);
        MergePlanes(y.data(), x.data(), 10, e);
        EXPECT_EQ(x, in) << e;
    }
    // Element sizes run from 1 to 8; a size outside that range and a null destination share the
    // status -4.
    EXPECT_EQ(SplitPlanes(in.data(), planes.data(), 10, 0), -4);
    EXPECT_EQ(SplitPlanes(in.data(), planes.data(), 10, 9), -4);
    EXPECT_EQ(SplitPlanes(in.data(), nullptr, 10, 3), -4);
    EXPECT_EQ(MergePlanes(in.data(), planes.data(), 10, 9), -4);
}

TEST(Codec, DistributeInteger)
{
    std::vector<int32_t> starts, sizes;
    DistributeInteger(10, 4, starts, sizes);
    // Start i equals i * 10 / 4 rounded down, giving 0, 2, 5, 7. Each size is the gap to the next
    // start, so rounding never loses a unit and the sizes add up to the total.
    EXPECT_EQ(sizes, (std::vector<int32_t>{2, 3, 2, 3}));
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 2, 5, 7}));
    DistributeInteger(7, 7, starts, sizes);
    EXPECT_EQ(sizes, std::vector<int32_t>(7, 1));
    // The vectors still hold seven entries from the call before, so this also shows that they are
    // emptied.
    DistributeInteger(10, 0, starts, sizes); // guarded: no division by zero
    EXPECT_TRUE(sizes.empty());
    DistributeInteger(1000, 3, starts, sizes);
    EXPECT_EQ(sizes[0] + sizes[1] + sizes[2], 1000);
}

TEST(Codec, BoxDownsample)
{
    TBitmap32 src(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src.SetPixel(x, y, (TColor32(x * 10 + y) << 24) | (TColor32(x * 20) << 16) |
                                   (TColor32(y * 30) << 8) | TColor32(x + y));
    TBitmap32 dst(2, 2);
    ASSERT_TRUE(BoxDownsample(dst, dst.BoundsRect(), src, src.BoundsRect()));
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
            for (int s = 0; s < 32; s += 8) {
                uint32_t sum = 0;
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 2; ++x) sum += (src.Pixel(2 * bx + x, 2 * by + y) >> s) & 255;
                // Channels are averaged separately and rounded down, alpha like the others. For
                // the top left block the alphas 0, 10, 1, 11 sum to 22 and give 5.
                EXPECT_EQ((dst.Pixel(bx, by) >> s) & 255, sum / 4);
            }
    // Larger destination or empty rectangles: nothing happens, no division by zero.
    TBitmap32 big(8, 1);
    EXPECT_FALSE(BoxDownsample(big, big.BoundsRect(), src, src.BoundsRect()));
    EXPECT_FALSE(BoxDownsample(dst, TRect{}, src, src.BoundsRect()));
    EXPECT_FALSE(BoxDownsample(dst, dst.BoundsRect(), src, TRect{1, 1, 1, 1}));
}

TEST(Codec, StretchTransferUsesTheDestinationResampler)
{
    TBitmap32 src(2, 1);
    src.SetPixel(0, 0, 0xFF000000u);
    src.SetPixel(1, 0, 0xFFFFFFFFu);
    TBitmap32 dst(4, 1);
    // The filter is set on the destination. Nearest sampling doubles each source pixel, while an
    // interpolating filter could produce greys between black and white.
    dst.SetStretchFilter(sfNearest);
    StretchTransferBitmap(dst, dst.BoundsRect(), dst.BoundsRect(), src, src.BoundsRect(), dmOpaque);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(dst.Pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(dst.Pixel(2, 0), 0xFFFFFFFFu);
}
