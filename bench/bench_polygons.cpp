// 1,000 polygon shapes of mixed kinds with outlines rendered at 300 dpi onto an A4 page, with
// cold caches (new shapes, nothing built yet) and warm ones (device polygons and caches kept),
// beside QPainter drawing the same fills and outlines (QPainterPath, antialiased) into a
// QImage, unsplit (Qt's global thread pool held to one thread) and split into one band per
// thread (every path painted once on one thread first). Ours runs with one worker and with every
// worker; the page is painted as the screen paints it (turned shapes cached) and as printing
// does (every shape drawn straight, queued with several workers as the band printer queues a
// band). Warm figures have no peer: QPainter redraws everything.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "platform/gfx/Bitmap32.h"

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr int kPageW = 2480, kPageH = 3508;
constexpr float kDpm = 300.0f / 25.4f;

TMixedOptions Options(bool turned)
{
    TMixedOptions o;
    o.Turned = turned;
    return o;
}

void PaintAll(std::vector<std::unique_ptr<TdtpPolygonShape>>& shapes, TBitmap32& page,
              TDeviceType device)
{
    page.Clear(0xFFFFFFFFu);
    const TDeviceContext ctx = DeviceContext(device, kDpm);
    const TFloatRect r{0, 0, kPageW / kDpm, kPageH / kDpm};
    // Printing queues a band's fills with several workers and draws them row group by row
    // group; the page is painted here as one such band.
    TDeferredDrawing queued(page, device == dtPrinter && TWorkerPool::Global().WorkerCount() > 1);
    for (auto& s : shapes)
        s->PaintShapeTo(page, r, ctx, false);
    queued.Run();
}

// Args: turned (every fourth shape), workers.
void ColdArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"turned", "workers"});
    for (int turned : {1, 0})
        for (int w : {1, int(AllWorkers())})
            b->Args({turned, w});
}

void Cold(benchmark::State& state, TDeviceType device)
{
    TWorkerLimit limit(int32_t(state.range(1)));
    TBitmap32 page(kPageW, kPageH);
    for (auto _ : state) {
        state.PauseTiming();
        auto shapes = MixedShapes(Options(state.range(0) != 0));
        state.ResumeTiming();
        PaintAll(shapes, page, device);
        benchmark::DoNotOptimize(page.Bits());
        state.PauseTiming();
        shapes.clear();
        state.ResumeTiming();
    }
}

void BM_PolygonShapes_ColdScreen(benchmark::State& state)
{
    Cold(state, dtScreen);
}
BENCHMARK(BM_PolygonShapes_ColdScreen)
    ->Apply(ColdArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PolygonShapes_ColdPrinted(benchmark::State& state)
{
    Cold(state, dtPrinter);
}
BENCHMARK(BM_PolygonShapes_ColdPrinted)
    ->Apply(ColdArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PolygonShapes_WarmScreen(benchmark::State& state)
{
    TWorkerLimit limit(int32_t(state.range(1)));
    TBitmap32 page(kPageW, kPageH);
    auto shapes = MixedShapes(Options(state.range(0) != 0));
    PaintAll(shapes, page, dtScreen);
    PaintAll(shapes, page, dtScreen); // the second paint gives the caches their uniform maps
    for (auto _ : state) {
        PaintAll(shapes, page, dtScreen);
        benchmark::DoNotOptimize(page.Bits());
    }
    state.SetLabel("warm: caches kept, no peer");
}
BENCHMARK(BM_PolygonShapes_WarmScreen)
    ->Apply(ColdArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Args: turned, bands (1: QPainter as it is; more: one band per thread).
void BM_QPainterPeer(benchmark::State& state)
{
    auto source = MixedShapes(Options(state.range(0) != 0));
    const auto shapes = QtShapes(source, kDpm);
    const int32_t bands = int32_t(state.range(1));
    QImage page(kPageW, kPageH, QImage::Format_ARGB32_Premultiplied);
    TQtThreadLimit qt(bands);
    if (bands > 1) PrimePaths([&](QPainter& p) { DrawQtShapes(p, shapes); });
    for (auto _ : state) {
        page.fill(Qt::white);
        PaintSplit(page, bands, [&](QPainter& p) { DrawQtShapes(p, shapes); });
        benchmark::DoNotOptimize(page.bits());
    }
}
BENCHMARK(BM_QPainterPeer)
    ->ArgNames({"turned", "bands"})
    ->Args({1, 1})
    ->Args({1, AllWorkers()})
    ->Args({0, 1})
    ->Args({0, AllWorkers()})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {.ShapeKinds = true});
}
