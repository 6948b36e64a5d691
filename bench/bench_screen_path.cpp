// The page paths the view and the printer take, beside QPainter in the same run, ours with one
// worker and with every worker:
// - the screen's path of an A4 page at 300 dpi with 300 rectangles and ellipses, half of them
//   turned (new shapes each time: the turned ones are cached, then sampled) beside QPainter
//   drawing the same paths into a QImage, unsplit and in one band per thread;
// - a 90 x 50.8 mm card with a 24-megapixel photo dropped on it and cropped to its middle two
//   thirds, printed at 600 dpi through the band printer to PDF, beside QPainter drawing the
//   same crop of the same decoded photo into a 600 dpi image put on a PDF printer.
// Qt's global thread pool is held to one thread in the one-thread peers.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/print/dtpQtPrinter.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/gfx/Bitmap32.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr auto kMs = benchmark::kMillisecond;

// ---- the screen's path of a page --------------------------------------------------------------

constexpr float kDpm = 300.0f / 25.4f;
constexpr int kW = 2480, kH = 3508;


void BM_ScreenPathOurs(benchmark::State& st)
{
    TWorkerLimit limit(int32_t(st.range(0)));
    TBitmap32 b(kW, kH);
    std::unique_ptr<TdtpDocument> d;
    for (auto _ : st) {
        st.PauseTiming();
        d = std::make_unique<TdtpDocument>();
        FillScreenPage(*d);
        st.ResumeTiming();
        b.Clear(0xFFFFFFFF);
        d->CurrentPage()->PaintShapeTo(b, {0, 0, 210, 297}, DeviceContext(dtScreen, kDpm), true);
    }
    st.SetLabel("new shapes: turned ones cached, then sampled");
}
BENCHMARK(BM_ScreenPathOurs)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

void BM_ScreenPathQPainter(benchmark::State& st)
{
    const int32_t bands = int32_t(st.range(0));
    TQtThreadLimit threads(bands);
    const auto recipes = ScreenPageRecipes();
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        img.fill(Qt::white);
        PaintSplit(img, bands,
                   [&](QPainter& p) { PaintScreenPage(p, recipes, kDpm); });
    }
}
BENCHMARK(BM_ScreenPathQPainter)->ArgName("bands")->Arg(1)->Arg(AllWorkers())->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

// ---- the cropped-photo card printed at 600 dpi -----------------------------------------------

constexpr float kCardW = 90, kCardH = 50.8f;

const TPhotoFile& Photo()
{
    static TPhotoFile p(6000, 4000, 24);
    return p;
}

void SetupPdf(QPrinter& printer, const QString& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QSizeF(kCardW, kCardH), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void BM_CroppedCardPdf600Ours(benchmark::State& state)
{
    TWorkerLimit limit(int32_t(state.range(0)));
    TdtpDocument doc;
    doc.CurrentPage()->SetDocSize(kCardW, kCardH);
    TdtpDocumentControl view(&doc);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    const TFloatPoint c = doc.CurrentPage()->ShapeToScreen({kCardW / 2, kCardH / 2});
    view.AcceptFileDropPF(Photo().file, view.viewport()->mapToGlobal(QPoint(int(c.X), int(c.Y))),
                          QStringLiteral("Photo"), false, 2);
    TdtpPage* page = doc.CurrentPage();
    auto* s = dynamic_cast<TdtpCropBitmap*>(page->GetShape(page->ShapeCount() - 1));
    if (!s) {
        state.SkipWithError("no photo");
        return;
    }
    int32_t w = 0, h = 0;
    s->PictureSize(w, h);
    s->SetCropRect({w / 6, h / 6, w - w / 6, h - h / 6});
    QTemporaryDir dir;
    doc.SetPrintQuality(pqHigh);
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        SetupPdf(printer, dir.filePath("card.pdf"));
        TdtpQtPrinter port(printer);
        doc.SetPrinter(&port);
        doc.Print();
        doc.SetPrinter(nullptr);
    }
    state.counters["bands"] = page->LastPrintStatistics().Bands;
}
BENCHMARK(BM_CroppedCardPdf600Ours)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime()->Iterations(5);

void BM_CroppedCardPdf600QPainter(benchmark::State& state)
{
    TQtThreadLimit threads(int(state.range(0)));
    QImageReader reader(Photo().file);
    reader.setScaledSize(QSize(1063, 709));
    const QImage photo = reader.read();
    const QRect crop(photo.width() / 6, photo.height() / 6, photo.width() * 2 / 3,
                     photo.height() * 2 / 3);
    QTemporaryDir dir;
    const int w = int(kCardW / 25.4 * 600 + 0.5), h = int(kCardH / 25.4 * 600 + 0.5);
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        SetupPdf(printer, dir.filePath("q.pdf"));
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter ip(&img);
            ip.setRenderHint(QPainter::SmoothPixmapTransform);
            ip.drawImage(QRectF(0, 0, w, h), photo, crop);
        }
        QPainter p(&printer);
        p.drawImage(QRect(0, 0, w, h), img);
    }
}
BENCHMARK(BM_CroppedCardPdf600QPainter)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(AllWorkers())
    ->Unit(kMs)
    ->UseRealTime()->MeasureProcessCPUTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {.App = TBenchApp::Gui, .ShapeKinds = true});
}
