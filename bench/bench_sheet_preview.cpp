// The print preview of a 10-up A4 sheet of a 90 x 50 mm card (a 12-megapixel photo as its
// background, 30 vector shapes of six kinds with outlines, some turned or translucent, and 4
// texts), and the printing of that sheet:
//   - the opening of the preview until the user sees the filled sheet: the form's Prepare (the
//     print-ready copy of the card, the layout, the fill with the first slot rendered and its
//     caches shared by the other 9, the cut marks) and the first paint of its view; beside
//     QPainter decoding the photo reduced to the card at 300 dpi and drawing the photo, the
//     same 30 paths, the 4 texts and the cut lines into each of the 10 slots of an A4 QImage at
//     the preview's resolution (300 dpi);
//   - the filled sheet printed to PDF at 300 dpi through the form's Print (its page range
//     dialog answered at once), warm (the preview's caches reused by every print) and cold
//     (the preview's caches dropped before every print), beside QPainter drawing the same
//     sheet into a 300 dpi QImage put on a PDF QPrinter (decoding the photo and drawing all ten
//     slots every time, or drawing the card once and copying it into the ten slots), and beside glabels-3-batch printing a 10-up business-card sheet of the
//     same photo, texts and shapes (boxes and ellipses; its shapes are not turned) with crop
//     marks, run through QProcess and timed on the wall clock, with and without the photo.
//     glabels is given the photo as the card holds it: a JPEG of the picture at the reduced
//     size the card's loading decoded it to (its whole process reads the file every run, as a
//     program started anew does), not the 12-megapixel original the card never holds.
// Ours runs with one worker and with every worker; the QPainter peers hold Qt's global thread
// pool to one thread. Counters: the peak resident set above the
// start of the benchmark (MB), the fill and first-paint shares of the opening (ms), the PDF's
// size (MB).
#include "BenchMain.h"
#include "BenchPeers.h"
#include "BenchSupport.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "output/PrintDialogEx.h"
#include "output/SheetLayout.h"
#include "output/frmDemo.h"
#include "platform/imageio/ImageIO.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr float kCardW = 90, kCardH = 50;
constexpr double kDpm300 = 300 / 25.4;
constexpr int kSheetW300 = 2480, kSheetH300 = 3508; // A4 at 300 dpi
const QString kFace = QStringLiteral("DejaVu Sans");

double Ms(std::chrono::steady_clock::duration D)
{
    return std::chrono::duration<double, std::milli>(D).count();
}

// The 12-megapixel photo.
const TPhotoFile& Photo()
{
    static TPhotoFile p(4000, 3000, 12);
    return p;
}

// The 30 shapes of the card: the six polygon kinds in turn, 4 to 16 mm, every third
// translucent, every fourth turned, outlines of 0.2 to 0.6 mm.
std::vector<std::unique_ptr<TdtpPolygonShape>> CardShapes()
{
    TMixedOptions o;
    o.Count = 30;
    o.Seed = 30;
    o.AreaWidth = kCardW;
    o.AreaHeight = kCardH;
    o.MinSize = 4;
    o.MaxSize = 16;
    return MixedShapes(o);
}

struct TCardText
{
    const char* text;
    float x, y; // top left, mm
    float pts;
    bool bold;
    uint32_t color; // $BBGGRR
};
constexpr TCardText kTexts[4] = {
    {"Anna Nowak", 6, 5, 14, true, 0x202020},
    {"Senior Graphic Designer", 6, 12, 9, false, 0x503010},
    {"tel. +48 600 100 200", 6, 37, 8, false, 0x202020},
    {"anna.nowak@plakora.example", 6, 42, 8, false, 0x202020},
};

// The card as the user has it: the photo dropped as the background (read reduced to what the
// card needs at 300 dpi, cropped to the card's aspect), the shapes and the texts on top; an
// empty back, so the preview has one sheet.
std::unique_ptr<TdtpDocument> MakeCard()
{
    RegisterTextShapeClasses();
    auto d = std::make_unique<TdtpDocument>();
    d->SetDefaultPageWidth(kCardW);
    d->SetDefaultPageHeight(kCardH);
    d->SetPageCount(2);
    TdtpPage* front = d->Pages(0);
    auto photo = std::make_unique<TdtpCropBitmap>();
    photo->SetName(QStringLiteral("BackGr"));
    photo->Image()->LoadFromFileReduced(Photo().file, kCardW, kCardH, 300);
    photo->SetDocRect({0, 0, kCardW, kCardH});
    photo->SetCropRect(photo->GetDefaultCropRect());
    front->ShapeAdd(std::move(photo));
    for (auto& s : CardShapes())
        front->ShapeAdd(std::move(s));
    for (const TCardText& t : kTexts) {
        auto s = std::make_unique<TdtpTextShape>();
        s->SetFontName(kFace);
        s->SetFontHeightPts(t.pts);
        s->SetBold(t.bold);
        s->SetFontColor(TColor(t.color));
        s->SetText(QString::fromUtf8(t.text));
        s->SetDocPosition(t.x, t.y);
        front->ShapeAdd(std::move(s));
    }
    return d;
}

