// Every image reader of platform/imageio. The first byte chooses the reader (its value modulo
// 7: 0 JPEG, 1 PNG, 2 TIFF, 3 GIF, 4 BMP, 5 content sniffing with the Qt fallback, 6 header
// only), the JPEG divisor (bits 4-5; for TIFF and GIF the page or frame, 0 to 3, instead:
// that frame is decoded alone, then every frame up to it through one frame reader), the
// orientation (bit 6), a reduced decode to 59 x 59 (bit 3) and the pixel cap (bit 7: the real
// one, else 2^22); the rest is the file. Any input must give pixels within the cap and the
// target, or an EImageIOError, nothing else.
#include "platform/imageio/ImageIO.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static int argc = 1;
    static char name[] = "fuzz_image";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr
                                                                : new QCoreApplication(argc, argv);
    (void)app;
    const uint8_t sel = data[0];
    const uint8_t* file = data + 1;
    const size_t n = size - 1;
    TDecodeOptions o;
    o.MaxPixels = (sel & 0x80) ? DefaultMaxPixels : int64_t(1) << 22;
    o.Divisor = 1 << ((sel >> 4) & 3);
    o.ApplyOrientation = (sel & 0x40) == 0;
    if (sel & 0x08) o.TargetWidth = o.TargetHeight = 59;
    TBitmap32 out;
    TImageInfo info;
    const auto check = [&](const TBitmap32& b) {
        if (int64_t(b.Width()) * b.Height() > o.MaxPixels) std::abort();
        if (o.TargetWidth > 0 && (b.Width() > o.TargetWidth || b.Height() > o.TargetHeight))
            std::abort();
    };
    try {
        switch (sel % 7) {
        case 0: DecodeJpeg(file, n, out, o, &info); break;
        case 1: DecodePng(file, n, out, o, &info); break;
        case 2:
        case 3: {
            o.FrameIndex = o.Divisor == 8 ? 3 : o.Divisor / 2;
            o.Divisor = 1;
            if (sel % 7 == 2)
                DecodeTiff(file, n, out, o, &info);
            else
                DecodeGif(file, n, out, o, &info);
            // The same frames in order through one reader; a frame may fail on its own.
            TImageFrameReader reader(file, n);
            for (int32_t i = 0; i <= o.FrameIndex; ++i) {
                TBitmap32 frame;
                try {
                    (void)reader.Info(i);
                    reader.Decode(i, frame, o);
                    check(frame);
                } catch (const EImageIOError&) {
                }
            }
            break;
        }
        case 4: DecodeBmp(file, n, out, o, &info); break;
        case 5: DecodeImage(file, n, out, o, &info); break;
        default: (void)ReadImageInfo(file, n, false); return 0;
        }
    } catch (const EImageIOError&) {
        return 0;
    }
    check(out);
    if (out.Empty() || info.Width <= 0 || info.Height <= 0) std::abort();
    return 0;
}
