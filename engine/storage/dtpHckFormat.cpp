/*
 * Writes bitmaps as packed HCK planes and reads HCK pictures back, whole or reduced to a maximum
 * size. A load parses the header, derives the raw size from it, walks the page lengths, fetches
 * the planes and only then builds pixels from them. FHeader links the steps: it must be filled
 * before PlanesToBitmap runs, which takes the plane depths and the expected pixel count from it.
 * The free functions at the end wrap THckImage for streams and byte arrays.
 */
#include "engine/storage/dtpHckFormat.h"

#include "engine/storage/dtpCodec.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

namespace plakora {

namespace {

void Put32(uint8_t* p, int32_t v)
{
    const auto u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}
int32_t Get32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
    // more would run into the sign bit.
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                   (uint32_t(p[3]) << 24));
}

[[noreturn]] void Corrupted()
{
    throw ERasterError(NamedText(QStringLiteral("strPictureDamaged"),
                                 QStringLiteral("Image file is corrupted"), {}));
}

[[noreturn]] void NoSuchPage()
{
    throw ERasterError(NamedText(QStringLiteral("strPicturePageMissing"),
                                 QStringLiteral("Requested non-existing page"), {}));
}

// Reads Count bytes, refusing before any allocation when the stream is known to hold fewer,
// and growing the buffer in steps on a sequential stream (so a lying size costs no memory).
std::vector<uint8_t> ReadBytesChecked(QIODevice& s, int64_t count)
{
    if (count < 0) throw EStreamReadError();
    const int64_t left = StreamRemaining(s);
    if (left >= 0 && left < count) throw EStreamReadError();
    std::vector<uint8_t> out;
    if (left >= 0) {
        out.resize(size_t(count));
        ReadStreamExact(s, out.data(), count);
        return out;
    }
    // The buffer never grows more than 16 MiB ahead of the bytes that arrived: a count of 40 MiB
    // is read as 16, 16 and 8.
    constexpr int64_t step = int64_t(16) << 20;
    while (int64_t(out.size()) < count) {
        const int64_t take = std::min(step, count - int64_t(out.size()));
        const size_t at = out.size();
        out.resize(at + size_t(take));
        ReadStreamExact(s, out.data() + at, take);
    }
    return out;
}

int64_t PlaneBytes(int bits, int64_t n)
{
    if (bits == 8) return n;
    // Bits run on from row to row without padding, so only the whole plane is rounded up: 9 pixels
    // take 2 bytes.
    if (bits == 1) return (n + 7) / 8;
    return 0;
}

// Depths the reader knows and planes that fit into RawSize.
bool PlanesValid(const THckHeader& h, int64_t n, int64_t rawSize)
{
    auto ok01_8 = [](int b) { return b == 0 || b == 1 || b == 8; };
    auto ok0_8 = [](int b) { return b == 0 || b == 8; };
    if (!ok01_8(h.BitsA) || !ok0_8(h.BitsR) || !ok0_8(h.BitsG) || !ok0_8(h.BitsB) ||
        !ok01_8(h.BitsI))
        return false;
    const int64_t need = PlaneBytes(h.BitsA, n) + PlaneBytes(h.BitsR, n) + PlaneBytes(h.BitsG, n) +
                         PlaneBytes(h.BitsB, n) + PlaneBytes(h.BitsI, n);
    return need <= rawSize;
}

std::unique_ptr<TdtpRaster> CreateHck() { return std::make_unique<THckImage>(); }

} // namespace

void HckHeaderToBytes(const THckHeader& h, uint8_t out[24])
{
    std::memcpy(out, h.Magic, 4);
    Put32(out + 4, h.Width);
    Put32(out + 8, h.Height);
    Put32(out + 12, h.PageCount);
    out[16] = h.BitsA;
    out[17] = h.BitsR;
    out[18] = h.BitsG;
    out[19] = h.BitsB;
    out[20] = h.BitsI;
    out[21] = h.Compression;
    out[22] = h.ColorModel;
    out[23] = h.Reserved;
}

THckHeader HckHeaderFromBytes(const uint8_t in[24])
{
    THckHeader h;
    std::memcpy(h.Magic, in, 4);
    h.Width = Get32(in + 4);
    h.Height = Get32(in + 8);
    h.PageCount = Get32(in + 12);
    h.BitsA = in[16];
    h.BitsR = in[17];
    h.BitsG = in[18];
    h.BitsB = in[19];
    h.BitsI = in[20];
    h.Compression = in[21];
    h.ColorModel = in[22];
    h.Reserved = in[23];
    return h;
}

