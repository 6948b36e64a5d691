// Printing an A4 card sheet of 1,000 mixed polygon shapes with outlines (a quarter turned,
// some mirrored, flipped or translucent, 33 with a shadow effect), beside QPainter drawing the
// same paths (without the shadows):
//   - exported to PNG at 600 dpi (the page streamed strip by strip into the file) against
//     QPainter drawing into a 600 dpi QImage saved by Qt, unsplit and split into one band per
//     worker;
//   - rendered to an image at 600 dpi, without a file, against QPainter's drawing alone;
//   - printed to PDF at 300 dpi through the band renderer against QPainter drawing the paths
//     onto the QPrinter (vector, one thread) and into a 300 dpi QImage put on the QPrinter.
// And the plain page: 1,000 opaque rectangles, ellipses and 10-point stars (8 to 38 mm, a
// quarter turned, 0.3 mm outline) exported to PNG at 150, 300, 600 and 1200 dpi, and 100 or
// 10,000 of them at 600 dpi, beside QPainter drawing the same paths (antialiased) into an
// RGB32 QImage of the same resolution saved by Qt.
// Ours runs with one worker and with every worker; every iteration starts from new shapes
// (and the peers from new paths), made outside the timing. The one-thread peers hold Qt's
// global thread pool to one thread; the split peers paint every path once on one thread first
// (Qt builds a path's vector form lazily and unsynchronised). For a peak resident set of each
// side on its own, run one benchmark per process (--benchmark_filter).
// Counters: the peak resident set above the start of the benchmark (MB), the peak resident set
// of the whole process so far (MB), bands, the largest band bitmap and the peak of bitmap
// pixels alive (MB); the plain page's exports also the size of the file written (MB).
#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/print/dtpQtPrinter.h"
#include "platform/gfx/Bitmap32.h"

#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr double kDpm600 = 600 / 25.4, kDpm300 = 300 / 25.4;
constexpr int kW600 = 4961, kH600 = 7016, kW300 = 2480, kH300 = 3508;

TMixedOptions PageShapes()
{
    TMixedOptions o;
    o.Effects = true;
    return o;
}

std::unique_ptr<TdtpDocument> MakeDocument()
{
    auto d = std::make_unique<TdtpDocument>();
    TdtpPage* page = d->CurrentPage();
    page->SetPageWidth(210);
    page->SetPageHeight(297);
    for (auto& s : MixedShapes(PageShapes()))
        page->ShapeAdd(std::move(s));
    return d;
}

const std::vector<TQtShape>& PeerShapes(double pxPerMm)
{
    static std::vector<TQtShape> at600, at300;
    std::vector<TQtShape>& v = pxPerMm > 20 ? at600 : at300;
    if (v.empty()) {
        auto shapes = MixedShapes(PageShapes());
        v = QtShapes(shapes, pxPerMm);
    }
    return v;
}

// The plain page: Count opaque rectangles, ellipses and 10-point stars with 0.3 mm outlines.
std::vector<std::unique_ptr<TdtpPolygonShape>> PlainShapes(int32_t count)
{
    std::mt19937 rng(4321);
    std::uniform_real_distribution<float> pos(0, 1), size(8, 38);
    std::vector<std::unique_ptr<TdtpPolygonShape>> out;
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        if (i % 3 == 0) {
            s = std::make_unique<TdtpRectangleShape>();
        } else if (i % 3 == 1) {
            s = std::make_unique<TdtpEllipseShape>();
        } else {
            auto star = std::make_unique<TdtpStarShape>();
            star->SetStarRamiona(10);
            s = std::move(star);
        }
        const float w = size(rng), h = size(rng);
        s->SetDocBounds(pos(rng) * (210 - w), pos(rng) * (297 - h), w, h);
        s->SetFillColor(TColor(rng() & 0xFFFFFF));
        s->SetOutlineWidth(0.3f);
        if (i % 4 == 0) s->SetDocAngle(float(10 + i % 70));
        out.push_back(std::move(s));
    }
    return out;
}

std::unique_ptr<TdtpDocument> MakePlainDocument(int32_t count)
{
    auto d = std::make_unique<TdtpDocument>();
    TdtpPage* page = d->CurrentPage();
    page->SetPageWidth(210);
    page->SetPageHeight(297);
    for (auto& s : PlainShapes(count))
        page->ShapeAdd(std::move(s));
    return d;
}

