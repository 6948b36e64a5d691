// Printing an A4 page with 300 filled shapes: at 300 dpi to PDF through the band renderer and
// rendered to a PNG at 600 dpi, beside their peers in the same run: QPainter drawing the same
// shapes straight onto a QPrinter (vector), QPainter drawing them into a 300 dpi QImage that
// goes onto the QPrinter (raster), and QPainter drawing them into a 600 dpi QImage saved by Qt.
// Counters: bands, the largest band bitmap in MB, and the growth of the peak resident set.
#include "Polygon32.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/print/dtpQtPrinter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>

using namespace plakora;

namespace {

class TBenchFillShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TBenchFillShape)
public:
    TColor32 Color = 0xFFFF0000;
    void PaintShape(TBitmap32& b, const TDeviceContext&) override
    {
        TPolygon32 p;
        for (const TFloatPoint& c : GetCorners())
            p.Add(ShapeToFloat(c));
        p.DrawFill(b, Color);
    }
};
DTP_IMPLEMENT_SHAPE_CLASS(TBenchFillShape)

struct TBox
{
    float L, T, W, H;
    TColor32 C;
};

const std::vector<TBox>& Boxes()
{
    static const std::vector<TBox> boxes = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(0, 190), y(0, 277), s(4, 40);
        std::uniform_int_distribution<uint32_t> c(0, 0xFFFFFF);
        std::vector<TBox> v;
        for (int i = 0; i < 300; ++i)
            v.push_back({x(rng), y(rng), s(rng), s(rng), 0xFF000000u | c(rng)});
        return v;
    }();
    return boxes;
}

std::unique_ptr<TdtpDocument> MakeDocument()
{
    auto d = std::make_unique<TdtpDocument>();
    TdtpPage* page = d->CurrentPage();
    page->SetPageWidth(210);
    page->SetPageHeight(297);
    for (const TBox& b : Boxes()) {
        auto s = std::make_unique<TBenchFillShape>();
        s->SetDocBounds(b.L, b.T, b.W, b.H);
        s->Color = b.C;
        page->ShapeAdd(std::move(s));
    }
    return d;
}

long MaxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void SetupPdf(QPrinter& printer, const QString& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void DrawBoxes(QPainter& p, double pxPerMm)
{
    p.setPen(Qt::NoPen);
    p.setRenderHint(QPainter::Antialiasing);
    for (const TBox& b : Boxes()) {
        p.setBrush(QColor::fromRgb(b.C));
        p.drawRect(QRectF(b.L * pxPerMm, b.T * pxPerMm, b.W * pxPerMm, b.H * pxPerMm));
    }
}

void Report(benchmark::State& state, long rss0, const TdtpPage* page)
{
    state.counters["peakRssGrowthMB"] = double(MaxRssKb() - rss0) / 1024;
    if (page) {
        state.counters["bands"] = page->LastPrintStatistics().Bands;
        state.counters["largestBandMB"] =
            double(page->LastPrintStatistics().LargestBand) * 4 / (1 << 20);
        state.counters["budgetPixels"] = double(page->LastPrintStatistics().Budget);
    }
}

void BM_PlakoraPrintPdf300(benchmark::State& state)
{
    QTemporaryDir dir;
    auto d = MakeDocument();
    d->SetPrintQuality(pqMedium);
    const long rss0 = MaxRssKb();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        SetupPdf(printer, dir.filePath("p.pdf"));
        TdtpQtPrinter port(printer);
        d->SetPrinter(&port);
        d->Print();
        d->SetPrinter(nullptr);
    }
    Report(state, rss0, d->CurrentPage());
}

void BM_QtVectorPeerPdf300(benchmark::State& state)
{
    QTemporaryDir dir;
    const long rss0 = MaxRssKb();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        SetupPdf(printer, dir.filePath("q.pdf"));
        QPainter p(&printer);
        DrawBoxes(p, 300 / 25.4);
    }
    Report(state, rss0, nullptr);
}

void BM_QtRasterPeerPdf300(benchmark::State& state)
{
    QTemporaryDir dir;
    const long rss0 = MaxRssKb();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        SetupPdf(printer, dir.filePath("r.pdf"));
        QImage img(2480, 3508, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter ip(&img);
            DrawBoxes(ip, 300 / 25.4);
        }
        QPainter p(&printer);
        p.drawImage(0, 0, img);
    }
    Report(state, rss0, nullptr);
}

void BM_PlakoraRenderPng600(benchmark::State& state)
{
    QTemporaryDir dir;
    auto d = MakeDocument();
    const long rss0 = MaxRssKb();
    for (auto _ : state)
        d->CurrentPage()->RenderToImageFile(dir.filePath("p.png"), 600);
    Report(state, rss0, d->CurrentPage());
}

void BM_QtPeerPng600(benchmark::State& state)
{
    QTemporaryDir dir;
    const long rss0 = MaxRssKb();
    for (auto _ : state) {
        QImage img(4961, 7016, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            DrawBoxes(p, 600 / 25.4);
        }
        img.save(dir.filePath("q.png"), "PNG");
    }
    Report(state, rss0, nullptr);
}

// Registered from the smallest expected peak upwards: the peak resident set only grows.
BENCHMARK(BM_QtVectorPeerPdf300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlakoraPrintPdf300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QtRasterPeerPdf300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlakoraRenderPng600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_QtPeerPng600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
