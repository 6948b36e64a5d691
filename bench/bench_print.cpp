// Printing an A4 card sheet of 1,000 mixed polygon shapes with outlines (a quarter turned,
// some mirrored, flipped or translucent, 33 with a shadow effect), beside QPainter drawing the
// same paths (without the shadows):
//   - exported to PNG at 600 dpi (the page streamed strip by strip into the file) against
//     QPainter drawing into a 600 dpi QImage saved by Qt, unsplit and split into one band per
//     worker;
//   - rendered to an image at 600 dpi, without a file, against QPainter's drawing alone;
//   - printed to PDF at 300 dpi through the band renderer against QPainter drawing the paths
//     onto the QPrinter (vector, one thread) and into a 300 dpi QImage put on the QPrinter.
// Ours runs with one worker and with every worker; every iteration starts from new shapes.
// Counters: the peak resident set above the start of the benchmark (MB), bands, the largest
// band bitmap and the peak of bitmap pixels alive (MB).
#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/print/dtpQtPrinter.h"
#include "platform/gfx/Bitmap32.h"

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
    QTemporaryDir dir;
    const auto& shapes = PeerShapes(kDpm600);
    TPeakRss rss;
    TBitmap32::ResetPeakPixelBytes();
    for (auto _ : state) {
        QImage img(kW600, kH600, QImage::Format_RGB32);
        img.fill(Qt::white);
        PaintSplit(img, bands, [&](QPainter& p) { DrawQtShapes(p, shapes); });
        img.save(dir.filePath("q.png"), "PNG");
    }
    Report(state, rss, nullptr);
}

void BM_QtPeerPng600(benchmark::State& state)
{
    QtPng600(state, 1);
}

void BM_QtPeerPng600Split(benchmark::State& state)
{
    QtPng600(state, AllWorkers());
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
    const auto& shapes = PeerShapes(pxPerMm);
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
    QtDraw(state, 1, kDpm600, kW600, kH600);
}

void BM_QtPeerDraw600Split(benchmark::State& state)
{
    QtDraw(state, AllWorkers(), kDpm600, kW600, kH600);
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
    QTemporaryDir dir;
    const auto& shapes = PeerShapes(kDpm300);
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
    QtRasterPdf300(state, 1);
}

void BM_QtRasterPeerPdf300Split(benchmark::State& state)
{
    QtRasterPdf300(state, AllWorkers());
}

constexpr auto kMs = benchmark::kMillisecond;
BENCHMARK(BM_PlakoraExportPng600)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QtPeerPng600)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QtPeerPng600Split)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlakoraRenderImage600)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QtPeerDraw600)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QtPeerDraw600Split)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlakoraPrintPdf300)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QtVectorPeerPdf300)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QtRasterPeerPdf300)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QtRasterPeerPdf300Split)->Unit(kMs)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {.App = TBenchApp::Gui, .ShapeKinds = true});
}