int64_t HckRawSize(const THckHeader& h)
{
    if (h.Width < 0 || h.Height < 0) return -1;
    const int64_t bytesPerPixel =
        (int64_t(h.BitsA) + h.BitsR + h.BitsG + h.BitsB + h.BitsI + 7) / 8;
    const int64_t n = int64_t(h.Height) * int64_t(h.Width); // below 2^62
    // Tested by division because the product itself could overflow: at 4 bytes per pixel, the
    // largest width and height give n near 2^62, while the quotient is near 2^61.
    if (bytesPerPixel > 0 && n > INT64_MAX / bytesPerPixel) return INT64_MAX; // saturated
    return n * bytesPerPixel;
}

const TdtpRasterClass& THckImage::StaticClass()
{
    static const TdtpRasterClass cls{"THckImage", CreateHck, THckImage::CanLoad};
    return cls;
}

THckImage::THckImage() : TdtpRaster(&StaticClass()) {}

bool THckImage::CanLoad(QIODevice* s)
{
    if (!s) return false;
    char buf[24];
    const qint64 got = s->peek(buf, sizeof buf); // the position stays where it was
    // Four bytes are enough to decide, although up to 24 are asked for; a failed peek gives -1 and
    // is refused here too.
    if (got < 4) return false;
    return buf[0] == 'H' && buf[1] == 'C' && buf[2] == 'K' && buf[3] == 0;
}

void THckImage::SaveImageToStream(QIODevice* s, const TBitmap32* dib)
{
    if (!s) throw ERasterError("Stream to read/write is unassigned");
    if (!dib) throw ERasterError("Input bitmap not assigned");
    FHeader = THckHeader{};
    // The fourth byte copied is the literal's terminating zero, which CanLoad requires.
    std::memcpy(FHeader.Magic, "HCK", 4);
    FHeader.Width = dib->Width();
    FHeader.Height = dib->Height();
    FHeader.PageCount = 1;
    // Four 8-bit planes make 4 bytes per pixel in HckRawSize, the same 4 * n that is stored below
    // as the raw size; a load refuses the picture if the two differ.
    FHeader.BitsA = FHeader.BitsR = FHeader.BitsG = FHeader.BitsB = 8;
    FHeader.BitsI = 0;
    FHeader.Compression = 1;
    uint8_t head[24];
    HckHeaderToBytes(FHeader, head);
    WriteStreamBytes(*s, head, 24);
    const int64_t n = int64_t(dib->Width()) * dib->Height();
    // An empty bitmap is saved as the header alone, which a load accepts because its raw size is
    // 0.
    if (n <= 0) return;
    QByteArray packed;
    try {
        std::vector<uint8_t> planes(size_t(4 * n));
        const TColor32* p = dib->Bits();
        for (int64_t i = 0; i < n; ++i) {
            const TColor32 c = p[i];
            // The planes lie one after another, n bytes each. With n = 2, alpha fills bytes 0 and
            // 1, red 2 and 3, green 4 and 5, blue 6 and 7.
            planes[size_t(i)] = uint8_t(c >> 24);
            planes[size_t(n + i)] = uint8_t(c >> 16);
            planes[size_t(2 * n + i)] = uint8_t(c >> 8);
            planes[size_t(3 * n + i)] = uint8_t(c);
        }
        packed = PackBytes(planes.data(), 4 * n);
        // Both sizes are stored as Int32, so neither may exceed that range.
        if (4 * n > INT32_MAX || packed.size() > INT32_MAX) throw ECodecError("too large");
    } catch (const std::exception&) {
        throw ERasterError("Unable to compress");
    }
    uint8_t sizes[8];
    Put32(sizes, int32_t(4 * n));
    Put32(sizes + 4, int32_t(packed.size()));
    WriteStreamBytes(*s, sizes, 8);
    WriteStreamBytes(*s, packed.constData(), packed.size());
    // 32 is the 24-byte header plus the two Int32 sizes.
    SetStreamSize(int32_t(std::min<int64_t>(INT32_MAX, 32 + packed.size())));
}

void THckImage::DecodeOtherCompression(QIODevice*, uint8_t*, int64_t)
{
    throw ERasterError("No suitable codec found");
}

