// The body of a benchmark program's main: the Qt application it needs (none, a core one for
// timers, or an offscreen GUI one for widgets and painting), the engine's start-up (which also
// sets the allocator up as the program runs with it), the shape kinds when asked for, the
// benchmarks, the engine's end.
#pragma once

#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpShapeKinds.h"

#include <QApplication>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace plakora::bench {

enum class TBenchApp
{
    None, // no application object
    Core, // a QCoreApplication: documents' timers and events
    Gui,  // a QApplication on the offscreen platform unless QT_QPA_PLATFORM names another
};

struct TBenchMainOptions
{
    TBenchApp App = TBenchApp::None;
    bool ShapeKinds = false; // RegisterShapeKindClasses before the benchmarks
};

inline int RunEngineBenchmarks(int argc, char** argv, const TBenchMainOptions& Options = {})
{
    std::unique_ptr<QCoreApplication> app;
    if (Options.App == TBenchApp::Gui) {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = std::make_unique<QApplication>(argc, argv);
    } else if (Options.App == TBenchApp::Core) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    InitializeEngine();
    if (Options.ShapeKinds) RegisterShapeKindClasses();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalizeEngine();
    return 0;
}

} // namespace plakora::bench
