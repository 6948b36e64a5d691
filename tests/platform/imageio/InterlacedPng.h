// An interlaced PNG of a bitmap, which the program's own writer never writes.
#pragma once

#include "platform/gfx/Bitmap32.h"

#include <QByteArray>

#include <png.h>

#include <vector>

namespace plakora::testutil {

inline void PngWrite(png_structp png, png_bytep data, png_size_t n)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(n));
}
inline void PngFlush(png_structp) {}

// An interlaced RGBA PNG of the bitmap (our writer writes no interlaced files).
inline QByteArray InterlacedPng(const TBitmap32& b)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(b.Width()), png_uint_32(b.Height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_set_bgr(png);
    std::vector<png_bytep> rows(size_t(b.Height()));
    for (int32_t y = 0; y < b.Height(); ++y)
        rows[size_t(y)] = reinterpret_cast<png_bytep>(const_cast<TColor32*>(b.ScanLine(y)));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace plakora::testutil
