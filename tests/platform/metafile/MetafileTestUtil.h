// What the metafile tests share: the colours they draw with, playing a file onto a white
// bitmap, and record parameters of 32-bit integers.
#pragma once

#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"
#include "support/MetafileWriter.h"

#include <initializer_list>

namespace plakora::test {

// COLORREFs ($00BBGGRR) and the pixels they give.
constexpr uint32_t kBlueRef = 0xFF0000, kGreenRef = 0x00FF00, kRedRef = 0x0000FF;
constexpr TColor32 kWhite = 0xFFFFFFFFu, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u,
                   kRed = 0xFFFF0000u;

// Plays the file stretched over a white W x H bitmap.
inline TBitmap32 RenderMetafile(const QByteArray& bytes, int w, int h,
                                const TMetafileRecordCallback& cb = {}, TPlayStats* stats = nullptr)
{
    auto m = TMetafile::FromBytes(bytes);
    TBitmap32 b(w, h);
    b.Clear(kWhite);
    const TPlayStats s = PlayMetafile(*m, b, {0, 0, float(w), float(h)}, cb);
    if (stats) *stats = s;
    return b;
}

inline QByteArray Ints(std::initializer_list<int32_t> v)
{
    TBytes b;
    for (int32_t i : v)
        b.I32(i);
    return b.B;
}

// A small picture that asks for a huge dashed path: a dash-dot-dot pen, a world transform
// that makes a circle millions of pixels round, and the circle, one arc of which crosses the
// picture near x = 47 (logical).
inline QByteArray CraftedDashedEllipse()
{
    TEmfWriter w(100, 100);
    w.CreatePen(1, 4, 0, 0).Select(1).Select(0x80000005); // PS_DASHDOTDOT, NULL_BRUSH
    w.Xform(35, 1.0e4f, 0, 0, 1.0e4f, 47, 50 - 5.0e5f);
    w.Ellipse(0, 0, 100, 100);
    return w.Bytes();
}

} // namespace plakora::test
