// Hot paths of the graphics layer beside their Qt peers, measured in the same run: polygon
// fill, transformed sampling, Lanczos downscaling and the worker pool's speed-up. Ours runs
// with one worker and with every worker; a peer that QPainter can split (bands of the target
// on one thread each) also runs split over as many threads, having painted each path once on
// one thread first; a peer on one thread holds Qt's global thread pool to one thread.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/render/dtpSampler.h"
#include "engine/render/dtpTransform.h"
#include "platform/gfx/Polygon32.h"
#include "platform/gfx/Resamplers.h"
#include "platform/gfx/WorkerPool.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace plakora;

namespace {

constexpr int kPageW = 2480, kPageH = 3508;

TArrayOfArrayOfFloatPoint BigStar()
{
    // 5,000 points alternating between two radii, spread over the page.
    TArrayOfFloatPoint c;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double r = (i % 2) ? 1200.0 : 500.0;
        c.push_back({static_cast<float>(kPageW / 2 + r * std::cos(a)),
                     static_cast<float>(kPageH / 2 + 1.4 * r * std::sin(a))});
    }
    return {c};
}

std::vector<TArrayOfArrayOfFloatPoint> Glyphs()
{
    return bench::SmallGlyphShapes(kPageW, kPageH);
}

QPainterPath ToPath(const TArrayOfArrayOfFloatPoint& contours, TPolyFillMode mode)
{
    QPainterPath path;
    path.setFillRule(mode == pfAlternate ? Qt::OddEvenFill : Qt::WindingFill);
    for (const auto& c : contours) {
        path.moveTo(c[0].X, c[0].Y);
        for (size_t i = 1; i < c.size(); ++i)
            path.lineTo(c[i].X, c[i].Y);
        path.closeSubpath();
    }
    return path;
}

void FillStarOurs(benchmark::State& state)
{
    const auto mode = static_cast<TPolyFillMode>(state.range(0));
    bench::TWorkerLimit limit(int32_t(state.range(1)));
    TBitmap32 page(kPageW, kPageH);
    TPolygon32 p;
    p.SetPoints(BigStar());
    p.SetFillMode(mode);
    for (auto _ : state) {
        p.DrawFill(page, 0xC0204080u);
        benchmark::ClobberMemory();
    }
}

// QPainter's worst case (a long outline on every row): shown for what it is, not as a ratio.
void FillStarQt(benchmark::State& state)
{
    const auto mode = static_cast<TPolyFillMode>(state.range(0));
    QImage page(kPageW, kPageH, QImage::Format_ARGB32_Premultiplied);
    page.fill(0);
    const QPainterPath path = ToPath(BigStar(), mode);
    bench::TQtThreadLimit qt(1);
    for (auto _ : state) {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, QColor(0x20, 0x40, 0x80, 0xC0));
        painter.end();
        benchmark::ClobberMemory();
    }
    state.SetLabel("QPainter's pathological case, no peer");
}

void FillGlyphsOurs(benchmark::State& state)
{
    const auto mode = static_cast<TPolyFillMode>(state.range(0));
    bench::TWorkerLimit limit(int32_t(state.range(1)));
    TBitmap32 page(kPageW, kPageH);
    std::vector<TPolygon32> polys;
    for (auto& g : Glyphs()) {
        polys.emplace_back();
        polys.back().SetPoints(g);
        polys.back().SetFillMode(mode);
    }
    for (auto _ : state) {
        for (const auto& p : polys)
            p.DrawFill(page, 0xFF000000u);
        benchmark::ClobberMemory();
    }
}

// Bands = 1: QPainter as it is; more: the page cut into that many bands, one thread each.
void FillGlyphsQt(benchmark::State& state)
{
    const auto mode = static_cast<TPolyFillMode>(state.range(0));
    const int32_t bands = int32_t(state.range(1));
    QImage page(kPageW, kPageH, QImage::Format_ARGB32_Premultiplied);
    page.fill(0);
    std::vector<QPainterPath> paths;
    for (auto& g : Glyphs())
        paths.push_back(ToPath(g, mode));
    auto draw = [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& p : paths)
            painter.fillPath(p, Qt::black);
    };
    bench::TQtThreadLimit qt(bands);
    if (bands > 1) bench::PrimePaths(draw);
    for (auto _ : state) {
        bench::PaintSplit(page, bands, draw);
        benchmark::ClobberMemory();
    }
}

TBitmap32 Photo(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 7 + y), uint8_t(x ^ y), uint8_t(y * 3), 255));
    return b;
}

TdtpTransform SampleTransform()
{
    TdtpTransform t;
    t.Rotate(17, 1000, 750);
    t.Scale(1.1, 1.1);
    t.Translate(150, 200);
    return t;
}

