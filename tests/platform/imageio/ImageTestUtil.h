// Helpers of the image tests: pattern bitmaps, a GIF writer (giflib), JPEG APP1 EXIF insertion,
// files whose headers declare huge sizes, large images streamed through the row writers.
#pragma once

#include "platform/imageio/ImageIO.h"

#include <QBuffer>
#include <QByteArray>

#include <gif_lib.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plakora::testutil {

inline TBitmap32 Pattern(int32_t w, int32_t h, bool alpha)
{
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t a = alpha ? uint32_t((x * 7 + y * 3) % 256) : 255u;
            const uint32_t r = uint32_t(x * 255 / std::max(1, w - 1));
            const uint32_t g = uint32_t(y * 255 / std::max(1, h - 1));
            const uint32_t bl = uint32_t((x + y) % 256);
            b.SetPixel(x, y, (a << 24) | (r << 16) | (g << 8) | bl);
        }
    return b;
}

// Flat quadrants for lossy formats: top-left red, top-right green, the rest blue.
inline TBitmap32 Markers(int32_t w, int32_t h)
{
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            TColor32 c = 0xFF0000FFu;
            if (y < h / 2 && x < w / 2) c = 0xFFFF0000u;
            else if (y < h / 2) c = 0xFF00FF00u;
            b.SetPixel(x, y, c);
        }
    return b;
}

inline int GifWriteFn(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<QByteArray*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(data), n);
    return n;
}

// A GIF of a w x h frame at (left, top) on a screen of sw x sh with 4 colours (black, red,
// green, blue); pixel index (x + y) % 4; index 0 transparent when Transparent.
inline QByteArray MakeGif(int sw, int sh, int left, int top, int w, int h, bool transparent,
                          bool interlace = false)
{
    QByteArray out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, GifWriteFn, &err);
    if (!gif) return out;
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, sw, sh, 2, 0, map);
    if (transparent) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = 0;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
    }
    EGifPutImageDesc(gif, left, top, w, h, interlace, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    auto rowOf = [&](int y) {
        for (int x = 0; x < w; ++x) line[size_t(x)] = GifPixelType((x + y) % 4);
        EGifPutLine(gif, line.data(), w);
    };
    if (interlace) {
        const int offsets[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int y = offsets[p]; y < h; y += steps[p]) rowOf(y);
    } else {
        for (int y = 0; y < h; ++y) rowOf(y);
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

// One frame of an animated GIF: a rectangle of colour indexes (row by row) with the disposal
// method and the transparent index (-1: none) of its graphic control extension.
struct TGifFrameSpec
{
    int Left = 0, Top = 0, W = 1, H = 1;
    std::vector<uint8_t> Indexes; // W x H; empty: all Fill
    uint8_t Fill = 0;
    int Disposal = DISPOSAL_UNSPECIFIED;
    int Transparent = -1;
};

// An animated GIF on a screen of sw x sh with the colours of MakeGif (0 black, 1 red, 2 green,
// 3 blue).
inline QByteArray MakeAnimatedGif(int sw, int sh, const std::vector<TGifFrameSpec>& frames)
{
    QByteArray out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, GifWriteFn, &err);
    if (!gif) return out;
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, sw, sh, 2, 0, map);
    for (const TGifFrameSpec& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.Disposal;
        gcb.TransparentColor = f.Transparent;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
        EGifPutImageDesc(gif, f.Left, f.Top, f.W, f.H, false, nullptr);
        std::vector<GifPixelType> line(size_t(f.W));
        for (int y = 0; y < f.H; ++y) {
            for (int x = 0; x < f.W; ++x)
                line[size_t(x)] = f.Indexes.empty() ? f.Fill : f.Indexes[size_t(y * f.W + x)];
            EGifPutLine(gif, line.data(), f.W);
        }
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

// The JPEG with an APP1 Exif segment (little-endian TIFF, IFD0 with one Orientation entry)
// inserted right after SOI.
inline QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation, bool bigEndian = false)
{
    QByteArray tiff;
    auto p16 = [&](uint16_t v) {
        if (bigEndian) {
            tiff.append(char(v >> 8));
            tiff.append(char(v & 255));
        } else {
            tiff.append(char(v & 255));
            tiff.append(char(v >> 8));
        }
    };
    auto p32 = [&](uint32_t v) {
        if (bigEndian) {
            p16(uint16_t(v >> 16));
            p16(uint16_t(v & 0xFFFF));
        } else {
            p16(uint16_t(v & 0xFFFF));
            p16(uint16_t(v >> 16));
        }
    };
    tiff.append(bigEndian ? "MM" : "II", 2);
    p16(42);
    p32(8);
    p16(1);      // one entry
    p16(0x0112); // Orientation
    p16(3);      // SHORT
    p32(1);
    p16(uint16_t(orientation));
    p16(0);
    p32(0); // no next IFD
    QByteArray app1("Exif\0\0", 6);
    app1 += tiff;
    const int len = int(app1.size()) + 2;
    QByteArray seg;
    seg.append(char(0xFF));
    seg.append(char(0xE1));
    seg.append(char(len >> 8));
    seg.append(char(len & 255));
    seg += app1;
    return jpeg.left(2) + seg + jpeg.mid(2);
}

inline int MaxChannelDiff(TColor32 a, TColor32 b)
{
    int m = 0;
    for (int s = 0; s < 32; s += 8) {
        const int d = std::abs(int((a >> s) & 255) - int((b >> s) & 255));
        m = std::max(m, d);
    }
    return m;
}

// ---- files that declare far more pixels than they hold --------------------------------

inline void Put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 255));
    b.append(char(v >> 8));
}

