// The gradient builder's painter on a card: a gradient of 1000 stops (1000 ramps) painted
// across a 90 x 50 mm card at 600 dpi (2126 x 1181), beside Qt's raster engine filling the
// same image with a QLinearGradient of the same 1000 stops; and the opacity painter over the
// same card's 8-bit map.
#include "BenchMain.h"
#include "BenchPeers.h"
#include "panels/gradients/GradientPaint.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <random>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr int32_t kW = 2126; // 90 mm at 600 dpi
constexpr int32_t kH = 1181; // 50 mm at 600 dpi
constexpr int kStops = 1000;

// 1000 ramps between random colours whose widths add up to the whole extent.
TsGradArray ManyStops(int32_t Mode)
{
    std::mt19937 rng(7);
    std::vector<TColor> colours(kStops + 1);
    for (TColor& c : colours)
        c = TColor(rng() & 0xFFFFFF);
    TsGradArray g;
    for (int i = 0; i < kStops; ++i)
        g.push_back({colours[size_t(i)], colours[size_t(i + 1)],
                     (i + 1) * GradExtent / kStops - i * GradExtent / kStops, Mode, 0});
    return g;
}

void BM_PaintGradient1000Stops(benchmark::State& state)
{
    const TsGradArray g = ManyStops(gmHorizontal);
    TBitmap32 b(kW, kH);
    for (auto _ : state) {
        PaintGradientToBitmap(b, {0, 0, kW, kH}, g);
        benchmark::DoNotOptimize(b.Bits());
    }
    Rates(state, int64_t(kW) * kH);
}
BENCHMARK(BM_PaintGradient1000Stops)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same stops through QLinearGradient: a stop at the start of every ramp at the position
// the widths add up to, the last colour at the end.
void BM_QLinearGradient1000StopsPeer(benchmark::State& state)
{
    const TsGradArray g = ManyStops(gmHorizontal);
    QGradientStops stops;
    int32_t sum = 0;
    for (const TsGradPie& s : g) {
        const uint32_t c = uint32_t(s.Color1);
        stops.append({double(sum) / GradExtent,
                      QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF))});
        sum += s.Percent;
    }
    const uint32_t last = uint32_t(g.back().Color2);
    stops.append(
        {1.0, QColor(int(last & 0xFF), int((last >> 8) & 0xFF), int((last >> 16) & 0xFF))});
    QLinearGradient lg(0, 0, kW, 0);
    lg.setStops(stops);
    QImage image(kW, kH, QImage::Format_ARGB32);
    for (auto _ : state) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(image.rect(), lg);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    Rates(state, int64_t(kW) * kH);
}
BENCHMARK(BM_QLinearGradient1000StopsPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintOpacity1000Stops(benchmark::State& state)
{
    TsGradArray g = ManyStops(gmOpacity);
    TByteMap m(kW, kH);
    for (auto _ : state) {
        PaintGradientToImage(m, {0, 0, kW, kH}, g);
        benchmark::DoNotOptimize(m.Bits());
    }
    Rates(state, int64_t(kW) * kH);
}
BENCHMARK(BM_PaintOpacity1000Stops)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    TBenchMainOptions o;
    o.App = TBenchApp::Gui;
    return RunEngineBenchmarks(argc, argv, o);
}
