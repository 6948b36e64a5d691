// A card of many shapes (10,000, 30,000 and 100,000 rectangles, ellipses and stars of 2 mm on
// an 85 x 55 mm front) in the program: opened in the main window (faded in, its start dialog
// closed, as the user meets it), and its A4 sheet of ten
// printed to a PDF file as the scripted print run does it (the print preview opened from the
// window's action, "Print", the print dialog answered at once, the preview closed; the PDF at
// the resolution the print dialog gives a file). Beside them the peer: the same card exported
// once as a PNG image at that resolution, one rendering of the card. The print's own share
// (from "Print" until the PDF is written) is the counter print_s, the preview's opening
// preview_s; peak_mb is the peak of the resident set above the start of the row, and the
// process CPU time counts every thread. Run the rows interleaved:
//   bench_large_card_print --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include "BenchAppFolders.h"
#include "BenchMain.h"
#include "BenchSupport.h"
#include "app/DocumentFile.h"
#include "app/ProgramEntry.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/sdStorage.h"
#include "output/PreviewSheets.h"
#include "output/PrintDialogEx.h"
#include "output/SheetPrint.h"
#include "output/frmDemo.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

using namespace plakora;

namespace {

constexpr float kCardW = 85, kCardH = 55;

std::unique_ptr<TdtpPolygonShape> Kind(int i)
{
    if (i % 3 == 0) return std::make_unique<TdtpEllipseShape>();
    if (i % 3 == 1) return std::make_unique<TdtpRectangleShape>();
    return std::make_unique<TdtpStarShape>();
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A card file whose front holds n shapes, made once per count for the whole run.
const QString& CardOf(int n)
{
    static std::map<int, QString> paths;
    auto it = paths.find(n);
    if (it != paths.end()) return it->second;
    TdtpDocument d;
    d.SetDefaultPageWidth(kCardW);
    d.SetDefaultPageHeight(kCardH);
    d.SetPageCount(2);
    d.SetCurrentPageIndex(0);
    for (int i = 0; i < n; ++i) {
        auto s = Kind(i);
        s->SetDocBounds(float(i % 80), float(i / 80 % 50), 2, 2);
        s->SetFillColor(0x102030 * (i % 7));
        d.ShapeAdd(std::move(s));
    }
    const QString path = Folder().filePath(QStringLiteral("shapes-%1.pkd").arg(n));
    TsdStorage container;
    SaveDocumentFile(d, container, path);
    return paths.emplace(n, path).first->second;
}

// Ten cards of 85 x 55 mm on A4, 2 across and 5 down without gaps, centred.
TPreviewLayoutRecord TenUpA4()
{
    TPreviewLayoutRecord r;
    r.Name = QStringLiteral("10-up A4");
    r.Paper = QStringLiteral("A4");
    r.MLeft = r.BLeft = int32_t(20 * SheetUnitsPerMm);
    r.MTop = r.BTop = int32_t(11 * SheetUnitsPerMm);
    r.NumAcross = 2;
    r.NumDown = 5;
    return r;
}

double Seconds(std::chrono::steady_clock::duration D)
{
    return std::chrono::duration<double>(D).count();
}

// The main window shown as the user meets it, outside the time: faded in, and its start
// dialog closed (which enables the window again). A row timed before that would pay for the
// window's repaint when the fade-in ends.
void SettleWindow(TfrmMain& Main)
{
    Main.show();
    QCoreApplication::processEvents();
    const QTimer* fade = Main.findChild<QTimer*>(QStringLiteral("fadetimer"));
    QElapsedTimer clock;
    clock.start();
    while (fade && fade->isActive() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (QWidget* welcome = Main.Form(QStringLiteral("welcome")); welcome && welcome->isVisible())
        welcome->hide();
    QCoreApplication::processEvents();
}

// The main window shown with the card of n shapes opened and painted, outside the time.
std::unique_ptr<TProgramForms> WindowWithCard(int n)
{
    auto forms = CreateProgramForms(bench::TempAppFolders(), {});
    TfrmMain* main = forms->frmMain.get();
    main->PreviewLayoutsProvider = [] { return std::vector<TPreviewLayoutRecord>{TenUpA4()}; };
    SettleWindow(*main);
    main->LoadDocument(CardOf(n));
    QCoreApplication::processEvents();
    return forms;
}

void BM_LargeCardOpens(benchmark::State& st)
{
    const int n = int(st.range(0));
    const QString& path = CardOf(n);
    double peak = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto forms = CreateProgramForms(bench::TempAppFolders(), {});
        TfrmMain* main = forms->frmMain.get();
        SettleWindow(*main);
        const bench::TPeakRss rss;
        st.ResumeTiming();
        benchmark::DoNotOptimize(main->LoadDocument(path));
        QCoreApplication::processEvents();
        st.PauseTiming();
        peak = std::max(peak, rss.GrowthMB());
        main->Document()->SetModified(false);
        forms.reset();
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
    st.counters["peak_mb"] = peak;
}

void BM_LargeCardPrintsItsSheet(benchmark::State& st)
{
    const int n = int(st.range(0));
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("sheet.pdf"));
    double peak = 0, previewS = 0, printS = 0;
    int sheets = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto forms = WindowWithCard(n);
        TfrmMain* main = forms->frmMain.get();
        QFile::remove(pdf);
        const bench::TPeakRss rss;
        st.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        auto t1 = t0, t2 = t0;
        main->PreviewOpened = [&](TfrmDemo& Form) {
            t1 = std::chrono::steady_clock::now();
            sheets = Form.Preview().PageCount();
            Form.SetPdfOutput(pdf);
            Form.ExecPrintDialog = [](TPrintDialogEx&) { return true; };
            QTimer::singleShot(0, &Form, [&Form, &t2] {
                Form.PrintClick();
                t2 = std::chrono::steady_clock::now();
                Form.sclose1->click();
            });
        };
        main->Action(QStringLiteral("acprintpreview1"))->trigger();
        st.PauseTiming();
        main->PreviewOpened = nullptr;
        peak = std::max(peak, rss.GrowthMB());
        previewS += Seconds(t1 - t0);
        printS += Seconds(t2 - t1);
        if (QFileInfo(pdf).size() <= 0) st.SkipWithError("no PDF was written");
        main->Document()->SetModified(false);
        forms.reset();
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
    st.counters["peak_mb"] = peak;
    st.counters["preview_s"] = previewS / double(st.iterations());
    st.counters["print_s"] = printS / double(st.iterations());
    st.counters["sheets"] = sheets;
}

// The peer: the opened card's front exported once as a PNG image at the print's resolution.
void BM_LargeCardExportedOnce(benchmark::State& st)
{
    const int n = int(st.range(0));
    QTemporaryDir out;
    const QString png = out.filePath(QStringLiteral("card.png"));
    double peak = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto forms = WindowWithCard(n);
        TdtpPage* page = forms->frmMain->Document()->Pages(0);
        const bench::TPeakRss rss;
        st.ResumeTiming();
        page->RenderToImageFile(png, float(MaxPdfFileDpi));
        st.PauseTiming();
        peak = std::max(peak, rss.GrowthMB());
        forms->frmMain->Document()->SetModified(false);
        forms.reset();
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
    st.counters["peak_mb"] = peak;
}

void Counts(benchmark::internal::Benchmark* b)
{
    b->ArgName("shapes")->Arg(10000)->Arg(30000)->Arg(100000);
    b->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_LargeCardOpens)->Apply(Counts);
BENCHMARK(BM_LargeCardPrintsItsSheet)->Apply(Counts);
BENCHMARK(BM_LargeCardExportedOnce)->Apply(Counts);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv,
                                      {.App = bench::TBenchApp::Gui, .ShapeKinds = true});
}
