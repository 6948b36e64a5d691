/*
 * Checks HCK image files from single bytes up to loading through the format registry. A file is a
 * 24-byte header followed by bit planes, stored raw or, with compression 1, as raw size, packed
 * size and PackBytes output. The tests build such files by hand with Header and Le32, load them
 * with LoadHckFromBytes and compare pixels, or compare the exact error text through LoadError.
 * Further tests cover paging, stream position and growth, and reduction to a maximum size. The
 * registry test clears and refills the global format list itself, so it does not rely on an
 * earlier test.
 */
#include "engine/storage/dtpCodec.h"
#include "engine/storage/dtpHckFormat.h"
#include "engine/storage/dtpRasterFormats.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <random>

using namespace plakora;

namespace {

// Appends v as four little-endian bytes. The cast to unsigned gives negative values their two's
// complement pattern, which the tests with negative sizes and lengths rely on.
void Le32(QByteArray& b, int32_t v)
{
    for (int i = 0; i < 4; ++i) b.append(char((uint32_t(v) >> (8 * i)) & 255));
}

// The 24 header bytes, field by field.
QByteArray Header(int32_t w, int32_t h, int32_t pages, uint8_t a, uint8_t r, uint8_t g, uint8_t b,
                  uint8_t i, uint8_t compression)
{
    // The explicit length keeps the terminating zero, which is the fourth byte of the magic. Four
    // magic bytes, three 32-bit fields and eight single bytes make up the 24.
    QByteArray out("HCK\0", 4);
    Le32(out, w);
    Le32(out, h);
    Le32(out, pages);
    for (uint8_t v : {a, r, g, b, i, compression, uint8_t(0), uint8_t(0)}) out.append(char(v));
    return out;
}

// Returns the message of the EDtpError thrown while loading, or an empty string when loading
// succeeds. Exceptions of other types pass through and fail the calling test. A maxSize of {0, 0}
// sets no limit, and pages count from 0.
QString LoadError(const QByteArray& bytes, TPoint maxSize = {0, 0}, int32_t page = 0)
{
    TBitmap32 b;
    try {
        LoadHckFromBytes(bytes, b, maxSize, page);
    } catch (const EDtpError& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(Hck, OnePixelIsWrittenByteForByte)
{
    TBitmap32 b(1, 1);
    b.SetPixel(0, 0, 0x80102030u);
    const QByteArray file = SaveHckToBytes(b);

    QByteArray expected = Header(1, 1, 1, 8, 8, 8, 8, 0, 1);
    // Planes are stored in the order alpha, red, green, blue. With a single pixel each plane is
    // one byte.
    const uint8_t planes[4] = {0x80, 0x10, 0x20, 0x30};
    const QByteArray packed = PackBytes(planes, 4);
    Le32(expected, 4);
    Le32(expected, int32_t(packed.size()));
    expected += packed;
    EXPECT_EQ(file, expected);
    EXPECT_EQ(file.size(), 24 + 8 + packed.size());

    // The inner class block of the delta-filtered planes, built by hand: deltas 80 90 10 10;
    // ranks 10, 80, 90 then the identity with 16 <-> 2 swapped; h = 19.
    std::vector<uint8_t> block;
    // The comparison above takes its packed bytes from PackBytes itself, so it would not notice a
    // change in the codec. The hand-built block below fixes the codec's layout independently.
    DeltaClassEncode(planes, 4, block);
    // Length 4, then the 1-bit section at 36 and the 4-bit section at 35, then h. The classes
    // begin at 14 + 19 = 33 and take 4 / 4 + 1 = 2 bytes, which leads to 35.
    std::vector<uint8_t> hand = {4, 0, 0, 0, 36, 0, 0, 0, 35, 0, 0, 0, 19};
    const uint8_t ranks[20] = {0x10, 0x80, 0x90, 3, 4, 5, 6, 7, 8, 9,
                               10,   11,   12,   13, 14, 15, 2, 17, 18, 19};
    hand.insert(hand.end(), ranks, ranks + 20);
    // Two bits per byte, lowest first: 0x80 and 0x90 are class 1, both 0x10 are class 0, so the
    // value is 1 + 4 = 5. The zero byte after it is the extra one that n / 4 + 1 reserves.
    hand.push_back(0x05); // classes 1, 1, 0, 0
    hand.push_back(0x00);
    hand.push_back(0x00); // 4-bit section
    hand.push_back(0x02); // 1-bit section: 0 (rank 1), 1 (rank 2)
    EXPECT_EQ(block, hand);

    TBitmap32 r;
    LoadHckFromBytes(file, r);
    ASSERT_EQ(r.Width(), 1);
    EXPECT_EQ(r.Pixel(0, 0), 0x80102030u);
}

TEST(Hck, EmptyBitmapIsTheHeaderAlone)
{
    TBitmap32 e;
    const QByteArray file = SaveHckToBytes(e);
    // With no pixels, even the two size fields that normally precede packed planes are absent.
    EXPECT_EQ(file, Header(0, 0, 1, 8, 8, 8, 8, 0, 1));
    TBitmap32 target(3, 2);
    target.SetPixel(1, 1, 0xFF123456u);
    LoadHckFromBytes(file, target);
    EXPECT_EQ(target.Width(), 3); // left as it was
    EXPECT_EQ(target.Pixel(1, 1), 0xFF123456u);
}

TEST(Hck, RoundTripsRandomSizes)
{
    std::mt19937 rng(21);
    for (int k = 0; k < 12; ++k) {
        const int32_t w = 1 + int32_t(rng() % 90), h = 1 + int32_t(rng() % 40);
        TBitmap32 b(w, h);
        for (int32_t i = 0; i < w * h; ++i)
            b.Bits()[i] = (k % 2) ? TColor32(rng()) : (0xFF000000u | TColor32((i / 7) * 0x010203));
        TBitmap32 r;
        LoadHckFromBytes(SaveHckToBytes(b), r);
        ASSERT_EQ(r.Width(), w);
        ASSERT_EQ(r.Height(), h);
        EXPECT_EQ(std::memcmp(r.Bits(), b.Bits(), size_t(w * h) * 4), 0);
    }
}

// The raw size is width times height times the bytes per pixel, where the bit depths are summed
// and rounded up to whole bytes: 1 + 24 bits count as 4 bytes, a lone 1-bit plane as 1. Planes
// themselves are packed tighter, so files with 1-bit planes need padding up to the raw size.
TEST(Hck, PlaneVariants)
{
    TBitmap32 r;
    // No alpha plane, raw 8-bit colour planes: opaque.
    QByteArray noAlpha = Header(2, 1, 1, 0, 8, 8, 8, 0, 0);
    noAlpha += QByteArray("\x01\x02\x03\x04\x05\x06", 6);
    LoadHckFromBytes(noAlpha, r);
    // Planes lie one after the other: red 01 02, green 03 04, blue 05 06. Pixel 0 takes the first
    // byte of each plane, and the absent alpha plane reads as 0xFF.
    EXPECT_EQ(r.Pixel(0, 0), 0xFF010305u);
    EXPECT_EQ(r.Pixel(1, 0), 0xFF020406u);
    // 1-bit alpha, first pixel in the highest bit; 10 pixels: RawSize 40, planes 2 + 30.
    QByteArray oneBit = Header(10, 1, 1, 1, 8, 8, 8, 0, 0);
    oneBit.append(char(0xA0)); // 1010 0000
    oneBit.append(char(0x40)); // pixel 9 set
    oneBit += QByteArray(30, '\x11');
    oneBit += QByteArray(8, '\0'); // padding up to RawSize
    LoadHckFromBytes(oneBit, r);
    ASSERT_EQ(r.Width(), 10);
    // A set alpha bit expands to 255 and a clear one to 0; the colour planes are kept even where
    // alpha is 0.
    EXPECT_EQ(r.Pixel(0, 0), 0xFF111111u);
    EXPECT_EQ(r.Pixel(1, 0), 0x00111111u);
    EXPECT_EQ(r.Pixel(2, 0), 0xFF111111u);
    EXPECT_EQ(r.Pixel(8, 0), 0x00111111u);
    EXPECT_EQ(r.Pixel(9, 0), 0xFF111111u);
    // Grey: only an 8-bit intensity plane.
    QByteArray grey = Header(3, 1, 1, 0, 0, 0, 0, 8, 0);
    // The length has to be passed because the data starts with a zero byte, at which a plain C
    // string would end.
    grey += QByteArray("\x00\x7f\xff", 3);
    LoadHckFromBytes(grey, r);
    EXPECT_EQ(r.Pixel(1, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(r.Pixel(2, 0), 0xFFFFFFFFu);
    // 1-bit intensity.
    QByteArray mono = Header(3, 1, 1, 0, 0, 0, 0, 1, 0);
    // 0x40 has only the second highest bit set, so pixel 1 is white and its neighbours are black.
    mono.append(char(0x40));
    mono.append(QByteArray(2, '\0')); // RawSize is 3 x 1 byte
    LoadHckFromBytes(mono, r);
    EXPECT_EQ(r.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(r.Pixel(1, 0), 0xFFFFFFFFu);
    // Compressed planes of the grey form.
    QByteArray packedGrey = Header(3, 1, 1, 0, 0, 0, 0, 8, 1);
    const QByteArray pk = PackBytes(QByteArray("\x00\x7f\xff", 3));
    Le32(packedGrey, 3);
    Le32(packedGrey, int32_t(pk.size()));
    packedGrey += pk;
    LoadHckFromBytes(packedGrey, r);
    EXPECT_EQ(r.Pixel(1, 0), 0xFF7F7F7Fu);
}

TEST(Hck, ErrorMessages)
{
    // Compression values 0 and 1 are the ones loaded elsewhere in these tests; 2 is refused with
    // its own message.
    QByteArray c2 = Header(1, 1, 1, 8, 8, 8, 8, 0, 2);
    c2 += QByteArray(8, '\0');
    EXPECT_EQ(LoadError(c2), "No suitable codec found");
    // Depths used in loadable files here are 0, 1 and 8. A 4-bit red plane counts as corruption.
    QByteArray depth4 = Header(1, 1, 1, 8, 4, 8, 8, 0, 0);
    depth4 += QByteArray(4, '\0');
    EXPECT_EQ(LoadError(depth4), "Image file is corrupted");
    TBitmap32 b(2, 2);
    EXPECT_EQ(LoadError(SaveHckToBytes(b), {0, 0}, 1), "Requested non-existing page");
    // Stored raw size different from Height x Width x bytes per pixel.
    QByteArray wrongRaw = Header(1, 1, 1, 8, 8, 8, 8, 0, 1);
    // One pixel with four 8-bit planes needs 4 bytes, so a stored 5 contradicts the header.
    Le32(wrongRaw, 5);
    Le32(wrongRaw, 0);
    EXPECT_EQ(LoadError(wrongRaw), "Unable to decompress");
    // Packed size beyond the data present, negative, or packed data damaged.
    QByteArray tooLong = Header(1, 1, 1, 8, 8, 8, 8, 0, 1);
    Le32(tooLong, 4);
    Le32(tooLong, 0x7FFFFFFF);
    EXPECT_EQ(LoadError(tooLong), "Unable to decompress");
    QByteArray negative = Header(1, 1, 1, 8, 8, 8, 8, 0, 1);
    Le32(negative, 4);
    Le32(negative, -5);
    EXPECT_EQ(LoadError(negative), "Unable to decompress");
    QByteArray good = SaveHckToBytes(b);
    good[good.size() - 3] = char(0xEE);
    // The packed data starts at 24 + 8 = 32, so byte 40 is the low byte of the outer block's 4-bit
    // offset. The changes need not be detectable, which is why a successful load is accepted too.
    good[40] = char(0x81);
    const QString msg = LoadError(good);
    EXPECT_TRUE(msg.isEmpty() || msg == "Unable to decompress") << msg.toStdString();
    // Truncated raw planes: the stream read error, before anything is allocated.
    QByteArray shortRaw = Header(1000, 1000, 1, 8, 8, 8, 8, 0, 0);
    shortRaw += QByteArray(100, '\0');
    // The header calls for 4,000,000 bytes and only 100 follow. A header cut to 20 bytes gives the
    // same message.
    EXPECT_EQ(LoadError(shortRaw), "Stream read error");
    EXPECT_EQ(LoadError(Header(1, 1, 1, 8, 8, 8, 8, 0, 0).left(20)), "Stream read error");
    // Negative sizes; sizes whose product exceeds 32 bits.
    EXPECT_EQ(LoadError(Header(-1, 5, 1, 8, 8, 8, 8, 0, 0)), "Image file is corrupted");
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would pass a plain size check. The
    // next case, multiplied by 4 bytes per pixel, goes beyond signed 64 bits as well.
    EXPECT_TRUE(LoadError(Header(65536, 65536, 1, 8, 8, 8, 8, 0, 0)).startsWith("Image is too large"));
    EXPECT_TRUE(LoadError(Header(0x7FFFFFFF, 0x7FFFFFFF, 1, 8, 8, 8, 8, 0, 0))
                    .startsWith("Image is too large"));
    // Planes needing more than RawSize: n = 1, A = 1 and I = 1 need 2 bytes, RawSize is 1.
    QByteArray overfull = Header(1, 1, 1, 1, 0, 0, 0, 1, 0);
    // The depths add up to 2 bits, rounded up to 1 byte per pixel, yet both planes round up to a
    // whole byte of their own.
    overfull += QByteArray(1, '\x80');
    EXPECT_EQ(LoadError(overfull), "Image file is corrupted");
    // No stream.
    THckImage hck;
    TBitmap32 t;
    try {
        hck.LoadImageFromStream(nullptr, &t, {0, 0}, 0, 0, 0, 0);
        // Reached only if nothing was thrown; without it a missing exception would go unnoticed.
        ADD_FAILURE();
    } catch (const ERasterError& e) {
        EXPECT_EQ(e.Message(), "Stream to read/write is unassigned");
    }
    try {
        hck.SaveImageToStream(nullptr, &t);
        ADD_FAILURE();
    } catch (const ERasterError& e) {
        EXPECT_EQ(e.Message(), "Stream to read/write is unassigned");
    }
}

TEST(Hck, MultiPageFilesAndNoStreamGrowth)
{
    // Two grey pages of 2 x 1, each preceded by its length.
    QByteArray file = Header(2, 1, 2, 0, 0, 0, 0, 8, 0);
    Le32(file, 2);
    file += QByteArray("\x10\x20", 2);
    Le32(file, 2);
    file += QByteArray("\x30\x40", 2);
    TBitmap32 r;
    // Page 1 is found by reading the first length and skipping that many bytes. Single-page files,
    // as in the other tests, have no such length before the data.
    LoadHckFromBytes(file, r, {0, 0}, 1);
    EXPECT_EQ(r.Pixel(0, 0), 0xFF303030u);
    LoadHckFromBytes(file, r, {0, 0}, 0);
    EXPECT_EQ(r.Pixel(1, 0), 0xFF202020u);
    EXPECT_EQ(LoadError(file, {0, 0}, 2), "Requested non-existing page");

    // A page length that points past the end, read from a writable buffer: refused, and the
    // buffer does not grow (QBuffer::seek would pad it with zeros).
    QByteArray lie = Header(2, 1, 3, 0, 0, 0, 0, 8, 0);
    // Page 1 is valid by the page count of 3, so only the jump over page 0 can reveal that the
    // data is missing. The page count alone would not catch it.
    Le32(lie, 100000000);
    lie += QByteArray("\x10\x20", 2);
    QBuffer buffer;
    buffer.setData(lie);
    buffer.open(QIODevice::ReadWrite);
    THckImage hck;
    try {
        hck.LoadImageFromStream(&buffer, &r, {0, 0}, 1, 0, 0, 0);
        ADD_FAILURE();
    } catch (const ERasterError& e) {
        EXPECT_EQ(e.Message(), "Requested non-existing page");
    }
    EXPECT_EQ(buffer.size(), lie.size());
    EXPECT_FALSE(SeekStreamNoGrow(buffer, lie.size() + 10));
    EXPECT_EQ(buffer.size(), lie.size());
    QByteArray negativeLength = Header(2, 1, 2, 0, 0, 0, 0, 8, 0);
    // Applied as a skip, -4 would move the stream backwards onto the length field just read.
    Le32(negativeLength, -4);
    EXPECT_EQ(LoadError(negativeLength, {0, 0}, 1), "Image file is corrupted");
}

TEST(Hck, CanLoadChecksTheMagicAndKeepsThePosition)
{
    QBuffer good;
    good.setData(SaveHckToBytes(TBitmap32(1, 1)));
    good.open(QIODevice::ReadOnly);
    EXPECT_TRUE(THckImage::CanLoad(&good));
    EXPECT_EQ(good.pos(), 0);
    QBuffer bad;
    // The text is longer than a header and differs from the magic only in its fourth byte, so the
    // zero after "HCK" must be compared as well.
    bad.setData(QByteArray("HCKX and more bytes here......"));
    bad.open(QIODevice::ReadOnly);
    bad.seek(0);
    EXPECT_FALSE(THckImage::CanLoad(&bad));
    // The position is restored on failure too, so the caller can go on reading the same stream
    // from where it stood.
    EXPECT_EQ(bad.pos(), 0);
    QBuffer tiny;
    tiny.setData(QByteArray("HC"));
    tiny.open(QIODevice::ReadOnly);
    EXPECT_FALSE(THckImage::CanLoad(&tiny));
    EXPECT_FALSE(THckImage::CanLoad(nullptr));
}

TEST(Hck, ReductionToTheMaximumSize)
{
    // 8000 x 2000 grey, raw: through the registry's maximum 4000 x 4000 it is 4000 x 1000.
    QByteArray big = Header(8000, 2000, 1, 0, 0, 0, 0, 8, 0);
    QByteArray planes(8000 * 2000, '\0');
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 8000; ++x) planes[y * 8000 + x] = char((x / 2) % 2 ? 200 : 100);
    big += planes;
    QBuffer s;
    s.setData(big);
    s.open(QIODevice::ReadOnly);
    ClearRasterFormats();
    RegisterRasterFormats();
    TBitmap32 r;
    // The maximum is a box the image has to fit into with its proportions kept: 8000 x 2000 is
    // scaled by 0.5, set by the width.
    LoadBitmapFromStream(s, ".hck", &r, {4000, 4000}, 0, 0, 0, 0);
    EXPECT_EQ(r.Width(), 4000);
    EXPECT_EQ(r.Height(), 1000);
    EXPECT_EQ(r.Pixel(0, 0), 0xFF646464u);
    EXPECT_EQ(r.Pixel(1, 0), 0xFFC8C8C8u);

    // An 8000 x 1 strip: scale 0.5 would round its height to 0; it keeps one row.
    QByteArray strip = Header(8000, 1, 1, 0, 0, 0, 0, 8, 0);
    strip += QByteArray(8000, '\x33');
    TBitmap32 s2;
    LoadHckFromBytes(strip, s2, {4000, 4000});
    EXPECT_EQ(s2.Width(), 4000);
    EXPECT_EQ(s2.Height(), 1);
    EXPECT_EQ(s2.Pixel(10, 0), 0xFF333333u);
    // 2 x 16000 and 10000 x 1.
    QByteArray tall = Header(2, 16000, 1, 0, 0, 0, 0, 8, 0);
    tall += QByteArray(32000, '\x44');
    LoadHckFromBytes(tall, s2, {4000, 4000});
    // The height sets the scale, 4000 / 16000 = 0.25, and the width of 0.5 is raised to 1. For the
    // wide strip the scale is 0.4, so source columns do not divide evenly among the target
    // columns.
    EXPECT_EQ(s2.Width(), 1);
    EXPECT_EQ(s2.Height(), 4000);
    QByteArray wide = Header(10000, 1, 1, 0, 0, 0, 0, 8, 0);
    wide += QByteArray(10000, '\x55');
    LoadHckFromBytes(wide, s2, {4000, 4000});
    EXPECT_EQ(s2.Width(), 4000);
    EXPECT_EQ(s2.Height(), 1);
}

TEST(Hck, HckGraphicLoadsAtFullSize)
{
    TBitmap32 b(5, 3);
    b.Clear(0xFF010203u);
    QBuffer s;
    s.setData(SaveHckToBytes(b));
    s.open(QIODevice::ReadOnly);
    TBitmap32 r;
    // No maximum size is passed, so the bitmap keeps its 5 x 3 pixels. The pixel checked below is
    // the last one, in the bottom right corner.
    HckGraphicLoadFromStream(s, r);
    EXPECT_EQ(r.Width(), 5);
    EXPECT_EQ(r.Pixel(4, 2), 0xFF010203u);
}