// Ten cards of 90 x 50 mm on A4, 2 across and 5 down without gaps, centred.
TPreviewLayoutRecord TenUpA4()
{
    TPreviewLayoutRecord r;
    r.Name = QStringLiteral("10-up A4");
    r.Paper = QStringLiteral("A4");
    r.MLeft = r.BLeft = int32_t(15 * SheetUnitsPerMm);
    r.MTop = r.BTop = int32_t(23.5 * SheetUnitsPerMm);
    r.NumAcross = 2;
    r.NumDown = 5;
    return r;
}

const TSheetLayout& SheetLayout()
{
    static const TSheetLayout layout = [] {
        auto card = MakeCard();
        return ComputeSheetLayout(LayoutInputOf(TenUpA4(), *card, 0, false));
    }();
    return layout;
}

// The main window's side of the preview: the card, the layout list, cut marks of style 1.
struct TMain
{
    std::unique_ptr<TdtpDocument> card = MakeCard();
    TListLayoutSource layouts{{TenUpA4()}};
    QStringList errors;
    TPreviewContext Context()
    {
        TPreviewContext ctx;
        ctx.MainDocument = card.get();
        ctx.Layouts = &layouts;
        ctx.CutType = 1;
        ctx.PaperPrint = QStringLiteral("10-up A4");
        ctx.Title = QStringLiteral("card.pkd");
        ctx.ReportError = [this](const QString& M) { errors << M; };
        return ctx;
    }
};

// The form as the program makes it, at a window's size; it is shown by the opening.
std::unique_ptr<TfrmDemo> MadeForm(TMain& Main)
{
    auto form = std::make_unique<TfrmDemo>(Main.Context());
    form->resize(1400, 1000);
    return form;
}

void BM_PlakoraPreviewToFilledSheet(benchmark::State& state)
{
    TWorkerLimit limit(int32_t(state.range(0)));
    Photo();
    TMain main;
    main.card->CurrentPage()->RenderToImage(96); // the card as the main window shows it
    TPeakRss rss;
    double fillMs = 0, paintMs = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = MadeForm(main); // made once at program start
        state.ResumeTiming();
        // What the main window's action does: the sheets filled, then the form shown.
        const auto t0 = std::chrono::steady_clock::now();
        form->Prepare();
        const auto t1 = std::chrono::steady_clock::now();
        form->show();
        QApplication::processEvents(); // the first paint
        const auto t2 = std::chrono::steady_clock::now();
        fillMs += Ms(t1 - t0);
        paintMs += Ms(t2 - t1);
        ++n;
        state.PauseTiming();
        if (form->FilledSlotCount() != 10 || !main.errors.isEmpty())
            state.SkipWithError("the sheet was not filled");
        form->Finish();
        form.reset();
        state.ResumeTiming();
    }
    state.counters["peakRssMB"] = rss.GrowthMB();
    state.counters["fillMs"] = fillMs / std::max(1, n);
    state.counters["firstPaintMs"] = paintMs / std::max(1, n);
}

// ---- the QPainter peer -----------------------------------------------------------------------

struct TQtCard
{
    std::vector<TQtShape> shapes;
    TQtCard()
    {
        auto s = CardShapes();
        shapes = QtShapes(s, kDpm300);
    }
};

const TQtCard& QtCard()
{
    static TQtCard c;
    return c;
}

// The photo decoded reduced to the card's width at 300 dpi, as a Qt program reads it for the
// card.
QImage QtPhoto()
{
    QImageReader reader(Photo().file);
    const int w = int(kCardW * kDpm300 + 0.5);
    const QSize full = reader.size();
    reader.setScaledSize(QSize(w, full.height() * w / std::max(1, full.width())));
    return reader.read();
}

