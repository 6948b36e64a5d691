// The main blurs of the bitmap effect routines on an A4 page at 300 dpi (2480 x 3508) beside
// their peers in the same run: Qt's QGraphicsBlurEffect rendered through a QGraphicsScene onto
// a QImage, and a plain separable box blur in straight C++ (one thread).
#include "engine/render/dtpBitmapEffects.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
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

// Qt's peer: the page as a pixmap item with a blur effect, the scene rendered onto a QImage.
void BM_QtGraphicsBlurEffect(benchmark::State& state)
{
    const qreal radius = qreal(state.range(0));
    QGraphicsScene scene(0, 0, kPageW, kPageH);
    auto* item = scene.addPixmap(QPixmap::fromImage(Page().ToPremultipliedImage()));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QImage target(kPageW, kPageH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter p(&target);
        scene.render(&p, QRectF(0, 0, kPageW, kPageH), QRectF(0, 0, kPageW, kPageH));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    SetCounters(state);
}
BENCHMARK(BM_QtGraphicsBlurEffect)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void BM_PlainBoxBlur(benchmark::State& state)
{
    const int radius = int(state.range(0));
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
BENCHMARK(BM_PlainBoxBlur)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Page();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
