// Opening a card of many shapes (1,000, 10,000, 100,000 rectangles, ellipses and stars on its
// front) in the program: the main window started with the card, from its show until the view
// has painted the opened card (offscreen platform), and the window's open alone (a shown
// window opens the card, its paint not counted). Beside them the peers: the same start with no
// card, and the engine's own open of the same file (the file read, the page's shapes made),
// alone and with one paint of the page at screen resolution. Times are the real time; the
// process CPU time beside them counts every thread.
#include "BenchAppFolders.h"
#include "BenchMain.h"
#include "app/DocumentFile.h"
#include "app/ProgramEntry.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/sdStorage.h"
#include "engine/view/dtpDocumentControl.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace plakora;

namespace {

std::unique_ptr<TdtpPolygonShape> Kind(int i)
{
    if (i % 3 == 0) return std::make_unique<TdtpEllipseShape>();
    if (i % 3 == 1) return std::make_unique<TdtpRectangleShape>();
    return std::make_unique<TdtpStarShape>();
}

// A card file whose front holds n shapes, made once per count for the whole run.
const QString& CardOf(int n)
{
    static QTemporaryDir dir;
    static std::map<int, QString> paths;
    auto it = paths.find(n);
    if (it != paths.end()) return it->second;
    TdtpDocument d;
    d.SetDefaultPageWidth(85);
    d.SetDefaultPageHeight(55);
    d.SetPageCount(2);
    d.SetCurrentPageIndex(0);
    for (int i = 0; i < n; ++i) {
        auto s = Kind(i);
        s->SetDocBounds(float(i % 80), float(i / 80 % 50), 2, 2);
        s->SetFillColor(0x102030 * (i % 7));
        d.ShapeAdd(std::move(s));
    }
    const QString path = dir.filePath(QStringLiteral("shapes-%1.pkd").arg(n));
    TsdStorage container;
    SaveDocumentFile(d, container, path);
    return paths.emplace(n, path).first->second;
}

// Notes the paint events of a widget.
class TPaintProbe : public QObject
{
public:
    bool Painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) Painted = true;
        return false;
    }
};

// The window started with Arguments, shown until its view painted; destroyed outside the time.
void StartAndPaint(benchmark::State& st, const QStringList& Arguments)
{
    for (auto _ : st) {
        auto forms = CreateProgramForms(bench::TempAppFolders(), Arguments);
        TfrmMain* main = forms->frmMain.get();
        TPaintProbe probe;
        main->DocumentControl()->viewport()->installEventFilter(&probe);
        main->show();
        while (!probe.Painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        st.PauseTiming();
        main->DocumentControl()->viewport()->removeEventFilter(&probe);
        forms.reset();
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
}

void BM_ProgramStartedWithCard(benchmark::State& st)
{
    const QString& path = CardOf(int(st.range(0)));
    StartAndPaint(st, {path});
}
BENCHMARK(BM_ProgramStartedWithCard)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The window's own open of the card (LoadDocument) in a window already shown with no card,
// up to the return: the paint that follows is not counted.
void BM_ProgramLoadsCard(benchmark::State& st)
{
    const QString& path = CardOf(int(st.range(0)));
    for (auto _ : st) {
        st.PauseTiming();
        auto forms = CreateProgramForms(bench::TempAppFolders(), {});
        TfrmMain* main = forms->frmMain.get();
        TPaintProbe probe;
        main->DocumentControl()->viewport()->installEventFilter(&probe);
        main->show();
        while (!probe.Painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        st.ResumeTiming();
        benchmark::DoNotOptimize(main->LoadDocument(path));
        st.PauseTiming();
        main->DocumentControl()->viewport()->removeEventFilter(&probe);
        main->Document()->SetModified(false);
        forms.reset();
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_ProgramLoadsCard)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The peer: the same start with no card.
void BM_ProgramStartedEmpty(benchmark::State& st)
{
    StartAndPaint(st, {});
}
BENCHMARK(BM_ProgramStartedEmpty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The peer: the engine opens the file and makes the front page's shapes.
void BM_EngineOpensCard(benchmark::State& st)
{
    const QString& path = CardOf(int(st.range(0)));
    for (auto _ : st) {
        auto d = std::make_unique<TdtpDocument>();
        TsdStorage container;
        ReadDocumentFile(*d, container, path);
        d->SetCurrentPageIndex(0);
        d->Pages(0)->LoadPageAsNeeded();
        benchmark::DoNotOptimize(d->Pages(0)->ShapeCount());
        st.PauseTiming();
        d.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_EngineOpensCard)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The peer: as above, and the page painted once at screen resolution.
void BM_EngineOpensAndPaintsCard(benchmark::State& st)
{
    const QString& path = CardOf(int(st.range(0)));
    for (auto _ : st) {
        auto d = std::make_unique<TdtpDocument>();
        TsdStorage container;
        ReadDocumentFile(*d, container, path);
        d->SetCurrentPageIndex(0);
        d->Pages(0)->LoadPageAsNeeded();
        const QImage image = d->Pages(0)->RenderToImage(96);
        benchmark::DoNotOptimize(image.constBits());
        st.PauseTiming();
        d.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_EngineOpensAndPaintsCard)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv,
                                      {.App = bench::TBenchApp::Gui, .ShapeKinds = true});
}