inline void Put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 255));
}

inline QByteArray Be32(uint32_t v)
{
    QByteArray b;
    for (int s = 24; s >= 0; s -= 8)
        b.append(char((v >> s) & 255));
    return b;
}

inline QByteArray PngChunk(const char* type, const QByteArray& data)
{
    QByteArray body(type, 4);
    body += data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    return Be32(uint32_t(data.size())) + body + Be32(uint32_t(crc));
}

// A PNG that declares W x H (8-bit RGB) and holds a few bytes of image data.
inline QByteArray PngDeclaring(uint32_t w, uint32_t h)
{
    QByteArray ihdr = Be32(w) + Be32(h);
    ihdr.append(char(8));
    ihdr.append(char(2));
    ihdr.append(QByteArray(3, '\0'));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
           PngChunk("IDAT", QByteArray("\x78\x9c\x63\x60\x00\x00", 6)) + PngChunk("IEND", {});
}

// A BMP that declares W x H at Bpp with Compression and holds Data after its headers.
inline QByteArray BmpDeclaring(int32_t w, int32_t h, uint16_t bpp, uint32_t compression,
                               const QByteArray& data)
{
    const uint32_t palette = bpp <= 8 ? 4u * (1u << bpp) : 0u;
    QByteArray b("BM", 2);
    Put32(b, uint32_t(54 + palette + data.size()));
    Put32(b, 0);
    Put32(b, 54 + palette);
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, bpp);
    Put32(b, compression);
    for (int i = 0; i < 5; ++i)
        Put32(b, 0);
    b.append(QByteArray(int(palette), '\x40'));
    return b + data;
}

// A grey TIFF that declares W x H in one strip holding Strip.
inline QByteArray TiffDeclaring(uint32_t w, uint32_t h, uint16_t compression,
                                const QByteArray& strip)
{
    QByteArray b("II*\0", 4);
    Put32(b, 8);
    const uint16_t count = 9;
    const uint32_t dataAt = 8 + 2 + 12 * count + 4;
    Put16(b, count);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        Put16(b, tag);
        Put16(b, type);
        Put32(b, 1);
        if (type == 3) {
            Put16(b, uint16_t(value));
            Put16(b, 0);
        } else {
            Put32(b, value);
        }
    };
    entry(256, 4, w);
    entry(257, 4, h);
    entry(258, 3, 8);
    entry(259, 3, compression);
    entry(262, 3, 1);
    entry(273, 4, dataAt);
    entry(277, 3, 1);
    entry(278, 4, h);
    entry(279, 4, uint32_t(strip.size()));
    Put32(b, 0);
    return b + strip;
}

// A small JPEG whose frame header is changed to declare W x H.
inline QByteArray JpegDeclaring(uint16_t w, uint16_t h, bool progressive)
{
    TJpegWriteOptions o;
    o.Progressive = progressive;
    QByteArray j = EncodeJpeg(Markers(16, 16), o);
    const char sof = progressive ? char(0xC2) : char(0xC0);
    for (qsizetype i = 0; i + 9 < j.size(); ++i) {
        if (j[i] == char(0xFF) && j[i + 1] == sof) {
            j[i + 5] = char(h >> 8);
            j[i + 6] = char(h & 255);
            j[i + 7] = char(w >> 8);
            j[i + 8] = char(w & 255);
            break;
        }
    }
    return j;
}

