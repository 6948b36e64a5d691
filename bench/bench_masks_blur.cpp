// The blur effect and the feather mask beside peers in the same run:
// - the blur effect with radius 10 on an A4 page at 300 dpi (2480 x 3508), on a text's whole
//   rendering (the stack blur alone) and inside a shape's box (the stack blur plus the copies
//   that keep the outline), with one worker and with all, beside the "vips gaussblur" program
//   with the same variance (radius 10: r (r + 2) / 6 = 20, sigma 4.47) on the same pixels, net
//   of a "vips copy" of them (its start and file I/O taken off), one thread and all;
// - a feather mask of 5 mm on a 90 x 50 mm photo shape at 600 dpi: the mask effect's run on
//   the shape's rendering, beside the rendering of the same shape without effects.
#include "BenchPeers.h"
#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/effects/dtpMaskKinds.h"
#include "engine/model/dtpDocument.h"
#include "engine/render/dtpBitmapEffects.h"
#include "platform/gfx/WorkerPool.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr int32_t kPageW = 2480, kPageH = 3508;
constexpr float kDpm300 = 300.0f / 25.4f, kDpm600 = 600.0f / 25.4f;

// A page-sized picture: colour gradients, opaque boxes and grain.
const TBitmap32& Page()
{
    static const TBitmap32 page = [] {
        TBitmap32 b(kPageW, kPageH);
        std::mt19937 rng(5);
        for (int32_t y = 0; y < kPageH; ++y)
            for (int32_t x = 0; x < kPageW; ++x)
                b.SetPixel(x, y,
                           Color32(uint8_t(x * 255 / kPageW), uint8_t(y * 255 / kPageH),
                                   uint8_t((rng() & 63) + 96), 255));
        for (int i = 0; i < 40; ++i) {
            const int32_t x = int32_t(rng() % (kPageW - 300)), y = int32_t(rng() % (kPageH - 300));
            b.FillRect(x, y, x + 200 + int32_t(rng() % 100), y + 150, rng() | 0xFF000000u);
        }
        return b;
    }();
    return page;
}

// A shape painting a picture that fills its box, in a document of its own.
class TPictureShape : public TdtpEffectShape
{
public:
    const TBitmap32* Picture = nullptr;
    void PaintShape(TBitmap32& Bitmap, const TDeviceContext&) override
    {
        const TFloatPoint a = ShapeToFloat({0, 0});
        if (Picture) BlendBitmapAt(*Picture, Bitmap, int32_t(a.X), int32_t(a.Y), 255);
    }
};

struct TShapeRig
{
    TdtpDocument Doc;
    TPictureShape* Shape = nullptr;
    TShapeRig(float WMm, float HMm, const TBitmap32* Picture)
    {
        auto s = std::make_unique<TPictureShape>();
        s->SetDocBounds(0, 0, WMm, HMm);
        s->Picture = Picture;
        Shape = s.get();
        Doc.ShapeAdd(std::move(s));
    }
    // Renders the cache at Dpm; a copy of it (the shape's transform stays that of the run).
    TBitmap32 Render(float Dpm)
    {
        Shape->CacheDropOwn();
        TDeviceContext ctx;
        ctx.ActualDpm = ctx.CacheDpm = Dpm;
        ctx.ForceResolution = true;
        TBitmap32 target(8, 8);
        Shape->PaintCached(target, Shape->CurbedRect(), ctx, true, 1.0f);
        return Shape->CacheDIB() ? TBitmap32(*Shape->CacheDIB()) : TBitmap32();
    }
};

// --- blur ----------------------------------------------------------------------------------

