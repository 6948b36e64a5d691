// Colour, proof and fill effects beside their peers in the same run:
// - the CMYK proof of a 24-megapixel picture (sRGB through ghostscript's CMYK press back to
//   sRGB, relative colorimetric), beside Little CMS's own "tificc" proofing the same picture
//   with the same two profiles and intent, net of a "tificc" run without the proof (its start,
//   the TIFF reading and writing and its own plain sRGB-to-sRGB pass taken off, so the peer's
//   figure is, if anything, too low);
// - a 9-stop gradient over an A4 page at 300 dpi (2480 x 3508), palette built anew each time,
//   beside ImageMagick's "convert -size ... gradient:", net of "convert -size ... xc:" writing
//   the same raw output;
// - the brightness/contrast and HSL effects and the texture on 4000 x 3000, one worker beside
//   all.
// The peers run only when /usr/bin has them; their figures are warm.
#include "BenchPeers.h"
#include "IccProfiles.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/effects/dtpTextureEffect.h"
#include "engine/render/dtpBitmapEffects.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/shapes/dtpPolygonShape.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cmath>
#include <random>

using namespace plakora;
using namespace plakora::bench;

namespace {

const char* const kRgbProfile = "/usr/share/color/icc/colord/sRGB.icc";
const char* const kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// A colourful picture: hue sweeps across, saturation and lightness down, some grain.
TBitmap32 ColourfulPicture(int32_t w, int32_t h, uint32_t seed)
{
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t n = int32_t(rng() % 7) - 3;
            const double t = double(x) / w, u = double(y) / h;
            b.SetPixel(x, y,
                       Color32(ClampByte(int32_t(255 * (0.5 + 0.5 * std::sin(6.28 * t))) + n),
                               ClampByte(int32_t(255 * u) + n),
                               ClampByte(int32_t(255 * (0.5 + 0.5 * std::cos(9.0 * t * u))) + n)));
        }
    return b;
}

const TBitmap32& Picture24Mpx()
{
    static const TBitmap32 p = ColourfulPicture(6000, 4000, 3);
    return p;
}

const TBitmap32& Picture12Mpx()
{
    static const TBitmap32 p = ColourfulPicture(4000, 3000, 5);
    return p;
}

// --- the CMYK proof ------------------------------------------------------------------------