// A small GIF whose screen and frame are changed to declare W x H.
inline QByteArray GifDeclaring(uint16_t w, uint16_t h)
{
    QByteArray g = MakeGif(16, 16, 0, 0, 16, 16, false);
    // The screen size follows the signature; the frame size follows the image separator after
    // the four-colour table, at its left and top.
    for (const int at : {6, 30}) {
        g[at] = char(w & 255);
        g[at + 1] = char(w >> 8);
        g[at + 2] = char(h & 255);
        g[at + 3] = char(h >> 8);
    }
    return g;
}

// A grey TIFF of Side x Side pixels, a strip a row, whose strips all point at the same Side
// bytes: it holds one row of data and declares Side of them.
inline QByteArray TiffWithSharedStrips(uint32_t side)
{
    QByteArray b("II*\0", 4);
    Put32(b, 8);
    const uint16_t count = 9;
    const uint32_t offsets = 8 + 2 + 12 * count + 4, counts = offsets + 4 * side,
                   data = counts + 4 * side;
    Put16(b, count);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t n, uint32_t value) {
        Put16(b, tag);
        Put16(b, type);
        Put32(b, n);
        if (type == 3 && n == 1) {
            Put16(b, uint16_t(value));
            Put16(b, 0);
        } else {
            Put32(b, value);
        }
    };
    entry(256, 4, 1, side);
    entry(257, 4, 1, side);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(273, 4, side, offsets);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, 1);
    entry(279, 4, side, counts);
    Put32(b, 0);
    for (uint32_t i = 0; i < side; ++i)
        Put32(b, data);
    for (uint32_t i = 0; i < side; ++i)
        Put32(b, side);
    for (uint32_t i = 0; i < side; ++i)
        b.append(char(i * 7));
    return b;
}

// A valid grey PNG of W x H pixels of one value, made small by its compression (a few hundred
// kilobytes for 16384 x 16384).
inline QByteArray FlatGreyPng(uint32_t w, uint32_t h, uint8_t grey)
{
    QByteArray ihdr = Be32(w) + Be32(h);
    ihdr.append(char(8));
    ihdr.append(char(0));
    ihdr.append(QByteArray(3, '\0'));
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    QByteArray row(qsizetype(w) + 1, char(grey));
    row[0] = 0;
    QByteArray idat;
    std::vector<char> chunk(1 << 16);
    auto pump = [&](int flush) {
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk.data());
            z.avail_out = uInt(chunk.size());
            deflate(&z, flush);
            idat.append(chunk.data(), qsizetype(chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (uint32_t y = 0; y < h; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = uInt(row.size());
        pump(Z_NO_FLUSH);
    }
    pump(Z_FINISH);
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", idat) +
           PngChunk("IEND", {});
}

// ---- large images written row by row ------------------------------------------------------

// The colour of a large test image at (x, y): four flat quadrants, so that every reduced pixel
// away from the middle lines is known exactly.
inline TColor32 Quadrant(int64_t x, int64_t y, int64_t w, int64_t h)
{
    if (y < h / 2) return x < w / 2 ? 0xFFFF0000u : 0xFF00FF00u;
    return x < w / 2 ? 0xFF0000FFu : 0xFFFFFFFFu;
}

// The image written row by row with Make's writer into a random-access buffer.
inline QByteArray Streamed(int32_t w, int32_t h,
                           const std::function<std::unique_ptr<TImageRowWriter>(QIODevice&)>& make)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadWrite);
    std::unique_ptr<TImageRowWriter> writer = make(buf);
    std::vector<TColor32> top(static_cast<size_t>(w)), bottom(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) {
        top[size_t(x)] = Quadrant(x, 0, w, h);
        bottom[size_t(x)] = Quadrant(x, h - 1, w, h);
    }
    for (int32_t y = 0; y < h; ++y)
        writer->WriteRow(y < h / 2 ? top.data() : bottom.data());
    writer->Finish();
    return bytes;
}

} // namespace plakora::testutil