void SetupPdf(QPrinter& printer, const QString& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void Report(benchmark::State& state, const TPeakRss& rss, const TdtpPage* page)
{
    state.counters["peakRssMB"] = rss.GrowthMB();
    state.counters["processPeakMB"] = rss.ProcessPeakMB();
    state.counters["bitmapPeakMB"] = double(TBitmap32::PeakPixelBytes()) / (1 << 20);
    if (page) {
        state.counters["bands"] = page->LastPrintStatistics().Bands;
        state.counters["largestBandMB"] =
            double(page->LastPrintStatistics().LargestBand) * 4 / (1 << 20);
    }
}

// A new document for every iteration, made outside the timing.
template <class TWork> void EachIterationCold(benchmark::State& state, const TWork& work)
{
    TWorkerLimit limit(int32_t(state.range(0)));
    std::unique_ptr<TdtpDocument> d;
    TPeakRss rss;
    TBitmap32::ResetPeakPixelBytes();
    for (auto _ : state) {
        state.PauseTiming();
        d = MakeDocument();
        rss.Restart();
        state.ResumeTiming();
        work(*d);
    }
    Report(state, rss, d ? d->CurrentPage() : nullptr);
}

void BM_PlakoraExportPng600(benchmark::State& state)
{
    QTemporaryDir dir;
    EachIterationCold(state, [&](TdtpDocument& d) {
        d.CurrentPage()->RenderToImageFile(dir.filePath("p.png"), 600);
    });
}

void QtPng600(benchmark::State& state, int32_t bands)
{
    TQtThreadLimit qt(bands);
    QTemporaryDir dir;
    const auto& shapes = PeerShapes(kDpm600);
    if (bands > 1) PrimePaths([&](QPainter& p) { DrawQtShapes(p, shapes); });
    TPeakRss rss;
    TBitmap32::ResetPeakPixelBytes();
    for (auto _ : state) {
        QImage img = PixelMemoryImage(kW600, kH600, QImage::Format_RGB32); // as ours gets
        img.fill(Qt::white);
        PaintSplit(img, bands, [&](QPainter& p) { DrawQtShapes(p, shapes); });
        img.save(dir.filePath("q.png"), "PNG");
    }
    Report(state, rss, nullptr);
}

// Arg: bands (1: QPainter as it is; more: one band per thread), as in the peers below.
void BM_QtPeerPng600(benchmark::State& state)
{
    QtPng600(state, int32_t(state.range(0)));
}

void BM_PlakoraRenderImage600(benchmark::State& state)
{
    EachIterationCold(state, [&](TdtpDocument& d) {
        const QImage img = d.CurrentPage()->RenderToImage(600);
        benchmark::DoNotOptimize(img.constBits());
    });
}

void QtDraw(benchmark::State& state, int32_t bands, double pxPerMm, int w, int h)
{
    TQtThreadLimit qt(bands);
    const auto& shapes = PeerShapes(pxPerMm);
    if (bands > 1) PrimePaths([&](QPainter& p) { DrawQtShapes(p, shapes); });
    TPeakRss rss;
    for (auto _ : state) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        PaintSplit(img, bands, [&](QPainter& p) { DrawQtShapes(p, shapes); });
        benchmark::DoNotOptimize(img.constBits());
    }
    Report(state, rss, nullptr);
}

void BM_QtPeerDraw600(benchmark::State& state)
{
    QtDraw(state, int32_t(state.range(0)), kDpm600, kW600, kH600);
}

void BM_PlakoraPrintPdf300(benchmark::State& state)
{
    QTemporaryDir dir;
    EachIterationCold(state, [&](TdtpDocument& d) {
        d.SetPrintQuality(pqMedium);
        QPrinter printer(QPrinter::HighResolution);
        SetupPdf(printer, dir.filePath("p.pdf"));
        TdtpQtPrinter port(printer);
        d.SetPrinter(&port);
        d.Print();
        d.SetPrinter(nullptr);
    });
}

void BM_QtVectorPeerPdf300(benchmark::State& state)
{
    TQtThreadLimit qt(1);
    QTemporaryDir dir;
    const auto& shapes = PeerShapes(kDpm300);
    TPeakRss rss;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        SetupPdf(printer, dir.filePath("q.pdf"));
        QPainter p(&printer);
        DrawQtShapes(p, shapes);
    }
    Report(state, rss, nullptr);
}

