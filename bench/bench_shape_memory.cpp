// The memory a shape costs: a card page of 1,000, 10,000 and 100,000 shapes (rectangles,
// ellipses and stars) opened from its archive and painted once at screen resolution, the heap it
// holds then per shape beside the shape's own fields (the sizeof of its class, the peer: what
// the shape would cost with nothing kept beside its stored properties). Also the action states
// of the main window on those pages with one shape selected, beside one plain walk over the
// shapes (the work a refresh did before it kept its counts).
#include "BenchMain.h"
#include "BenchSupport.h"
#include "app/MainRefresh.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace plakora;

namespace {

std::unique_ptr<TdtpPolygonShape> Kind(int i)
{
    if (i % 3 == 0) return std::make_unique<TdtpEllipseShape>();
    if (i % 3 == 1) return std::make_unique<TdtpRectangleShape>();
    return std::make_unique<TdtpStarShape>();
}

double FieldBytes(int n)
{
    double total = 0;
    for (int i = 0; i < n; ++i)
        total += i % 3 == 0   ? sizeof(TdtpEllipseShape)
                 : i % 3 == 1 ? sizeof(TdtpRectangleShape)
                              : sizeof(TdtpStarShape);
    return total / n;
}

QByteArray PageArchive(int n)
{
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
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    d.SaveToStream(buf);
    return bytes;
}

int64_t HeapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
}

void Open(TdtpDocument& d, const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    d.LoadFromStream(buf);
    d.SetCurrentPageIndex(0);
    d.Pages(0)->LoadPageAsNeeded();
}

void BM_ShapeMemoryOpenedAndPainted(benchmark::State& st)
{
    const int n = int(st.range(0));
    const QByteArray bytes = PageArchive(n);
    double perShape = 0;
    for (auto _ : st) {
        const int64_t before = HeapInUse();
        auto d = std::make_unique<TdtpDocument>();
        Open(*d, bytes);
        const QImage image = d->Pages(0)->RenderToImage(96);
        benchmark::DoNotOptimize(image.constBits());
        perShape = double(HeapInUse() - before) / n;
        st.PauseTiming();
        d.reset();
        st.ResumeTiming();
    }
    st.counters["bytes_per_shape"] = perShape;
    st.counters["peer_fields_bytes"] = FieldBytes(n);
    st.counters["ratio"] = perShape / FieldBytes(n);
}
BENCHMARK(BM_ShapeMemoryOpenedAndPainted)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ActionStatesOnLargePage(benchmark::State& st)
{
    const int n = int(st.range(0));
    TdtpDocument d;
    Open(d, PageArchive(n));
    d.Shapes(n / 2)->SetSelected(true);
    std::vector<TActionStateRow> rows;
    for (auto _ : st) {
        ComputeActionStates(d, {}, rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ActionStatesOnLargePage)->Arg(1000)->Arg(100000);

// The peer: the walk over the page that the refresh made before.
void BM_ActionStatesPeerWalk(benchmark::State& st)
{
    const int n = int(st.range(0));
    TdtpDocument d;
    Open(d, PageArchive(n));
    d.Shapes(n / 2)->SetSelected(true);
    for (auto _ : st) {
        int32_t selected = 0, top = -1;
        bool background = false;
        const auto& shapes = d.CurrentPage()->ShapeList();
        for (int32_t i = 0; i < int32_t(shapes.size()); ++i) {
            if (shapes[size_t(i)]->Selected()) {
                ++selected;
                top = i;
            }
            if (shapes[size_t(i)]->Name() == QLatin1String("tlo")) background = true;
        }
        benchmark::DoNotOptimize(selected + top + background);
    }
}
BENCHMARK(BM_ActionStatesPeerWalk)->Arg(1000)->Arg(100000);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv, {bench::TBenchApp::Gui, true});
}