// Args: 0 the whole rendering, 1 inside a shape's box; workers (0 = all).
void BM_BlurEffect10(benchmark::State& state)
{
    SetBitmapEffectWorkers(int32_t(state.range(1)));
    TShapeRig rig(kPageW / kDpm300, kPageH / kDpm300, &Page());
    const bool inBox = state.range(0) == 1;
    TdtpBlurEffect e;
    e.SetBlur(10);
    if (inBox) {
        rig.Render(kDpm300);
        e.SetParent(rig.Shape);
    }
    TDeviceContext ctx;
    TBitmap32 b(Page());
    for (auto _ : state) {
        state.PauseTiming();
        b = Page();
        state.ResumeTiming();
        e.Apply(b, ctx);
        benchmark::DoNotOptimize(b.Bits());
    }
    e.SetParent(nullptr);
    SetBitmapEffectWorkers(0);
    state.SetLabel(inBox ? "inside a shape's box" : "whole rendering");
    Rates(state, int64_t(kPageW) * kPageH);
}
BENCHMARK(BM_BlurEffect10)
    ->ArgNames({"box", "workers"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arg: vips threads (0 = its default, every processor).
void BM_VipsGaussBlurProgram(benchmark::State& state)
{
    const std::string vips = FindProgram({"/usr/bin/vips"});
    if (vips.empty()) {
        state.SkipWithError("libvips-tools is not installed");
        return;
    }
    TPeerFolder dir;
    const std::string raw = dir.File("page.rgba"), in = dir.File("page.v"), out = dir.File("out.v");
    WriteRaw(Page(), raw);
    if (RunTimed({vips, "rawload", raw, in, std::to_string(kPageW), std::to_string(kPageH), "4"}) <
        0) {
        state.SkipWithError("vips rawload failed");
        return;
    }
    const double sigma = std::sqrt(10.0 * 12.0 / 6.0);
    std::vector<std::string> work = {vips, "gaussblur", in, out, std::to_string(sigma)};
    std::vector<std::string> copy = {vips, "copy", in, out};
    const std::string threads = "--vips-concurrency=" + std::to_string(state.range(0));
    if (state.range(0) > 0) {
        work.push_back(threads);
        copy.push_back(threads);
    }
    RunNetOf(state, work, copy, ("sigma " + std::to_string(sigma) + ", net of vips copy").c_str());
    Rates(state, int64_t(kPageW) * kPageH);
}
BENCHMARK(BM_VipsGaussBlurProgram)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// --- feather -------------------------------------------------------------------------------

// A 90 x 50 mm photo at 600 dpi.
const TBitmap32& Photo()
{
    static const TBitmap32 photo = [] {
        const int32_t w = int32_t(std::lround(90 * kDpm600)),
                      h = int32_t(std::lround(50 * kDpm600));
        TBitmap32 b(w, h);
        std::mt19937 rng(11);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                b.SetPixel(x, y,
                           Color32(uint8_t(60 + x / 20), uint8_t(90 + y / 12),
                                   uint8_t(100 + (rng() & 31)), 255));
        return b;
    }();
    return photo;
}

// Arg: 1 with the feather mask, 0 the same shape's rendering without effects (the peer).
void BM_FeatherMask5mm(benchmark::State& state)
{
    TShapeRig rig(90, 50, &Photo());
    auto* mask = new TdtpMaskEffect;
    rig.Shape->EffectAdd(std::unique_ptr<TdtpEffect>(mask));
    auto feather = std::make_unique<TdtpFeatherMask>();
    feather->SetFeather(5.0f / 90.0f); // of the larger side
    mask->MaskAdd(std::move(feather));
    mask->SetEnabled(false);
    const TBitmap32 plain = rig.Render(kDpm600);
    const bool masked = state.range(0) == 1;
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = kDpm600;
    TBitmap32 b(plain);
    for (auto _ : state) {
        if (masked) {
            state.PauseTiming();
            b = plain;
            state.ResumeTiming();
            mask->Apply(b, ctx);
            benchmark::DoNotOptimize(b.Bits());
        } else {
            b = rig.Render(kDpm600);
            benchmark::DoNotOptimize(b.Bits());
        }
    }
    state.SetLabel((masked ? "mask effect run on " : "rendering without effects, ") +
                   std::to_string(plain.Width()) + " x " + std::to_string(plain.Height()));
    Rates(state, int64_t(plain.Width()) * plain.Height());
}
BENCHMARK(BM_FeatherMask5mm)
    ->ArgName("masked")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The documents' timers need an application object.
    QCoreApplication app(argc, argv);
    Page();
    Photo();
    return RunEngineBenchmarks(argc, argv);
}