void DrawQtCard(QPainter& p, const QImage& photo)
{
    const QRectF card(0, 0, kCardW * kDpm300, kCardH * kDpm300);
    // The middle band of the photo with the card's aspect, as the crop gives.
    const double srcH = photo.width() * double(kCardH) / kCardW;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(card, photo, QRectF(0, (photo.height() - srcH) / 2, photo.width(), srcH));
    DrawQtShapes(p, QtCard().shapes);
    for (const TCardText& t : kTexts) {
        QFont f(kFace);
        f.setPixelSize(int(t.pts * 300 / 72 + 0.5));
        f.setBold(t.bold);
        p.setFont(f);
        p.setPen(QColor(int(t.color & 0xFF), int((t.color >> 8) & 0xFF), int(t.color >> 16)));
        p.drawText(QPointF(t.x * kDpm300, t.y * kDpm300 + QFontMetricsF(f).ascent()),
                   QString::fromUtf8(t.text));
    }
}

// The sheet: the card in every slot, then the cut lines of style 1.
void DrawQtSheet(QPainter& p, const QImage& photo)
{
    const TSheetLayout& layout = SheetLayout();
    for (const TSheetSlot& slot : layout.sheetSlots) {
        p.save();
        p.translate(slot.xMm * kDpm300, slot.yMm * kDpm300);
        p.setClipRect(QRectF(0, 0, kCardW * kDpm300, kCardH * kDpm300));
        DrawQtCard(p, photo);
        p.restore();
    }
    p.setPen(QPen(Qt::black, 0.1 * kDpm300));
    for (const TCutLine& l : ComputeCutMarks(layout, 1).lines)
        p.drawLine(QPointF(l.x1 * kDpm300, l.y1 * kDpm300),
                   QPointF(l.x2 * kDpm300, l.y2 * kDpm300));
}

QImage QtSheetImage()
{
    const QImage photo = QtPhoto();
    QImage sheet(kSheetW300, kSheetH300, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    DrawQtSheet(p, photo);
    return sheet;
}

void BM_QtPeerSheet300(benchmark::State& state)
{
    TQtThreadLimit qt(1);
    Photo();
    QtCard();
    TPeakRss rss;
    for (auto _ : state) {
        const QImage sheet = QtSheetImage();
        benchmark::DoNotOptimize(sheet.constBits());
    }
    state.counters["peakRssMB"] = rss.GrowthMB();
}

// ---- printing the filled sheet to PDF at 300 dpi ---------------------------------------------

// Args: cold (the preview's caches dropped before every print), workers.
void BM_PlakoraPrintSheetPdf300(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    TWorkerLimit limit(int32_t(state.range(1)));
    Photo();
    TMain main;
    auto form = MadeForm(main);
    form->Prepare();
    form->show();
    QApplication::processEvents();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    form->SetPdfOutput(pdf);
    form->Printer().setResolution(300);
    form->ExecPrintDialog = [](TPrintDialogEx&) { return true; };
    TPeakRss rss;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            for (int32_t k = 0; k < form->Preview().PageCount(); ++k)
                form->Preview().Pages(k)->CacheDrop();
            state.ResumeTiming();
        }
        form->PrintClick();
        if (!main.errors.isEmpty()) {
            state.SkipWithError(main.errors.first().toStdString().c_str());
            break;
        }
    }
    state.counters["peakRssMB"] = rss.GrowthMB();
    state.counters["pdfMB"] = double(QFileInfo(pdf).size()) / 1e6;
    state.counters["bands"] = form->Preview().Pages(0)->LastPrintStatistics().Bands;
    form->Finish();
}

void PrintArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"cold", "workers"});
    for (int cold : {0, 1})
        for (int w : {1, int(AllWorkers())})
            b->Args({cold, w});
}

