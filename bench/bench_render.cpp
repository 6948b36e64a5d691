// Page rendering: a 210 x 297 mm page with 300 rectangles and ellipses, half of them turned,
// at 300 dpi, printed and on the screen's path with new shapes (nothing built yet, in a
// process that has painted the page once before the timing, so that the one-worker run pays
// no first-run costs the others do not; bench_screen_path takes first paints in fresh
// processes) with one worker and with every worker, beside QPainter drawing the same paths
// into a QImage, unsplit and split into one band per thread. Warm figures (caches and device
// polygons kept) and the view's repaints after a move are labelled warm and have no peer:
// QPainter redraws everything.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/render/dtpGraphics.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/gfx/Bitmap32.h"

#include <QApplication>

#include <cmath>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr float kDpm = 300.0f / 25.4f;
constexpr int kW = 2480, kH = 3508;


// New shapes for every iteration, made outside the timing, after one paint outside it.
void PageNewShapes(benchmark::State& st, TDeviceType device)
{
    TWorkerLimit limit(int32_t(st.range(0)));
    TBitmap32 b(kW, kH);
    std::unique_ptr<TdtpDocument> d = std::make_unique<TdtpDocument>();
    FillScreenPage(*d);
    d->CurrentPage()->PaintShapeTo(b, {0, 0, 210, 297}, DeviceContext(device, kDpm), true);
    for (auto _ : st) {
        st.PauseTiming();
        d = std::make_unique<TdtpDocument>();
        FillScreenPage(*d);
        st.ResumeTiming();
        b.Clear(0xFFFFFFFF);
        d->CurrentPage()->PaintShapeTo(b, {0, 0, 210, 297}, DeviceContext(device, kDpm), true);
    }
}

void BM_PageNewShapesPrinted(benchmark::State& st)
{
    PageNewShapes(st, dtPrinter);
}
BENCHMARK(BM_PageNewShapesPrinted)->Apply(WorkerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The screen's path.
void BM_PageNewShapesForScreen(benchmark::State& st)
{
    PageNewShapes(st, dtScreen);
}
BENCHMARK(BM_PageNewShapesForScreen)
    ->Apply(WorkerArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PageWarmCachedForScreen(benchmark::State& st)
{
    TWorkerLimit limit(int32_t(st.range(0)));
    TdtpDocument d;
    FillScreenPage(d);
    TBitmap32 b(kW, kH);
    for (int k = 0; k < 2; ++k) // the second paint builds the caches' uniform maps
        d.CurrentPage()->PaintShapeTo(b, {0, 0, 210, 297}, DeviceContext(dtScreen, kDpm), true);
    for (auto _ : st) {
        b.Clear(0xFFFFFFFF);
        d.CurrentPage()->PaintShapeTo(b, {0, 0, 210, 297}, DeviceContext(dtScreen, kDpm), true);
    }
    st.SetLabel("warm: caches kept, no peer");
}
BENCHMARK(BM_PageWarmCachedForScreen)
    ->Apply(WorkerArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_QtPeerPage(benchmark::State& st)
{
    const int32_t bands = int32_t(st.range(0));
    const auto recipes = ScreenPageRecipes();
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        img.fill(Qt::white);
        PaintSplit(img, bands, [&](QPainter& p) { PaintScreenPage(p, recipes, kDpm); });
    };
    paint();
    for (auto _ : st)
        paint();
}
BENCHMARK(BM_QtPeerPage)
    ->ArgName("bands")
    ->Arg(1)
    ->Arg(AllWorkers())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The view at 100 % zoom on a 1920 x 1080 client: one shape moves, the view repaints.
void BM_ViewRepaintAfterMove(benchmark::State& st)
{
    TWorkerLimit limit(int32_t(st.range(0)));
    st.SetLabel("warm: caches kept, no peer");
    TdtpDocument d;
    FillScreenPage(d);
    TdtpDocumentControl view(&d);
    view.resize(1920, 1080);
    view.show();
    QApplication::processEvents();
    d.SetScreenDpm(96 / 25.4f);
    view.UpdateScrollBounds();
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (int k = 0; k < 2; ++k) { // warm the caches and their uniform maps
        QPainter p(&canvas);
        view.PaintPageTo(p, canvas.rect());
    }
    float x = 10;
    for (auto _ : st) {
        x = x > 100 ? 10 : x + 1;
        d.Shapes(7)->DocMove(x, 20);
        QPainter p(&canvas);
        view.PaintPageTo(p, canvas.rect());
    }
}
BENCHMARK(BM_ViewRepaintAfterMove)->Apply(WorkerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same move as the window handles it: the shape invalidates its old and new places and the
// viewport's paint event repaints that region only.
void BM_ViewPaintEventAfterMove(benchmark::State& st)
{
    TWorkerLimit limit(int32_t(st.range(0)));
    st.SetLabel("warm: caches kept, no peer");
    TdtpDocument d;
    FillScreenPage(d);
    TdtpDocumentControl view(&d);
    view.resize(1920, 1080);
    view.show();
    QApplication::processEvents();
    d.SetScreenDpm(96 / 25.4f);
    view.UpdateScrollBounds();
    view.viewport()->repaint();
    view.viewport()->repaint(); // the second paint builds the caches' uniform maps
    float x = 10;
    for (auto _ : st) {
        x = x > 100 ? 10 : x + 1;
        d.Shapes(7)->DocMove(x, 20);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ViewPaintEventAfterMove)
    ->Apply(WorkerArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {.App = TBenchApp::Gui, .ShapeKinds = true});
}