void THckImage::LoadImageFromStream(QIODevice* s, TBitmap32* dib, TPoint maxSize, int32_t page,
                                    float, float, float)
{
    if (!s) throw ERasterError("Stream to read/write is unassigned");
    if (!dib) throw ERasterError("Input bitmap not assigned");
    FLoadInfo = TdtpLoadInfo{};
    // A sequential device has no position, so both start and the byte count below become 0 for it.
    const int64_t start = s->isSequential() ? 0 : s->pos();
    uint8_t head[24];
    ReadStreamExact(*s, head, 24);
    FHeader = HckHeaderFromBytes(head);
    SetWidth(FHeader.Width);
    SetHeight(FHeader.Height);
    FLoadInfo.Extension = ".hck";
    FLoadInfo.Lossless = true;
    FLoadInfo.StartPosition = start;

    const int64_t rawSize = HckRawSize(FHeader);
    if (rawSize < 0) Corrupted();
    // Zero comes from an empty width or height, but also from a header whose depths are all 0.
    if (rawSize == 0) {
        FLoadInfo.ByteCount = 24;
        return; // no pixels: the bitmap stays as it was
    }
    const int64_t n = int64_t(FHeader.Width) * FHeader.Height;
    // Checked before the planes are read, so the pixel count is bounded before memory is taken for
    // them.
    if (n > TBitmap32::MaxPixels)
        throw ERasterError(
            NamedText(QStringLiteral("strPictureTooLarge"),
                      QStringLiteral("Image is too large (%s x %s pixels)"),
                      {QString::number(FHeader.Width), QString::number(FHeader.Height)}));

    // Pages.
    if (FHeader.PageCount > 1) {
        SetPageCount(FHeader.PageCount);
        if (page < 0 || page >= FHeader.PageCount) NoSuchPage();
        // With more than one page, an Int32 length stands before each page, page 0 included. For
        // page 2 the loop skips two pages and ends just behind the third length, where the planes
        // begin.
        int32_t length = 0;
        try {
            length = ReadStreamInt32(*s);
        } catch (const EStreamReadError&) {
            NoSuchPage();
        }
        for (int32_t p = page; p > 0; --p) {
            if (length < 0) Corrupted();
            // Skipping never moves past the end (a writable buffer is not padded).
            if (!SkipStreamBytes(*s, length)) NoSuchPage();
            try {
                length = ReadStreamInt32(*s);
            } catch (const EStreamReadError&) {
                NoSuchPage();
            }
        }
    } else if (page != 0) {
        // A page count of 1 or less means no length field, so the planes follow the header
        // directly.
        NoSuchPage();
    }

    // Planes.
    std::vector<uint8_t> planes;
    if (FHeader.Compression == 0) {
        planes = ReadBytesChecked(*s, rawSize);
    } else if (FHeader.Compression == 1) {
        try {
            const int32_t storedRaw = ReadStreamInt32(*s);
            const int32_t packedSize = ReadStreamInt32(*s);
            // The stored raw size must equal the one derived from the header, since the later
            // plane checks rely on the derived one.
            if (int64_t(storedRaw) != rawSize || packedSize < 0)
                throw ECodecError("Codec: sizes");
            const std::vector<uint8_t> packed = ReadBytesChecked(*s, packedSize);
            const QByteArray plain = UnpackBytes(packed.data(), int64_t(packed.size()), rawSize);
            planes.assign(reinterpret_cast<const uint8_t*>(plain.constData()),
                          reinterpret_cast<const uint8_t*>(plain.constData()) + plain.size());
        } catch (const std::exception&) {
            throw ERasterError("Unable to decompress");
        }
    } else {
        DecodeOtherCompression(s, nullptr, rawSize);
        Corrupted(); // an override that returns must have filled nothing we know about
    }
    // Counts from the start of the header to the end of the chosen page, including any pages
    // skipped on the way.
    FLoadInfo.ByteCount = (s->isSequential() ? 0 : s->pos()) - start;
    if (!PlanesValid(FHeader, n, rawSize)) Corrupted();

    const float scaleY = FHeader.Height ? float(maxSize.Y) / float(FHeader.Height) : 0.0f;
    const float scaleX = FHeader.Width ? float(maxSize.X) / float(FHeader.Width) : 0.0f;
    // The smaller ratio fits both directions and keeps the proportions: 4000 x 3000 into 1000 x
    // 1000 gives 0.25 and so 1000 x 750.
    const float scale = std::min(scaleY, scaleX);
    // Full size is used when either maximum is 0 or negative, and also when the picture already
    // fits, so it is never enlarged.
    if (!(scale > 0.0f) || scale >= 1.0f) {
        TBitmap32 full;
        full.SetSize(FHeader.Width, FHeader.Height);
        // Decoding goes to a separate bitmap, so dib keeps its old pixels if the planes turn out
        // to be damaged.
        PlanesToBitmap(planes.data(), rawSize, full);
        dib->SetSize(full.Width(), full.Height());
        std::memcpy(dib->Bits(), full.Bits(), size_t(n) * 4);
    } else {
        TBitmap32 full;
        full.SetSize(FHeader.Width, FHeader.Height);
        PlanesToBitmap(planes.data(), rawSize, full);
        // The pixels are complete by now; freeing the planes keeps them from adding to the memory
        // used while reducing.
        planes.clear();
        planes.shrink_to_fit();
        // At least one pixel in each direction: an 8000 x 1 strip must not become 4000 x 0.
        const int32_t w = std::max(1, Round(double(FHeader.Width) * double(scale)));
        const int32_t h = std::max(1, Round(double(FHeader.Height) * double(scale)));
        dib->SetSize(std::min(w, FHeader.Width), std::min(h, FHeader.Height));
        BoxDownsample(*dib, dib->BoundsRect(), full, full.BoundsRect());
        FLoadInfo.Reduced = true;
    }
    dib->Changed();
}

