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

} // namespace plakora::test
