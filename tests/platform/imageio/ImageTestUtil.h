// Helpers of the image tests: pattern bitmaps, a GIF writer (giflib), JPEG APP1 EXIF insertion.
#pragma once

#include "platform/imageio/ImageIO.h"

#include <QByteArray>

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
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

} // namespace plakora::testutil