void QtRasterPdf300(benchmark::State& state, int32_t bands)
{
    TQtThreadLimit qt(bands);
    QTemporaryDir dir;
    const auto& shapes = PeerShapes(kDpm300);
    if (bands > 1) PrimePaths([&](QPainter& ip) { DrawQtShapes(ip, shapes); });
    TPeakRss rss;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        SetupPdf(printer, dir.filePath("r.pdf"));
        QImage img(kW300, kH300, QImage::Format_RGB32);
        img.fill(Qt::white);
        PaintSplit(img, bands, [&](QPainter& ip) { DrawQtShapes(ip, shapes); });
        QPainter p(&printer);
        p.drawImage(0, 0, img);
    }
    Report(state, rss, nullptr);
}

void BM_QtRasterPeerPdf300(benchmark::State& state)
{
    QtRasterPdf300(state, int32_t(state.range(0)));
}

// The pixels of the A4 page at Dpi, as the export sizes it.
QSize A4At(int32_t dpi)
{
    const double dpm = dpi / 25.4;
    return {int(std::nearbyint(210 * dpm)), int(std::nearbyint(297 * dpm))};
}

// Args: dpi, shapes, workers.
void BM_PlakoraExportPlainPng(benchmark::State& state)
{
    const int32_t dpi = int32_t(state.range(0));
    TWorkerLimit limit(int32_t(state.range(2)));
    QTemporaryDir dir;
    std::unique_ptr<TdtpDocument> d;
    TPeakRss rss;
    TBitmap32::ResetPeakPixelBytes();
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        d = MakePlainDocument(int32_t(state.range(1)));
        rss.Restart();
        state.ResumeTiming();
        d->CurrentPage()->RenderToImageFile(dir.filePath("p.png"), float(dpi));
    }
    Report(state, rss, d ? d->CurrentPage() : nullptr);
    state.counters["fileMB"] = double(QFileInfo(dir.filePath("p.png")).size()) / (1 << 20);
}

// Args: dpi, shapes, bands (1: QPainter as it is; more: one band per thread).
void BM_QtPeerExportPlainPng(benchmark::State& state)
{
    const int32_t dpi = int32_t(state.range(0));
    const int32_t bands = int32_t(state.range(2));
    const QSize size = A4At(dpi);
    TQtThreadLimit qt(bands);
    QTemporaryDir dir;
    std::vector<TQtShape> shapes;
    TPeakRss rss;
    for (auto _ : state) {
        state.PauseTiming();
        shapes.clear();
        {
            auto source = PlainShapes(int32_t(state.range(1)));
            shapes = QtShapes(source, dpi / 25.4);
        }
        if (bands > 1) PrimePaths([&](QPainter& p) { DrawQtShapes(p, shapes); });
        rss.Restart();
        state.ResumeTiming();
        // Its pixels on the memory ours gets.
        QImage img = PixelMemoryImage(size, QImage::Format_RGB32);
        img.fill(Qt::white);
        PaintSplit(img, bands, [&](QPainter& p) { DrawQtShapes(p, shapes); });
        img.save(dir.filePath("q.png"), "PNG");
    }
    Report(state, rss, nullptr);
    state.counters["fileMB"] = double(QFileInfo(dir.filePath("q.png")).size()) / (1 << 20);
    // The counters ours has too, so that a CSV report of both in any order has one header: its
    // bands, painted straight into the image (no band bitmap).
    state.counters["bands"] = bands;
    state.counters["largestBandMB"] = 0;
}

// 1,000 shapes at every resolution the exports offer and at 150 dpi; 100 and 10,000 at 600.
void PlainArgs(benchmark::internal::Benchmark* b, const char* split)
{
    b->ArgNames({"dpi", "shapes", split});
    for (auto [dpi, n] : {std::pair{150, 1000}, {300, 1000}, {600, 1000}, {1200, 1000},
                          {600, 100}, {600, 10000}})
        for (int w : {1, int(AllWorkers())})
            b->Args({dpi, n, w});
}

constexpr auto kMs = benchmark::kMillisecond;
BENCHMARK(BM_PlakoraExportPlainPng)
    ->Apply([](benchmark::internal::Benchmark* b) { PlainArgs(b, "workers"); })
    ->Unit(kMs)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_QtPeerExportPlainPng)
    ->Apply([](benchmark::internal::Benchmark* b) { PlainArgs(b, "bands"); })
    ->Unit(kMs)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_PlakoraExportPng600)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QtPeerPng600)->Apply(BandArgs)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlakoraRenderImage600)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QtPeerDraw600)->Apply(BandArgs)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlakoraPrintPdf300)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QtVectorPeerPdf300)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QtRasterPeerPdf300)->Apply(BandArgs)->Unit(kMs)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {.App = TBenchApp::Gui, .ShapeKinds = true});
}