void BM_CmykProof24Mpx(benchmark::State& state)
{
    SetBitmapEffectWorkers(int32_t(state.range(0)));
    TdtpCMYKEffect e;
    e.Setsrcprofile(kRgbProfile);
    e.Setdestprofile(kCmykProfile);
    e.Setintentprofile("1");
    if (!e.HasTransform()) {
        state.SkipWithError(e.ProofError().toStdString().c_str());
        return;
    }
    TBitmap32 b(Picture24Mpx());
    for (auto _ : state) {
        state.PauseTiming();
        b = Picture24Mpx();
        state.ResumeTiming();
        e.Apply(b, TDeviceContext{});
        benchmark::DoNotOptimize(b.Bits());
    }
    SetBitmapEffectWorkers(0);
    Rates(state, int64_t(b.Width()) * b.Height());
}
// Arg: workers (0 = the rasterizer worker count, 1 = one thread).
BENCHMARK(BM_CmykProof24Mpx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TificcProofPeer(benchmark::State& state)
{
    const std::string tificc = FindProgram({"/usr/bin/tificc"});
    if (tificc.empty()) {
        state.SkipWithError("tificc is not installed in /usr/bin");
        return;
    }
    TPeerFolder dir;
    const std::string in = dir.File("in.tif"), out = dir.File("out.tif");
    if (!WriteRgbTiff(Picture24Mpx(), in)) {
        state.SkipWithError("the TIFF could not be written");
        return;
    }
    const std::string src = std::string("-i") + kRgbProfile, same = std::string("-o") + kRgbProfile;
    RunNetOf(state, {tificc, src, same, std::string("-p") + kCmykProfile, "-t1", "-m0", in, out},
             {tificc, src, same, in, out}, "warm, net of the same run without the proof");
    Rates(state, int64_t(Picture24Mpx().Width()) * Picture24Mpx().Height());
}
BENCHMARK(BM_TificcProofPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// --- the gradient --------------------------------------------------------------------------

constexpr int32_t kA4W = 2480, kA4H = 3508;

void BM_Gradient9StopsA4(benchmark::State& state)
{
    SetBitmapEffectWorkers(int32_t(state.range(0)));
    TdtpGradientEffect g;
    g.SetPaletteMethod(pmColorStops);
    g.SetDirection(1);
    for (int32_t i = 0; i < 9; ++i)
        g.Stops().AddStop(Color32(uint8_t(30 * i), uint8_t(255 - 25 * i), uint8_t(90 + 15 * i)),
                          i / 8.0);
    TBitmap32 b(kA4W, kA4H);
    b.Clear(0xFF000000u);
    for (auto _ : state) {
        g.Changed(); // the palette is built anew every time
        g.Apply(b, TDeviceContext{});
        benchmark::DoNotOptimize(b.Bits());
    }
    SetBitmapEffectWorkers(0);
    Rates(state, int64_t(kA4W) * kA4H);
}
BENCHMARK(BM_Gradient9StopsA4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageMagickGradientPeer(benchmark::State& state)
{
    const std::string im = ImageMagick();
    if (im.empty()) {
        state.SkipWithError("ImageMagick is not installed in /usr/bin");
        return;
    }
    TPeerFolder dir;
    const std::string out = "rgba:" + dir.File("out.rgba");
    const std::string size = std::to_string(kA4W) + "x" + std::to_string(kA4H);
    RunNetOf(state, {im, "-size", size, "-depth", "8", "gradient:#1EFF5A-#F037FF", out},
             {im, "-size", size, "-depth", "8", "xc:#1EFF5A", out},
             "warm, net of writing a plain image");
    Rates(state, int64_t(kA4W) * kA4H);
}
BENCHMARK(BM_ImageMagickGradientPeer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// --- colour effects and the texture on 12 megapixels ---------------------------------------

template <class E> void RunOn12Mpx(benchmark::State& state, E& effect, const TDeviceContext& ctx)
{
    SetBitmapEffectWorkers(int32_t(state.range(0)));
    TBitmap32 b(Picture12Mpx());
    for (auto _ : state) {
        state.PauseTiming();
        b = Picture12Mpx();
        state.ResumeTiming();
        effect.Apply(b, ctx);
        benchmark::DoNotOptimize(b.Bits());
    }
    SetBitmapEffectWorkers(0);
    Rates(state, int64_t(b.Width()) * b.Height());
}

void BM_BrightContr12Mpx(benchmark::State& state)
{
    TdtpBrightContrEffect e;
    e.SetBrightness(10);
    e.SetContrast(1.2f);
    RunOn12Mpx(state, e, TDeviceContext{});
}
BENCHMARK(BM_BrightContr12Mpx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HSLAdjust12Mpx(benchmark::State& state)
{
    TdtpHSLAdjustEffect e;
    e.SetHue(0.1f);
    e.SetSaturation(-0.2f);
    e.SetLightness(0.05f);
    RunOn12Mpx(state, e, TDeviceContext{});
}
BENCHMARK(BM_HSLAdjust12Mpx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1000 x 1000 texture on a 4000 x 3000 rendering of a shape (84.7 x 63.5 mm at 1200 dpi),
// tiled at 300 dpi (tiles of 4000 x 4000 pixels) and stretched over the box.
void BM_Texture12Mpx(benchmark::State& state)
{
    const float dpm = 1200 / 25.4f;
    TdtpRectangleShape shape;
    shape.SetDocBounds(0, 0, 4000 / dpm, 3000 / dpm);
    auto texture = std::make_unique<TdtpTextureEffect>();
    TdtpTextureEffect* e = texture.get();
    const TBitmap32 image = ColourfulPicture(1000, 1000, 11);
    e->Texture()->LoadFromBitmap(&image, ".png");
    e->SetRenderDpm(300 / 25.4f);
    e->SetTiled(state.range(1) != 0);
    shape.EffectAdd(std::move(texture));
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = dpm;
    ctx.Quality = dtpsfLinear;
    RunOn12Mpx(state, *e, ctx);
}
// Args: workers, tiled (1) or stretched (0).
BENCHMARK(BM_Texture12Mpx)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunEngineBenchmarks(argc, argv);
}
