// Reads arbitrary bytes as a gradient file: a file either fails with an error or gives values
// whose stop positions lie in 0 .. 1 and whose counts are capped; applied to a gradient effect
// they are written and read back unchanged, and on the gradient builder's strips they make
// segments that never run backwards, which paint without leaving their bitmap.
#include "engine/effects/dtpGradientEffect.h"
#include "engine/model/dtpEngine.h"
#include "panels/gradients/GradStrip.h"
#include "panels/gradients/GradientFile.h"
#include "panels/gradients/GradientPaint.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <exception>

using namespace plakora;

namespace {

void CheckStops(const std::vector<TGradientStop>& Stops)
{
    if (Stops.size() > size_t(TdtpColorStopList::MaxStops)) std::abort();
    for (const TGradientStop& s : Stops)
        if (!(s.Position >= 0 && s.Position <= 1)) std::abort();
}

void CheckStrip(const TdtpColorStopList& Stops, bool Opacity)
{
    TGradStrip strip(Opacity);
    strip.PutStops(Stops);
    strip.Rebuild(strip.Segments());
    const TsGradArray g = strip.Segments();
    int64_t sum = 0;
    for (const TsGradPie& s : g) {
        if (s.Percent < 0) std::abort();
        sum += s.Percent;
    }
    if (sum > TGradStrip::MaxX) std::abort();
    TdtpColorStopList back;
    SegmentsToStops(g, back);
    for (int32_t i = 0; i < back.Count(); ++i) {
        const double p = back.GetStop(i)->Position();
        if (!(p >= 0 && p <= 1)) std::abort();
    }
    TBitmap32 b(37, 5);
    TByteMap m(37, 5);
    PaintGradientToBitmap(b, {-3, 1, 80, 9}, g);
    PaintGradientToImage(m, {2, -4, 41, 5}, g);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    InitializeEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TGradientFileValues v;
    try {
        v = ReadGradientBytes(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    } catch (const std::exception&) {
        return 0;
    }
    CheckStops(v.Stops);
    CheckStops(v.StopsAlpha);
    TdtpGradientEffect e;
    ApplyGradientValues(v, e);
    e.BuildPalette();
    const QByteArray written = GradientFileBytes(e);
    TdtpGradientEffect back;
    ApplyGradientValues(ReadGradientBytes(written), back);
    if (GradientFileBytes(back) != written) std::abort();
    CheckStrip(e.Stops(), false);
    CheckStrip(e.StopsAlpha(), true);
    return 0;
}
