// The body of a benchmark program's main: the Qt application it needs (none, a core one for
// timers, or an offscreen GUI one for widgets and painting), the engine's start-up (which also
// sets the allocator up as the program runs with it), the shape kinds when asked for, the
// benchmarks (on the console with the speedup of every run over all workers or bands beside it),
// the engine's end.
#pragma once

#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpShapeKinds.h"

#include <QApplication>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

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

// The console report with a "speedup" counter on every run whose "workers" or "bands" argument
// is above 1: the real time per iteration of the run of the same benchmark with that argument
// 1 (registered before it) divided by its own.
class TSpeedupReporter : public benchmark::ConsoleReporter
{
public:
    TSpeedupReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& reports) override
    {
        std::vector<Run> runs = reports;
        for (Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
            std::string key;
            const int64_t n = Split(r.run_name.function_name + "/" + r.run_name.args, key);
            if (n <= 0) continue;
            const double t = r.real_accumulated_time / double(r.iterations);
            if (n == 1) {
                FOne[key] = t;
            } else if (auto it = FOne.find(key); it != FOne.end() && t > 0) {
                r.counters["speedup"] = benchmark::Counter(it->second / t);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    // The value of the workers or bands argument of Name (0 without one), and Name with that
    // value left out as Key.
    static int64_t Split(const std::string& name, std::string& key)
    {
        for (const char* arg : {"workers:", "bands:"}) {
            const size_t at = name.find(arg);
            if (at == std::string::npos) continue;
            const size_t v = at + std::strlen(arg);
            size_t end = name.find('/', v);
            if (end == std::string::npos) end = name.size();
            key = name.substr(0, v) + name.substr(end);
            return std::atoll(name.substr(v, end - v).c_str());
        }
        return 0;
    }
    std::map<std::string, double> FOne;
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
    bool console = true;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0)
            console = std::strcmp(argv[i] + 19, "console") == 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (console) {
        TSpeedupReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    FinalizeEngine();
    return 0;
}

} // namespace plakora::bench