void SampleOurs(benchmark::State& state)
{
    bench::TWorkerLimit limit(int32_t(state.range(0)));
    const TBitmap32 src = Photo(2000, 1500);
    TBitmap32 dst(2600, 2300);
    const TdtpTransform t = SampleTransform();
    TdtpMapSampler s;
    s.SetOverSampling(1);
    s.SetDest(&dst);
    s.SetMap(&src);
    s.SetTransform(&t);
    for (auto _ : state) {
        s.SampleRect(TFloatRect{0, 0, 2000, 1500});
        benchmark::ClobberMemory();
    }
}

void SampleQt(benchmark::State& state)
{
    const int32_t bands = int32_t(state.range(0));
    const QImage src = Photo(2000, 1500).ToPremultipliedImage();
    QImage dst(2600, 2300, QImage::Format_ARGB32_Premultiplied);
    dst.fill(0);
    const TdtpMatrix m = SampleTransform().Matrix();
    const QTransform qt(m.A, m.B, m.C, m.D, m.E, m.F);
    bench::TQtThreadLimit threads(bands);
    for (auto _ : state) {
        bench::PaintSplit(dst, bands, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(qt, true); // before the band's own shift
            painter.drawImage(0, 0, src);
        });
        benchmark::ClobberMemory();
    }
}

void LanczosOurs(benchmark::State& state)
{
    bench::TWorkerLimit limit(int32_t(state.range(0)));
    const TBitmap32 src = Photo(4000, 3000);
    TBitmap32 dst(1000, 750);
    const auto r = CreateResampler(sfLanczos);
    for (auto _ : state) {
        StretchTransfer(dst, dst.BoundsRect(), dst.BoundsRect(), src, src.BoundsRect(), *r,
                        dmOpaque);
        benchmark::ClobberMemory();
    }
}

// Qt's smooth scaling on one thread, from premultiplied pixels (its own format, so the peer's
// time holds no conversion).
void ScaledQt(benchmark::State& state)
{
    const QImage src = Photo(4000, 3000).ToPremultipliedImage();
    bench::TQtThreadLimit qt(1);
    for (auto _ : state) {
        QImage out = src.scaled(1000, 750, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
}

void PoolRows(benchmark::State& state)
{
    // Per-pixel work of an effect: blend a row over another, 2480 x 3508.
    const int32_t workers = static_cast<int32_t>(state.range(0));
    TBitmap32 a = Photo(kPageW, kPageH), b(kPageW, kPageH);
    for (auto _ : state) {
        TWorkerPool::Global().ForEachRow(
            0, kPageH,
            [&](int32_t y, int32_t) {
                const TColor32* s = a.ScanLine(y);
                TColor32* d = b.ScanLine(y);
                for (int32_t x = 0; x < kPageW; ++x)
                    d[x] = MergeRegEx(SetAlpha(s[x], uint8_t(x)), d[x], 200);
            },
            workers);
        benchmark::ClobberMemory();
    }
}

// Args {fill mode, workers} for ours and {fill mode, bands} for QPainter.
void ModeAndWorkers(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"mode", "workers"});
    for (int mode : {int(pfAlternate), int(pfWinding)})
        for (int w : {1, int(bench::AllWorkers())})
            b->Args({mode, w});
}

void ModeAndBands(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"mode", "bands"});
    for (int mode : {int(pfAlternate), int(pfWinding)})
        for (int w : {1, int(bench::AllWorkers())})
            b->Args({mode, w});
}

void Bands(benchmark::internal::Benchmark* b)
{
    b->ArgName("bands")->Arg(1)->Arg(bench::AllWorkers());
}

} // namespace

constexpr auto kMs = benchmark::kMillisecond;
BENCHMARK(FillStarOurs)->Apply(ModeAndWorkers)->Unit(kMs)->UseRealTime();
BENCHMARK(FillStarQt)->ArgName("mode")->Arg(pfAlternate)->Arg(pfWinding)->Unit(kMs);
BENCHMARK(FillGlyphsOurs)->Apply(ModeAndWorkers)->Unit(kMs)->UseRealTime();
BENCHMARK(FillGlyphsQt)->Apply(ModeAndBands)->Unit(kMs)->UseRealTime();
BENCHMARK(SampleOurs)->Apply(bench::WorkerArgs)->Unit(kMs)->UseRealTime();
BENCHMARK(SampleQt)->Apply(Bands)->Unit(kMs)->UseRealTime();
BENCHMARK(LanczosOurs)->Apply(bench::WorkerArgs)->Unit(kMs)->UseRealTime();
BENCHMARK(ScaledQt)->Unit(kMs)->UseRealTime();
BENCHMARK(PoolRows)->Apply(bench::WorkerArgs)->Unit(kMs)->UseRealTime();

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv);
}
