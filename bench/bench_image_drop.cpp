// A 24-megapixel photo (6000 x 4000, generated JPEG) on a 90 x 50.8 mm card:
//   - dropped on the page until the first painted view (the document's drop by role: read,
//     decoded reduced to what the card needs at RenderDPI x 2 / divisor 2, cropped and painted
//     into the view's back buffer), beside Qt reading the same JPEG scaled to the same size
//     and drawing it into an image of the view's size, and beside Qt decoding it whole;
//   - the card with the photo cropped, printed at 600 dpi through the band printer to PDF,
//     warm (printed again and again), beside QPainter drawing the same crop of the same
//     decoded photo into a 600 dpi image put on the printer. Counters: decodes and crop
//     scalings per print (warm, the goal is neither: the print keeps its scaling of the crop),
//     bands, peak resident set growth (MB), bitmap peak (MB).
// Ours runs with one worker and with every worker; the peers hold Qt's global thread pool to
// one thread.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/print/dtpQtPrinter.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/gfx/Bitmap32.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr float kCardW = 90, kCardH = 50.8f;
constexpr int kViewW = 1000, kViewH = 700;

const TPhotoFile& Photo()
{
    static TPhotoFile p(6000, 4000, 24);
    return p;
}

struct TCard
{
    TdtpDocument doc;
    std::unique_ptr<TdtpDocumentControl> view;
    TCard()
    {
        doc.CurrentPage()->SetDocSize(kCardW, kCardH);
        view = std::make_unique<TdtpDocumentControl>(&doc);
        view->resize(kViewW, kViewH);
        view->show();
        QApplication::processEvents();
    }
    TdtpCropBitmap* Drop()
    {
        const TFloatPoint c = doc.CurrentPage()->ShapeToScreen({kCardW / 2, kCardH / 2});
        view->AcceptFileDropPF(Photo().file,
                               view->viewport()->mapToGlobal(QPoint(int(c.X), int(c.Y))),
                               QStringLiteral("Photo"), false, 2);
        TdtpPage* p = doc.CurrentPage();
        return dynamic_cast<TdtpCropBitmap*>(p->GetShape(p->ShapeCount() - 1));
    }
};

void BM_PlakoraDropToFirstPaint(benchmark::State& state)
{
    TWorkerLimit limit(int32_t(state.range(0)));
    Photo();
    TPeakRss rss;
    std::unique_ptr<TCard> card;
    int32_t w = 0, h = 0;
    for (auto _ : state) {
        state.PauseTiming();
        card = std::make_unique<TCard>();
        state.ResumeTiming();
        TdtpCropBitmap* s = card->Drop();
        card->view->repaint();
        if (!s || !s->HasValidCache()) state.SkipWithError("the photo was not painted");
        if (s) s->PictureSize(w, h);
    }
    state.counters["peakRssMB"] = rss.GrowthMB();
    state.counters["decodedW"] = w;
    state.counters["decodedH"] = h;
}

void BM_QtPeerScaledReadAndDraw(benchmark::State& state)
{
    TQtThreadLimit qt(1);
    Photo();
    for (auto _ : state) {
        QImageReader reader(Photo().file);
        reader.setScaledSize(QSize(1063, 709));
        const QImage img = reader.read();
        QImage view(kViewW, kViewH, QImage::Format_ARGB32_Premultiplied);
        view.fill(Qt::white);
        QPainter p(&view);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(100, 100, 800, 452), img);
        benchmark::DoNotOptimize(view.constBits());
    }
}

void BM_QtPeerFullDecode(benchmark::State& state)
{
    TQtThreadLimit qt(1);
    Photo();
    for (auto _ : state) {
        QImage img(Photo().file);
        benchmark::DoNotOptimize(img.constBits());
    }
}

void SetupPdf(QPrinter& printer, const QString& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QSizeF(kCardW, kCardH), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void BM_PlakoraPrintCroppedCard600(benchmark::State& state)
{
    TWorkerLimit limit(int32_t(state.range(0)));
    TCard card;
    TdtpCropBitmap* s = card.Drop();
    if (!s) {
        state.SkipWithError("no photo");
        return;
    }
    int32_t w = 0, h = 0;
    s->PictureSize(w, h);
    // Cropped to the middle two thirds.
    s->SetCropRect({w / 6, h / 6, w - w / 6, h - h / 6});
    int decodes = 0;
    auto chained = s->Image()->OnBitmapDecoded;
    s->Image()->OnBitmapDecoded = [&](TdtpBitmapResource* r, TBitmap32& b) {
        ++decodes;
        if (chained) chained(r, b);
    };
    QTemporaryDir dir;
    card.doc.SetPrintQuality(pqHigh);
    auto print = [&] {
        QPrinter printer(QPrinter::HighResolution);
        SetupPdf(printer, dir.filePath("card.pdf"));
        TdtpQtPrinter port(printer);
        card.doc.SetPrinter(&port);
        card.doc.Print();
        card.doc.SetPrinter(nullptr);
    };
    print(); // warm: the prints below follow one at the same resolution
    TPeakRss rss;
    TBitmap32::ResetPeakPixelBytes();
    const int rendersBefore = s->CropRenderCount();
    int prints = 0;
    for (auto _ : state) {
        print();
        ++prints;
    }
    state.counters["decodesPerPrint"] = double(decodes) / std::max(1, prints);
    state.counters["cropScalingsPerPrint"] =
        double(s->CropRenderCount() - rendersBefore) / std::max(1, prints);
    state.counters["bands"] = card.doc.CurrentPage()->LastPrintStatistics().Bands;
    state.counters["peakRssMB"] = rss.GrowthMB();
    state.counters["bitmapPeakMB"] = double(TBitmap32::PeakPixelBytes()) / (1 << 20);
}

void BM_QtPeerPrintCroppedCard600(benchmark::State& state)
{
    TQtThreadLimit qt(1);
    QImageReader reader(Photo().file);
    reader.setScaledSize(QSize(1063, 709));
    const QImage photo = reader.read();
    const QRect crop(photo.width() / 6, photo.height() / 6, photo.width() * 2 / 3,
                     photo.height() * 2 / 3);
    QTemporaryDir dir;
    const int w = int(kCardW / 25.4 * 600 + 0.5), h = int(kCardH / 25.4 * 600 + 0.5);
    auto print = [&] {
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
    };
    print(); // warm, as ours
    TPeakRss rss;
    for (auto _ : state)
        print();
    state.counters["peakRssMB"] = rss.GrowthMB();
}

constexpr auto kMs = benchmark::kMillisecond;
BENCHMARK(BM_PlakoraDropToFirstPaint)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QtPeerScaledReadAndDraw)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QtPeerFullDecode)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlakoraPrintCroppedCard600)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QtPeerPrintCroppedCard600)->Unit(kMs)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {.App = TBenchApp::Gui, .ShapeKinds = true});
}
