// The page paths the view and the printer take, beside QPainter in the same run, ours with one
// worker and with every worker:
// - the screen's path of an A4 page at 300 dpi with 300 rectangles and ellipses, half of them
//   turned, beside QPainter drawing the same paths into a QImage, unsplit and in one band per
//   thread: in this process with new shapes each time (after one paint outside the timing, so
//   that the one-worker run pays no first-run costs the others do not), and in fresh
//   processes, where the first paint, the second and the steady ones of ours and of the peer
//   are taken in turn, each process started anew for every sample;
// - a 90 x 50.8 mm card with a 24-megapixel photo dropped on it and cropped to its middle two
//   thirds, printed at 600 dpi through the band printer to PDF, beside QPainter drawing the
//   same crop of the same photo, decoded at the size it is drawn, into a 600 dpi image put on
//   a PDF printer: warm (one untimed print first, so ours times prints that follow one at the
//   same resolution), and the first print in fresh processes, ours of the card read from its
//   file and the peer's of the photo's bytes read from theirs, each with its process's peak
//   memory.
// Qt's global thread pool is held to one thread in the one-thread peers. Every figure carries
// the machine's load (the one-minute average at its end) as "load".
#include "BenchMain.h"
#include "BenchPeers.h"
#include "BenchSupport.h"
#include "app/DocumentFile.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/print/dtpQtPrinter.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/storage/sdStorage.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/gfx/Bitmap32.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr auto kMs = benchmark::kMillisecond;

// ---- the screen's path of a page --------------------------------------------------------------

constexpr float kDpm = 300.0f / 25.4f;
constexpr int kW = 2480, kH = 3508;


