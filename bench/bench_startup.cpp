// Start-up to the first painted page: every long-lived form created, the main window
// created in full and shown, until the document view has painted once (offscreen platform,
// the splash's designed delay not counted). Beside it, a bare QMainWindow with as many
// widgets, shown until its last widget has painted.
#include "BenchAppFolders.h"
#include "BenchMain.h"
#include "app/ProgramEntry.h"
#include "app/frmMain.h"

#include "engine/shapes/dtpShapeKinds.h"
#include "engine/view/dtpDocumentControl.h"

#include <QGridLayout>
#include <QMainWindow>
#include <benchmark/benchmark.h>

#include <memory>

using namespace plakora;

namespace {

// Notes the first paint event of a widget.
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

void WaitForPaint(const TPaintProbe& Probe)
{
    // The paint runs right after the probe saw its event, inside the same delivery.
    while (!Probe.Painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

int MainWindowWidgetCount()
{
    auto forms = CreateProgramForms(bench::TempAppFolders(), {});
    return int(forms->frmMain->findChildren<QWidget*>().size()) + 1;
}

void BM_StartupToFirstPaint(benchmark::State& state)
{
    int widgets = 0;
    for (auto _ : state) {
        auto forms = CreateProgramForms(bench::TempAppFolders(), {});
        TfrmMain* main = forms->frmMain.get();
        TPaintProbe probe;
        main->DocumentControl()->viewport()->installEventFilter(&probe);
        main->show();
        WaitForPaint(probe);
        state.PauseTiming();
        widgets = int(main->findChildren<QWidget*>().size()) + 1;
        main->DocumentControl()->viewport()->removeEventFilter(&probe);
        forms.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["widgets"] = widgets;
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The peer: a plain main window with the same number of widgets, shown until it painted.
void BM_BareMainWindowToFirstPaint(benchmark::State& state)
{
    static const int count = MainWindowWidgetCount();
    for (auto _ : state) {
        auto window = std::make_unique<QMainWindow>();
        auto* central = new QWidget(window.get());
        auto* grid = new QGridLayout(central);
        QWidget* last = nullptr;
        for (int i = 0; i < count - 2; ++i) {
            last = new QWidget(central);
            last->setMinimumSize(4, 4);
            grid->addWidget(last, i / 16, i % 16);
        }
        window->setCentralWidget(central);
        window->resize(1000, 700);
        TPaintProbe probe;
        last->setAutoFillBackground(true);
        last->installEventFilter(&probe);
        window->show();
        WaitForPaint(probe);
        state.PauseTiming();
        last->removeEventFilter(&probe);
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["widgets"] = count;
}
BENCHMARK(BM_BareMainWindowToFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv,
                                      {.App = bench::TBenchApp::Gui, .ShapeKinds = true});
}
