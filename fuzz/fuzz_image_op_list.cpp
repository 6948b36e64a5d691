// Replays arbitrary text as an image operation list on a small bitmap through the real
// operations. Nothing may crash or hang, and every operation must keep every alpha value.
#include "engine/effects/dtpImageOpList.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    // The first byte picks the bitmap's width, so that scaled positions vary.
    if (Size == 0) return 0;
    const int32_t w = 1 + Data[0] % 48, h = 17;
    TBitmap32 b(w, h);
    for (int32_t i = 0; i < w * h; ++i)
        b.Bits()[i] = uint32_t(i) * 2654435761u;
    const TBitmap32 before(b);
    const QString list =
        QString::fromUtf8(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    TImageOpBitmapSink sink(b);
    RunImageOpList(list, sink);
    for (int32_t i = 0; i < w * h; ++i)
        if ((b.Bits()[i] >> 24) != (before.Bits()[i] >> 24)) std::abort();
    return 0;
}
