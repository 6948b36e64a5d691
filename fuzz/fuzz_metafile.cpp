// The EMF and WMF reader and player over arbitrary bytes: the first byte picks the target
// size and whether a pen and brush are forced onto every record; the rest is the file. Only
// the reader's own error may leave it, and a playback keeps to its pixel budget.
#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int side = 8 + (data[0] & 63);
    const bool forced = data[0] & 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        auto m = TMetafile::FromBytes(bytes);
        TBitmap32 out(side, side);
        out.SetCombineMode((data[0] & 128) ? cmMerge : cmBlend);
        TPen pen;
        pen.SetWidth(3);
        TBrush brush;
        brush.SetStyle(bsDiagCross);
        const TGdiObjectRef p = MakePenObject(pen, pen.Width()), b = MakeBrushObject(brush);
        const int64_t budget = int64_t(side) * side * 64;
        const TPlayStats st = PlayMetafile(
            *m, out, {-2, -2, float(side + 2), float(side + 2)},
            [&](TMetafileCanvas& c, const TMetafileRecord& r) {
                TGdiObjectRef op, ob;
                if (forced) {
                    op = c.SelectPen(p);
                    ob = c.SelectBrush(b);
                }
                c.PlayRecord(r);
                if (forced) {
                    c.SelectPen(op);
                    c.SelectBrush(ob);
                }
                return 1;
            },
            budget);
        if (st.Records > int64_t(m->Records().size())) std::abort();
    } catch (const EMetafileError&) {
    }
    return 0;
}