// The sheet drawn the way a program that prints one card ten times can: the photo decoded and
// the card drawn once into an image of its own, then copied into every slot.
QImage QtSheetImageCopied()
{
    const QImage photo = QtPhoto();
    QImage card(int(kCardW * kDpm300 + 0.5), int(kCardH * kDpm300 + 0.5), QImage::Format_RGB32);
    card.fill(Qt::white);
    {
        QPainter p(&card);
        DrawQtCard(p, photo);
    }
    QImage sheet(kSheetW300, kSheetH300, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    const TSheetLayout& layout = SheetLayout();
    for (const TSheetSlot& slot : layout.sheetSlots)
        p.drawImage(QPointF(slot.xMm * kDpm300, slot.yMm * kDpm300), card);
    p.setPen(QPen(Qt::black, 0.1 * kDpm300));
    for (const TCutLine& l : ComputeCutMarks(layout, 1).lines)
        p.drawLine(QPointF(l.x1 * kDpm300, l.y1 * kDpm300),
                   QPointF(l.x2 * kDpm300, l.y2 * kDpm300));
    return sheet;
}

// Arg: copied (0: the card drawn into every slot; 1: drawn once and copied).
void BM_QtRasterPeerPrintSheetPdf300(benchmark::State& state)
{
    const bool copied = state.range(0) != 0;
    TQtThreadLimit qt(1);
    Photo();
    QtCard();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("q.pdf"));
    TPeakRss rss;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        const QImage sheet = copied ? QtSheetImageCopied() : QtSheetImage();
        QPainter p(&printer);
        p.drawImage(0, 0, sheet);
    }
    state.counters["peakRssMB"] = rss.GrowthMB();
    state.counters["pdfMB"] = double(QFileInfo(pdf).size()) / 1e6;
}

// ---- glabels ---------------------------------------------------------------------------------

QString Mm(double V)
{
    return QString::number(V, 'f', 3) + QStringLiteral("mm");
}

// glabels colours are RGBA.
QString GlColor(uint32_t BGR, int Alpha = 255)
{
    const uint32_t rgba = (BGR & 0xFF) << 24 | ((BGR >> 8) & 0xFF) << 16 |
                          ((BGR >> 16) & 0xFF) << 8 | uint32_t(Alpha);
    return QStringLiteral("0x%1").arg(rgba, 8, 16, QLatin1Char('0'));
}

// The photo as the card holds it (decoded reduced to what the card needs at 300 dpi), written
// as a JPEG of that size, for the whole-process peer.
const QString& ReducedPhotoFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("photo-reduced.jpg"));
        auto card = MakeCard();
        auto* photo = dynamic_cast<TdtpCropBitmap*>(card->Pages(0)->GetShape(0));
        if (!photo) return QString();
        TResourceAccess access(*photo->Image());
        const TBitmap32* b = photo->Image()->Bitmap();
        if (!b || b->Empty()) return QString();
        TJpegWriteOptions o;
        o.Quality = 90;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(EncodeJpeg(*b, o)) < 0) return QString();
        return path;
    }();
    return file;
}

// A glabels document of the card on the same 10-up sheet: the photo, the shapes as boxes
// (rectangles, round rectangles, triangles, polygons) and ellipses (ellipses, stars) on their
// bounds, and the texts.
QByteArray GlabelsDocument(bool WithPhoto)
{
    const TSheetLayout& layout = SheetLayout();
    const QString identity =
        QStringLiteral(" a0=\"1\" a1=\"0\" a2=\"0\" a3=\"1\" a4=\"0\" a5=\"0\"");
    QString x;
    x += QStringLiteral("<?xml version=\"1.0\"?>\n"
                        "<Glabels-document xmlns=\"http://glabels.org/xmlns/3.0/\">\n"
                        "  <Template brand=\"Plakora\" part=\"bench-10up\" size=\"A4\" "
                        "description=\"Business Cards\">\n"
                        "    <Meta category=\"business-card\"/>\n");
    x += QStringLiteral("    <Label-rectangle id=\"0\" width=\"%1\" height=\"%2\" round=\"0mm\">\n")
             .arg(Mm(kCardW), Mm(kCardH));
    x += QStringLiteral("      <Markup-margin size=\"0mm\"/>\n");
    x += QStringLiteral(
             "      <Layout nx=\"%1\" ny=\"%2\" x0=\"%3\" y0=\"%4\" dx=\"%5\" dy=\"%6\"/>\n")
             .arg(layout.nx)
             .arg(layout.ny)
             .arg(Mm(layout.sheetSlots[0].xMm), Mm(layout.sheetSlots[0].yMm), Mm(layout.pitchXMm),
                  Mm(layout.pitchYMm));
    x += QStringLiteral("    </Label-rectangle>\n  </Template>\n"
                        "  <Objects id=\"0\" rotate=\"False\">\n");
    if (WithPhoto)
        x += QStringLiteral(
                 "    <Object-image x=\"0mm\" y=\"0mm\" w=\"%1\" h=\"%2\" src=\"%3\"%4/>\n")
                 .arg(Mm(kCardW), Mm(kCardH), ReducedPhotoFile().toHtmlEscaped(), identity);
    auto shapes = CardShapes();
    for (size_t i = 0; i < shapes.size(); ++i) {
        const TdtpPolygonShape& s = *shapes[i];
        const bool ellipse = i % 6 == 2 || i % 6 == 4;
        x += QStringLiteral("    <%1 x=\"%2\" y=\"%3\" w=\"%4\" h=\"%5\" line_width=\"%6\" "
                            "line_color=\"%7\" fill_color=\"%8\"%9/>\n")
                 .arg(ellipse ? QStringLiteral("Object-ellipse") : QStringLiteral("Object-box"),
                      Mm(s.DocLeft()), Mm(s.DocTop()), Mm(s.DocWidth()), Mm(s.DocHeight()),
                      Mm(s.OutlineWidth()), GlColor(0), GlColor(s.FillColor(), s.FillAlpha()),
                      identity);
    }
    for (const TCardText& t : kTexts)
        x += QStringLiteral("    <Object-text x=\"%1\" y=\"%2\" w=\"%3\" h=\"%4\" justify=\"Left\" "
                            "valign=\"Top\"%5>\n      <Span font_family=\"%6\" font_size=\"%7\" "
                            "font_weight=\"%8\" color=\"%9\">%10</Span>\n    </Object-text>\n")
                 .arg(Mm(t.x), Mm(t.y), Mm(kCardW - t.x), Mm(t.pts * 25.4 / 72 * 1.5), identity,
                      kFace, QString::number(t.pts),
                      t.bold ? QStringLiteral("Bold") : QStringLiteral("Regular"), GlColor(t.color),
                      QString::fromUtf8(t.text).toHtmlEscaped());
    x += QStringLiteral("  </Objects>\n</Glabels-document>\n");
    return x.toUtf8();
}

