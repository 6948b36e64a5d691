// The main blurs of the bitmap effect routines on an A4 page at 300 dpi (2480 x 3508), with
// one worker and with every worker, beside peers blurring the same pixels by the same
// variance in the same run: a plain separable box blur in straight C++ (one thread) and
// libvips' gaussblur (one thread and every thread).
//   StackBlur radius r: a tent of 2r + 1 taps, variance r (r + 2) / 6 per direction.
//   ShadowBlur radius r: four running boxes of width r, variance (r² - 1) / 3.
//   A box of odd width w: variance (w² - 1) / 12.
// libvips (through glib) comes before any Qt header, whose "signals" keyword it uses as a name.
#ifdef PLAKORA_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "engine/render/dtpBitmapEffects.h"
#include "platform/gfx/WorkerPool.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace plakora;

namespace {

constexpr int kPageW = 2480, kPageH = 3508;

// A card-like page: a colour gradient with opaque and half-transparent boxes and some noise.
const TBitmap32& Page()
{
    static const TBitmap32 page = [] {
        TBitmap32 b(kPageW, kPageH);
        std::mt19937 rng(3);
        for (int y = 0; y < kPageH; ++y)
            for (int x = 0; x < kPageW; ++x)
                b.SetPixel(x, y,
                           Color32(uint8_t(x * 255 / kPageW), uint8_t(y * 255 / kPageH),
                                   uint8_t((rng() & 63) + 96), uint8_t(x % 600 < 300 ? 255 : 128)));
        for (int i = 0; i < 40; ++i) {
            const int x = int(rng() % (kPageW - 300)), y = int(rng() % (kPageH - 300));
            b.FillRect(x, y, x + 200 + int(rng() % 100), y + 150, rng() | 0xFF000000u);
        }
        return b;
    }();
    return page;
}

void SetCounters(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kPageW * kPageH);
    state.counters["Mpx/s"] = benchmark::Counter(double(kPageW) * kPageH / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StackBlur(benchmark::State& state)
{
    const int radius = int(state.range(0));
    SetBitmapEffectWorkers(int32_t(state.range(1)));
    TBitmap32 b(Page());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(Page().Bits(), Page().Bits() + size_t(kPageW) * kPageH, b.Bits());
        state.ResumeTiming();
        StackBlur(b, radius);
        benchmark::DoNotOptimize(b.Bits());
    }
    SetBitmapEffectWorkers(0);
    SetCounters(state);
}
double StackBlurVariance(int r)
{
    return r * (r + 2) / 6.0;
}

double ShadowBlurVariance(int r)
{
    return (double(r) * r - 1) / 3;
}

// Args: radius, workers (0 = every worker of the pool, 1 = one thread).
BENCHMARK(BM_StackBlur)
    ->Args({10, 0})
    ->Args({50, 0})
    ->Args({10, 1})
    ->Args({50, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ShadowBlur(benchmark::State& state)
{
    const float radius = float(state.range(0));
    SetBitmapEffectWorkers(int32_t(state.range(1)));
    TBitmap32 b(Page());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(Page().Bits(), Page().Bits() + size_t(kPageW) * kPageH, b.Bits());
        AlphaToFixedScaled(&b, 1.0f);
        state.ResumeTiming();
        ShadowBlur(b, radius);
        benchmark::DoNotOptimize(b.Bits());
    }
    SetBitmapEffectWorkers(0);
    SetCounters(state);
}
BENCHMARK(BM_ShadowBlur)
    ->Args({10, 0})
    ->Args({50, 0})
    ->Args({10, 1})
    ->Args({50, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A plain separable box blur of all four channels (one horizontal and one vertical running
// sum of width 2r + 1, edges clamped), one thread: the textbook peer.
void PlainBoxBlur(std::vector<uint32_t>& px, std::vector<uint32_t>& tmp, int w, int h, int r)
{
    const uint32_t d = 2 * r + 1;
    auto pass = [&](const uint32_t* src, uint32_t* dst, int n, int lines, int step, int stride) {
        for (int line = 0; line < lines; ++line) {
            const uint32_t* s = src + size_t(line) * stride;
            uint32_t* o = dst + size_t(line) * stride;
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int k = -r; k <= r; ++k) {
                const uint32_t c = s[size_t(std::clamp(k, 0, n - 1)) * step];
                for (int ch = 0; ch < 4; ++ch)
                    sum[ch] += (c >> (8 * ch)) & 255;
            }
            for (int i = 0; i < n; ++i) {
                o[size_t(i) * step] = (sum[0] / d) | ((sum[1] / d) << 8) | ((sum[2] / d) << 16) |
                                      ((sum[3] / d) << 24);
                const uint32_t in = s[size_t(std::min(i + r + 1, n - 1)) * step];
                const uint32_t out = s[size_t(std::max(i - r, 0)) * step];
                for (int ch = 0; ch < 4; ++ch)
                    sum[ch] += ((in >> (8 * ch)) & 255) - ((out >> (8 * ch)) & 255);
            }
        }
    };
    pass(px.data(), tmp.data(), w, h, 1, w); // rows
    pass(tmp.data(), px.data(), h, w, w, 1); // columns
}

// Args: which of ours to match (0 StackBlur, 1 ShadowBlur), its radius.
void BM_PlainBoxBlur(benchmark::State& state)
{
    // The box of odd width whose variance is nearest to ours.
    const int r = int(state.range(1));
    const double variance = state.range(0) == 0 ? StackBlurVariance(r) : ShadowBlurVariance(r);
    const int radius = std::max(1, int(std::lround((std::sqrt(12 * variance + 1) - 1) / 2)));
    state.SetLabel("box width " + std::to_string(2 * radius + 1) +
                   (state.range(0) == 0 ? ", as StackBlur " : ", as ShadowBlur ") +
                   std::to_string(r));
    std::vector<uint32_t> px(Page().Bits(), Page().Bits() + size_t(kPageW) * kPageH);
    std::vector<uint32_t> tmp(px.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(Page().Bits(), Page().Bits() + px.size(), px.begin());
        state.ResumeTiming();
        PlainBoxBlur(px, tmp, kPageW, kPageH, radius);
        benchmark::DoNotOptimize(px.data());
    }
    SetCounters(state);
}
BENCHMARK(BM_PlainBoxBlur)
    ->ArgNames({"of", "radius"})
    ->Args({0, 10})
    ->Args({0, 50})
    ->Args({1, 10})
    ->Args({1, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef PLAKORA_HAVE_VIPS
// Args: which of ours to match (0 StackBlur, 1 ShadowBlur), its radius, vips threads.
void BM_VipsGaussBlur(benchmark::State& state)
{
    const int r = int(state.range(1));
    const double variance = state.range(0) == 0 ? StackBlurVariance(r) : ShadowBlurVariance(r);
    vips_concurrency_set(int(state.range(2)));
    const TBitmap32& page = Page();
    VipsImage* in = vips_image_new_from_memory(page.Bits(), size_t(kPageW) * kPageH * 4, kPageW,
                                               kPageH, 4, VIPS_FORMAT_UCHAR);
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (vips_gaussblur(in, &out, std::sqrt(variance), "precision", VIPS_PRECISION_INTEGER,
                           nullptr)) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        size_t size = 0;
        void* pixels = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
        g_object_unref(out);
    }
    g_object_unref(in);
    vips_cache_set_max(0);
    state.SetLabel("sigma " + std::to_string(std::sqrt(variance)));
    SetCounters(state);
}
void VipsArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"of", "radius", "threads"});
    for (int of : {0, 1})
        for (int r : {10, 50})
            for (int t : {1, int(ProcessorCount())})
                b->Args({of, r, t});
}
BENCHMARK(BM_VipsGaussBlur)->Apply(VipsArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
#ifdef PLAKORA_HAVE_VIPS
    if (VIPS_INIT(argv[0])) return 1;
    vips_cache_set_max(0); // every iteration computes
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Page();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
