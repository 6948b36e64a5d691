// The image readers decoding a part of a picture, as a large picture is drawn. The first byte
// chooses the quarter turns (bits 0-1), the JPEG DCT scale in eighths (bits 2-4, 0 for none), a
// reduction of the part to 59 x 59 (bit 5) and whether the orientation is applied (bit 6); the
// next four bytes place the part (its left, top, right and bottom in 256ths of the picture's
// upright size); the rest is the file, whose type the readers find by its content. Any input
// must give the part within the picture and the target, or an EImageIOError, nothing else.
#include "platform/imageio/ImageIO.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    static int argc = 1;
    static char name[] = "fuzz_image_part";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    const uint8_t sel = data[0];
    const uint8_t* file = data + 5;
    const size_t n = size - 5;
    TDecodeOptions o;
    o.AllowQtFallback = false;
    o.MaxPixels = int64_t(1) << 22;
    o.QuarterTurns = sel & 3;
    o.ScaleEighths = (sel >> 2) & 7;
    o.ApplyOrientation = (sel & 0x40) == 0;
    if (sel & 0x20) o.TargetWidth = o.TargetHeight = 59;
    TImageInfo info;
    try {
        info = ReadImageInfo(file, n, false);
    } catch (const EImageIOError&) {
        return 0;
    }
    // The part in the picture as the decode turns it.
    // Width and Height are the upright size already; without orientation the frame is the
    // stored picture.
    int64_t w = o.ApplyOrientation ? info.Width : info.StoredWidth;
    int64_t h = o.ApplyOrientation ? info.Height : info.StoredHeight;
    if (o.ApplyOrientation && o.QuarterTurns % 2) std::swap(w, h);
    const auto at = [](int64_t side, uint8_t k) { return int32_t(side * k / 256); };
    o.Region = TRect{at(w, data[1]), at(h, data[2]), at(w, data[3]) + 1, at(h, data[4]) + 1};
    TBitmap32 out;
    TImageInfo got;
    try {
        DecodeImage(file, n, out, o, &got);
    } catch (const EImageIOError&) {
        return 0;
    }
    if (out.Empty() || int64_t(out.Width()) * out.Height() > DefaultMaxPixels) std::abort();
    if (o.TargetWidth > 0 && (out.Width() > o.TargetWidth || out.Height() > o.TargetHeight))
        std::abort();
    // The part covers no more than the picture, give or take a scaled pixel at its edges.
    const double slack = 8.0 + 1.0;
    if (!(got.Area.Left >= -slack && got.Area.Top >= -slack && got.Area.Right <= w + slack &&
          got.Area.Bottom <= h + slack && got.Area.Width() > 0 && got.Area.Height() > 0))
        std::abort();
    return 0;
}