void THckImage::PlanesToBitmap(const uint8_t* planes, int64_t rawSize, TBitmap32& bitmap)
{
    const int64_t n = int64_t(bitmap.Width()) * bitmap.Height();
    if (!PlanesValid(FHeader, n, rawSize) || n != int64_t(FHeader.Width) * FHeader.Height)
        Corrupted();
    TColor32* px = bitmap.Bits();
    const uint8_t* p = planes;
    // The first pixel is in the highest bit: pixel 10 is bit 5 of byte 1.
    auto bit = [](const uint8_t* plane, int64_t i) { return (plane[i / 8] >> (7 - i % 8)) & 1; };
    // A.
    switch (FHeader.BitsA) {
    case 0:
        // Without an alpha plane the picture is opaque.
        for (int64_t i = 0; i < n; ++i) px[i] = 0xFF000000u;
        break;
    case 1:
        for (int64_t i = 0; i < n; ++i) px[i] = bit(p, i) ? 0xFF000000u : 0u;
        p += (n + 7) / 8;
        break;
    case 8:
        for (int64_t i = 0; i < n; ++i) px[i] = TColor32(p[i]) << 24;
        p += n;
        break;
    default: Corrupted();
    }
    // R, G, B.
    const uint8_t bits[3] = {FHeader.BitsR, FHeader.BitsG, FHeader.BitsB};
    for (int c = 0; c < 3; ++c) {
        if (bits[c] == 0) continue;
        if (bits[c] != 8) Corrupted();
        // Gives 16 for red, 8 for green and 0 for blue.
        const int shift = 16 - 8 * c;
        for (int64_t i = 0; i < n; ++i) px[i] |= TColor32(p[i]) << shift;
        p += n;
    }
    // I.
    switch (FHeader.BitsI) {
    case 0: break;
    case 1:
        for (int64_t i = 0; i < n; ++i)
            px[i] = (px[i] & 0xFF000000u) | (bit(p, i) ? 0x00FFFFFFu : 0u);
        break;
    case 8:
        // The multiplication copies the grey value into all three colours, 0x80 becoming 0x808080;
        // alpha is kept.
        for (int64_t i = 0; i < n; ++i)
            px[i] = (px[i] & 0xFF000000u) | (TColor32(p[i]) * 0x010101u);
        break;
    default: Corrupted();
    }
}

void HckGraphicLoadFromStream(QIODevice& stream, TBitmap32& bitmap)
{
    // Loading into a temporary leaves bitmap untouched if the load throws. A picture without
    // pixels still sets bitmap to the temporary's size, whereas LoadHckFromBytes leaves its bitmap
    // as it was.
    TBitmap32 tmp;
    THckImage hck;
    hck.LoadImageFromStream(&stream, &tmp, TPoint{0, 0}, 0, 0, 0, 0);
    bitmap.SetSize(tmp.Width(), tmp.Height());
    if (!tmp.Empty())
        std::memcpy(bitmap.Bits(), tmp.Bits(), size_t(tmp.Width()) * size_t(tmp.Height()) * 4);
    bitmap.Changed();
}

QByteArray SaveHckToBytes(const TBitmap32& bitmap)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    THckImage hck;
    hck.SaveImageToStream(&buffer, &bitmap);
    return buffer.data();
}

void LoadHckFromBytes(const QByteArray& bytes, TBitmap32& bitmap, TPoint maxSize, int32_t page)
{
    QBuffer buffer;
    // QBuffer takes new data only while closed, so this must come before open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    THckImage hck;
    hck.LoadImageFromStream(&buffer, &bitmap, maxSize, page, 0, 0, 0);
}

} // namespace plakora