// The one-minute load average of the machine.
double Load()
{
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

void PaintShapesOurs(TdtpDocument& d, TBitmap32& b)
{
    d.CurrentPage()->PaintShapeTo(b, {0, 0, 210, 297}, DeviceContext(dtScreen, kDpm), true);
}

void PaintOurs(TdtpDocument& d, TBitmap32& b)
{
    b.Clear(0xFFFFFFFF);
    PaintShapesOurs(d, b);
}

void PaintPeer(QImage& img, const std::vector<TShapeRecipe>& recipes, int32_t bands)
{
    img.fill(Qt::white);
    PaintSplit(img, bands, [&](QPainter& p) { PaintScreenPage(p, recipes, kDpm); });
}

void BM_ScreenPathOurs(benchmark::State& st)
{
    TWorkerLimit limit(int32_t(st.range(0)));
    TBitmap32 b(kW, kH);
    std::unique_ptr<TdtpDocument> d = std::make_unique<TdtpDocument>();
    FillScreenPage(*d);
    PaintOurs(*d, b); // the first-run costs, outside the timing as in every other run
    for (auto _ : st) {
        st.PauseTiming();
        d = std::make_unique<TdtpDocument>();
        FillScreenPage(*d);
        st.ResumeTiming();
        PaintOurs(*d, b);
    }
    st.SetLabel("new shapes in a warm process");
    st.counters["load"] = Load();
}
BENCHMARK(BM_ScreenPathOurs)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

void BM_ScreenPathQPainter(benchmark::State& st)
{
    const int32_t bands = int32_t(st.range(0));
    TQtThreadLimit threads(bands);
    const auto recipes = ScreenPageRecipes();
    QImage img = PixelMemoryImage(kW, kH, QImage::Format_ARGB32_Premultiplied);
    PaintPeer(img, recipes, bands);
    for (auto _ : st)
        PaintPeer(img, recipes, bands);
    st.counters["load"] = Load();
}
BENCHMARK(BM_ScreenPathQPainter)->ArgName("bands")->Arg(1)->Arg(AllWorkers())->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

// ---- the screen page in fresh processes ---------------------------------------------------

// What a fresh process measures: its first paint (the target made and painted), the second
// and the mean of the steady ones after it, in seconds.
struct TPaintTimes
{
    double First = -1, Second = -1, Steady = -1;
};

constexpr int kSteadyPaints = 5;
constexpr const char* kChildArg = "--screen-page-child=";

// The body of a fresh process: "ours" or "qpainter" with Workers workers (bands), the page
// made before the clock starts, the times written to standard output.
int RunScreenPageChild(const std::string& who, int32_t workers)
{
    using clock = std::chrono::steady_clock;
    auto since = [](clock::time_point t) {
        return std::chrono::duration<double>(clock::now() - t).count();
    };
    TPaintTimes t;
    double steady = 0;
    if (who == "ours") {
        TWorkerLimit limit(workers);
        TdtpDocument d;
        FillScreenPage(d);
        auto t0 = clock::now();
        // The target made in the paper's colour, as the view makes its buffer, and painted:
        // its pixels filled once, as the peer's are.
        TBitmap32 b;
        b.SetSize(kW, kH, 0xFFFFFFFF);
        PaintShapesOurs(d, b);
        t.First = since(t0);
        t0 = clock::now();
        PaintOurs(d, b);
        t.Second = since(t0);
        for (int k = 0; k < kSteadyPaints; ++k) {
            t0 = clock::now();
            PaintOurs(d, b);
            steady += since(t0);
        }
    } else if (who == "qpainter") {
        TQtThreadLimit threads(workers);
        (void)TWorkerPool::Global(); // the band threads, started before the clock as ours are
        const auto recipes = ScreenPageRecipes();
        auto t0 = clock::now();
        // Its pixels on the memory ours gets (2 MiB aligned, offered for huge pages).
        QImage img = PixelMemoryImage(kW, kH, QImage::Format_ARGB32_Premultiplied);
        PaintPeer(img, recipes, workers);
        t.First = since(t0);
        t0 = clock::now();
        PaintPeer(img, recipes, workers);
        t.Second = since(t0);
        for (int k = 0; k < kSteadyPaints; ++k) {
            t0 = clock::now();
            PaintPeer(img, recipes, workers);
            steady += since(t0);
        }
    } else {
        return 2;
    }
    t.Steady = steady / kSteadyPaints;
    std::printf("%.9f %.9f %.9f\n", t.First, t.Second, t.Steady);
    return 0;
}

// Starts this program anew as the child Who with Workers workers and reads its times.
TPaintTimes RunScreenPageProcess(const char* who, int32_t workers)
{
    TPaintTimes t;
    const std::string out =
        RunCaptured({"/proc/self/exe", std::string(kChildArg) + who,
                     "--screen-page-workers=" + std::to_string(workers)});
    if (std::sscanf(out.c_str(), "%lf %lf %lf", &t.First, &t.Second, &t.Steady) != 3)
        return TPaintTimes{};
    return t;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Each sample starts two fresh processes, ours and the peer's, in turn (the order swapped from
// one sample to the next), so that both meet the same machine. The time is ours of the first
// paint; the counters give the medians of both and their ratios (ours / peer).
void BM_ScreenPageFreshProcess(benchmark::State& st)
{
    const int32_t workers = int32_t(st.range(0));
    std::vector<double> of[2][3];
    int64_t k = 0;
    for (auto _ : st) {
        TPaintTimes t[2];
        const bool oursFirst = k++ % 2 == 0;
        t[oursFirst ? 0 : 1] = RunScreenPageProcess(oursFirst ? "ours" : "qpainter", workers);
        t[oursFirst ? 1 : 0] = RunScreenPageProcess(oursFirst ? "qpainter" : "ours", workers);
        if (t[0].First < 0 || t[1].First < 0) {
            st.SkipWithError("a fresh process failed");
            break;
        }
        st.SetIterationTime(t[0].First);
        for (int w = 0; w < 2; ++w) {
            of[w][0].push_back(t[w].First);
            of[w][1].push_back(t[w].Second);
            of[w][2].push_back(t[w].Steady);
        }
    }
    const char* names[3] = {"first", "second", "steady"};
    for (int p = 0; p < 3; ++p) {
        const double ours = Median(of[0][p]), peer = Median(of[1][p]);
        st.counters[std::string(names[p]) + "_ms"] = ours * 1e3;
        st.counters[std::string(names[p]) + "_peer_ms"] = peer * 1e3;
        st.counters[std::string(names[p]) + "_x"] = peer > 0 ? ours / peer : 0;
    }
    st.counters["load"] = Load();
    st.SetLabel("fresh process per sample; x = ours / QPainter");
}
BENCHMARK(BM_ScreenPageFreshProcess)
    ->Apply(WorkerArgs)
    ->Unit(kMs)
    ->UseManualTime()
    ->Iterations(6);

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

// The card: the photo dropped on it, over the whole card, cropped to its middle two thirds.
TdtpCropBitmap* MakeCroppedCard(TdtpDocument& doc)
{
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
    if (!s) return nullptr;
    int32_t w = 0, h = 0;
    s->PictureSize(w, h);
    s->SetDocBounds(0, 0, kCardW, kCardH);
    s->SetCropRect({w / 6, h / 6, w - w / 6, h - h / 6});
    doc.SetPrintQuality(pqHigh);
    return s;
}

void PrintCard(TdtpDocument& doc, const QString& file)
{
    QPrinter printer(QPrinter::HighResolution);
    SetupPdf(printer, file);
    TdtpQtPrinter port(printer);
    doc.SetPrinter(&port);
    doc.Print();
    doc.SetPrinter(nullptr);
}

// The peer's print: the crop of the photo's bytes decoded at the size it is drawn (libjpeg's
// scaling, then Qt's), drawn into a 600 dpi image of the card, the image put on a PDF printer.
void PrintPeerCard(const QByteArray& photo, const QString& file)
{
    const int w = int(kCardW / 25.4 * 600 + 0.5), h = int(kCardH / 25.4 * 600 + 0.5);
    QBuffer in;
    in.setData(photo);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    const QSize size = reader.size();
    reader.setClipRect(QRect(size.width() / 6, size.height() / 6,
                             size.width() - 2 * (size.width() / 6),
                             size.height() - 2 * (size.height() / 6)));
    reader.setScaledSize(QSize(w, h));
    const QImage crop = reader.read();
    QPrinter printer(QPrinter::HighResolution);
    SetupPdf(printer, file);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter ip(&img);
        ip.setRenderHint(QPainter::SmoothPixmapTransform);
        ip.drawImage(QRectF(0, 0, w, h), crop);
    }
    QPainter p(&printer);
    p.drawImage(QRect(0, 0, w, h), img);
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void BM_CroppedCardPdf600Ours(benchmark::State& state)
{
    TWorkerLimit limit(int32_t(state.range(0)));
    TdtpDocument doc;
    TdtpCropBitmap* s = MakeCroppedCard(doc);
    if (!s) {
        state.SkipWithError("no photo");
        return;
    }
    TdtpPage* page = doc.CurrentPage();
    QTemporaryDir dir;
    auto print = [&] { PrintCard(doc, dir.filePath("card.pdf")); };
    print(); // warm: every timed print follows one at the same resolution
    const int32_t scalings = s->CropRenderCount();
    for (auto _ : state)
        print();
    state.counters["bands"] = page->LastPrintStatistics().Bands;
    state.counters["cropScalingsPerPrint"] =
        double(s->CropRenderCount() - scalings) / double(state.iterations());
    // What the photo holds between prints: its kept crop and its cache.
    const TBitmap32* kept = s->KeptPrintCrop();
    const TBitmap32* cache = s->CacheDIB();
    state.counters["heldMB"] = (double(kept ? int64_t(kept->Width()) * kept->Height() : 0) +
                                double(cache ? int64_t(cache->Width()) * cache->Height() : 0)) *
                               4 / (1 << 20);
}
BENCHMARK(BM_CroppedCardPdf600Ours)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime()->Iterations(5);

// The peer as warm as ours: the photo's bytes in memory, each print decoding its crop at the
// size it is drawn (ours keeps its scaled crop between prints instead).
void BM_CroppedCardPdf600QPainter(benchmark::State& state)
{
    TQtThreadLimit threads(int(state.range(0)));
    const QByteArray photo = FileBytes(Photo().file);
    QTemporaryDir dir;
    auto print = [&] { PrintPeerCard(photo, dir.filePath("q.pdf")); };
    print(); // warm, as ours
    for (auto _ : state)
        print();
    state.counters["load"] = Load();
}
BENCHMARK(BM_CroppedCardPdf600QPainter)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(AllWorkers())
    ->Unit(kMs)
    ->UseRealTime()->MeasureProcessCPUTime()
    ->Iterations(5);

// ---- the cropped-photo card's first print in fresh processes ---------------------------------

constexpr const char* kCardChildArg = "--cropped-card-child=";

// The body of a fresh process: "ours" prints the card read from its file (the read untimed,
// as the user opens the card before printing it), "qpainter" the photo whose bytes it read from
// its file; each writes its first print's and its second print's time in seconds and its
// process's peak resident memory in kilobytes.
int RunCroppedCardChild(const std::string& who, int32_t workers, const QString& file)
{
    using clock = std::chrono::steady_clock;
    auto since = [](clock::time_point t) {
        return std::chrono::duration<double>(clock::now() - t).count();
    };
    QTemporaryDir dir;
    double first = -1, second = -1;
    if (who == "ours") {
        TWorkerLimit limit(workers);
        TdtpDocument doc;
        TsdStorage container;
        ReadDocumentFile(doc, container, file);
        doc.CurrentPage()->LoadPageAsNeeded();
        doc.SetPrintQuality(pqHigh);
        auto t0 = clock::now();
        PrintCard(doc, dir.filePath("card.pdf"));
        first = since(t0);
        t0 = clock::now();
        PrintCard(doc, dir.filePath("card.pdf"));
        second = since(t0);
    } else if (who == "qpainter") {
        TQtThreadLimit threads(workers);
        const QByteArray photo = FileBytes(file);
        auto t0 = clock::now();
        PrintPeerCard(photo, dir.filePath("q.pdf"));
        first = since(t0);
        t0 = clock::now();
        PrintPeerCard(photo, dir.filePath("q.pdf"));
        second = since(t0);
    } else {
        return 2;
    }
    // The peak of this process's own memory (getrusage's maximum would also hold the resident
    // set of the benchmark process this one was forked from, kept across the exec).
    long peakKb = 0;
    {
        std::ifstream in("/proc/self/status");
        std::string key;
        while (in >> key) {
            if (key == "VmHWM:") {
                in >> peakKb;
                break;
            }
            in.ignore(1 << 10, '\n');
        }
    }
    std::printf("%.9f %.9f %ld\n", first, second, peakKb);
    return 0;
}

struct TCardRun
{
    double First = -1, Second = -1, PeakMB = -1;
};

TCardRun RunCroppedCardProcess(const char* who, int32_t workers, const QString& file)
{
    TCardRun r;
    long kb = 0;
    const std::string out = RunCaptured({"/proc/self/exe", std::string(kCardChildArg) + who,
                                         "--cropped-card-workers=" + std::to_string(workers),
                                         "--cropped-card-file=" + file.toStdString()});
    if (std::sscanf(out.c_str(), "%lf %lf %ld", &r.First, &r.Second, &kb) != 3) return TCardRun{};
    r.PeakMB = double(kb) / 1024;
    return r;
}

// Each sample starts ours and the peer's process in turn (the order swapped from one sample to
// the next). The time is ours of the first print; the counters give the medians of both
// processes' first and second prints and peaks, and the ratios (ours / peer).
void BM_CroppedCardPdf600FreshProcess(benchmark::State& st)
{
    const int32_t workers = int32_t(st.range(0));
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("cropped.pkd"));
    {
        TdtpDocument doc;
        if (!MakeCroppedCard(doc)) {
            st.SkipWithError("no photo");
            return;
        }
        TsdStorage container;
        QFile f(card);
        if (!f.open(QIODevice::WriteOnly)) {
            st.SkipWithError("no card file");
            return;
        }
        WriteDocument(doc, container, f);
    }
    std::vector<double> first[2], second[2], peak[2];
    int64_t k = 0;
    for (auto _ : st) {
        TCardRun r[2];
        const bool oursFirst = k++ % 2 == 0;
        const auto run = [&](int who) {
            r[who] = who == 0 ? RunCroppedCardProcess("ours", workers, card)
                              : RunCroppedCardProcess("qpainter", workers, Photo().file);
        };
        run(oursFirst ? 0 : 1);
        run(oursFirst ? 1 : 0);
        if (r[0].First < 0 || r[1].First < 0) {
            st.SkipWithError("a fresh process failed");
            break;
        }
        st.SetIterationTime(r[0].First);
        for (int w = 0; w < 2; ++w) {
            first[w].push_back(r[w].First);
            second[w].push_back(r[w].Second);
            peak[w].push_back(r[w].PeakMB);
        }
    }
    const double f0 = Median(first[0]), f1 = Median(first[1]);
    const double s0 = Median(second[0]), s1 = Median(second[1]);
    const double p0 = Median(peak[0]), p1 = Median(peak[1]);
    st.counters["first_ms"] = f0 * 1e3;
    st.counters["first_peer_ms"] = f1 * 1e3;
    st.counters["first_x"] = f1 > 0 ? f0 / f1 : 0;
    st.counters["second_ms"] = s0 * 1e3;
    st.counters["second_peer_ms"] = s1 * 1e3;
    st.counters["peak_MB"] = p0;
    st.counters["peak_peer_MB"] = p1;
    st.counters["peak_x"] = p1 > 0 ? p0 / p1 : 0;
    st.counters["load"] = Load();
    st.SetLabel("fresh process per sample; x = ours / QPainter");
}
BENCHMARK(BM_CroppedCardPdf600FreshProcess)
    ->Apply(WorkerArgs)
    ->Unit(kMs)
    ->UseManualTime()
    ->Iterations(6);

} // namespace