void GlabelsPrint(benchmark::State& state, bool WithPhoto)
{
    const std::string program = FindProgram({"/usr/bin/glabels-3-batch"});
    if (program.empty()) {
        state.SkipWithError("glabels-3-batch is not installed (Debian package glabels)");
        return;
    }
    Photo();
    if (WithPhoto && ReducedPhotoFile().isEmpty()) {
        state.SkipWithError("the card's photo could not be written");
        return;
    }
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("cards.glabels"));
    const QString pdf = dir.filePath(QStringLiteral("cards.pdf"));
    {
        QFile f(doc);
        if (!f.open(QIODevice::WriteOnly) || f.write(GlabelsDocument(WithPhoto)) < 0) {
            state.SkipWithError("cannot write the glabels document");
            return;
        }
    }
    for (auto _ : state) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        const auto t0 = std::chrono::steady_clock::now();
        p.start(QString::fromStdString(program),
                {QStringLiteral("-C"), QStringLiteral("-o"), pdf, doc});
        const bool done = p.waitForFinished(-1);
        const auto t1 = std::chrono::steady_clock::now();
        if (!done || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 ||
            !QFileInfo::exists(pdf)) {
            state.SkipWithError("glabels-3-batch failed");
            break;
        }
        state.SetIterationTime(Ms(t1 - t0) / 1000);
    }
    state.counters["pdfMB"] = double(QFileInfo(pdf).size()) / 1e6;
}

void BM_GlabelsPeerPrintSheetPdf(benchmark::State& state)
{
    GlabelsPrint(state, true);
}

void BM_GlabelsPeerPrintSheetPdfNoPhoto(benchmark::State& state)
{
    GlabelsPrint(state, false);
}

constexpr auto kMs = benchmark::kMillisecond;
BENCHMARK(BM_PlakoraPreviewToFilledSheet)
    ->Apply(WorkerArgs)
    ->Unit(kMs)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_QtPeerSheet300)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlakoraPrintSheetPdf300)->Apply(PrintArgs)->Unit(kMs)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QtRasterPeerPrintSheetPdf300)
    ->ArgName("copied")
    ->Arg(0)
    ->Arg(1)
    ->Unit(kMs)
    ->UseRealTime()
    ->Iterations(3);
// One run of glabels with the photo takes tens of seconds.
BENCHMARK(BM_GlabelsPeerPrintSheetPdf)->Unit(kMs)->UseManualTime()->Iterations(2);
BENCHMARK(BM_GlabelsPeerPrintSheetPdfNoPhoto)->Unit(kMs)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {.App = TBenchApp::Gui, .ShapeKinds = true});
}