int main(int argc, char** argv)
{
    // A fresh process of the cropped-card benchmark: one first print and one after it.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kCardChildArg, std::strlen(kCardChildArg)) != 0) continue;
        int32_t workers = 1;
        QString file;
        for (int j = 1; j < argc; ++j) {
            if (std::strncmp(argv[j], "--cropped-card-workers=", 23) == 0)
                workers = std::max(1, std::atoi(argv[j] + 23));
            if (std::strncmp(argv[j], "--cropped-card-file=", 20) == 0)
                file = QString::fromLocal8Bit(argv[j] + 20);
        }
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        InitializeEngine();
        RegisterShapeKindClasses();
        const int rc = RunCroppedCardChild(argv[i] + std::strlen(kCardChildArg), workers, file);
        FinalizeEngine();
        return rc;
    }
    // A fresh process of the screen-page benchmark: the same start-up as the benchmarks', then
    // one paint series.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kChildArg, std::strlen(kChildArg)) != 0) continue;
        int32_t workers = 1;
        for (int j = 1; j < argc; ++j)
            if (std::strncmp(argv[j], "--screen-page-workers=", 22) == 0)
                workers = std::max(1, std::atoi(argv[j] + 22));
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        InitializeEngine();
        RegisterShapeKindClasses();
        const int rc = RunScreenPageChild(argv[i] + std::strlen(kChildArg), workers);
        FinalizeEngine();
        return rc;
    }
    return RunEngineBenchmarks(argc, argv, {.App = TBenchApp::Gui, .ShapeKinds = true});
}
