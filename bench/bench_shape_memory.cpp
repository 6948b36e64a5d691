// The memory a shape costs: a card page of 1,000, 10,000 and 100,000 shapes (rectangles,
// ellipses and stars), built in memory and opened from a saved card file, before and after it
// is rendered once to an image at screen resolution and then after its first paint on the
// screen (as the view paints it, at 96 dpi). Each gives the heap it holds per shape (in use,
// after what was freed went back), the resident set it adds per shape (as the program would
// hold it, nothing given back by hand) and, for the opening, the peak of the resident set per
// shape;
// beside them the shape's own fields, the peer: the sizeof of its class and the data it owns
// (its points and name), what the shape would cost with nothing kept beside its stored
// properties. The painted figures follow the heap measure, which gives back to the system what
// was freed: the resident set as the program holds it is the one before the paint. Also the
// action states of the main window on those pages with one shape
// selected, beside one plain walk over the shapes (the work a refresh did before it kept its
// counts).
#include "BenchMain.h"
#include "BenchSupport.h"
#include "app/DocumentFile.h"
#include "app/MainRefresh.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/sdStorage.h"
#include "platform/gfx/Bitmap32.h"

#include <QBuffer>
#include <QTemporaryDir>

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

// The shape's own fields: its class's size and what its stored properties own.
double OwnBytes(const TdtpShape& s)
{
    double bytes = 0;
    if (dynamic_cast<const TdtpEllipseShape*>(&s))
        bytes = sizeof(TdtpEllipseShape);
    else if (dynamic_cast<const TdtpRectangleShape*>(&s))
        bytes = sizeof(TdtpRectangleShape);
    else
        bytes = sizeof(TdtpStarShape);
    if (const auto* p = dynamic_cast<const TdtpPolygonShape*>(&s)) {
        bytes += double(p->Points().size() * sizeof(ArrayOfFPoint));
        for (const ArrayOfFPoint& line : p->Points())
            bytes += double(line.size() * sizeof(TFloatPoint));
    }
    return bytes + double(s.OwnName().size()) * 2;
}

double FieldBytes(const TdtpDocument& d)
{
    const auto& shapes = d.Pages(0)->ShapeList();
    double total = 0;
    for (const auto& s : shapes)
        total += OwnBytes(*s);
    return shapes.empty() ? 0 : total / double(shapes.size());
}

void FillPage(TdtpDocument& d, int n)
{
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
}

QByteArray PageArchive(int n)
{
    TdtpDocument d;
    FillPage(d, n);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    d.SaveToStream(buf);
    return bytes;
}

// A saved card file of one page of n shapes, in a folder of its own; kept as shapes-N.pkd in
// the folder PLAKORA_BENCH_KEEP_CARDS names, when it is set (to open it in the program).
struct TCardFile
{
    QTemporaryDir Dir;
    QString Path;
    explicit TCardFile(int n)
        : Path(qEnvironmentVariableIsSet("PLAKORA_BENCH_KEEP_CARDS")
                   ? qEnvironmentVariable("PLAKORA_BENCH_KEEP_CARDS") +
                         QStringLiteral("/shapes-%1.pkd").arg(n)
                   : Dir.filePath(QStringLiteral("shapes.pkd")))
    {
        TdtpDocument d;
        FillPage(d, n);
        TsdStorage container;
        SaveDocumentFile(d, container, Path);
    }
};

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

void Paint(TdtpDocument& d)
{
    const QImage image = d.Pages(0)->RenderToImage(96);
    benchmark::DoNotOptimize(image.constBits());
}

// The first paint of the page on the screen at 96 dpi, as the view paints it: the page into a
// buffer of the view's size, let go after.
void PaintOnScreen(TdtpDocument& d)
{
    TdtpPage& page = *d.Pages(0);
    TDeviceContext ctx;
    ctx.DeviceType = dtScreen;
    ctx.ActualDpm = 96 / 25.4f;
    ctx.CacheDpm = d.RenderDpm();
    ctx.Background = 0xFFFFFFFFu;
    TBitmap32 buffer(int32_t(page.DocWidth() * ctx.ActualDpm) + 1,
                     int32_t(page.DocHeight() * ctx.ActualDpm) + 1);
    page.PaintShapeTo(buffer, {0, 0, page.DocWidth(), page.DocHeight()}, ctx, true);
    benchmark::DoNotOptimize(buffer.Bits());
}

// The counters of one measure: heap in use and resident set added per shape, before and after
// one paint.
struct TShapeMemory
{
    double Heap = 0, Rss = 0, PaintedHeap = 0, PaintedRss = 0, PeakRss = 0, Fields = 0;
    double ScreenHeap = 0, ScreenRss = 0;
    void Report(benchmark::State& st) const
    {
        st.counters["heap_per_shape"] = Heap;
        st.counters["rss_per_shape"] = Rss;
        st.counters["painted_heap"] = PaintedHeap;
        st.counters["painted_rss"] = PaintedRss;
        st.counters["screen_heap"] = ScreenHeap;
        st.counters["screen_rss"] = ScreenRss;
        st.counters["peak_rss"] = PeakRss;
        st.counters["fields"] = Fields;
        st.counters["ratio"] = Fields > 0 ? PaintedHeap / Fields : 0;
        st.counters["screen_ratio"] = Fields > 0 ? ScreenHeap / Fields : 0;
    }
};

template <class TMake> void MeasureShapes(benchmark::State& st, const TMake& Make)
{
    const int n = int(st.range(0));
    TShapeMemory m;
    for (auto _ : st) {
        const int64_t before = HeapInUse();
        const bench::TPeakRss rss;
        std::unique_ptr<TdtpDocument> d = Make(n);
        m.Rss = rss.NowGrowthBytes() / n;
        m.PeakRss = rss.PeakGrowthBytes() / n;
        m.Heap = double(HeapInUse() - before) / n;
        Paint(*d);
        m.PaintedRss = rss.NowGrowthBytes() / n;
        m.PaintedHeap = double(HeapInUse() - before) / n;
        PaintOnScreen(*d);
        m.ScreenRss = rss.NowGrowthBytes() / n;
        m.ScreenHeap = double(HeapInUse() - before) / n;
        m.Fields = FieldBytes(*d);
        st.PauseTiming();
        d.reset();
        st.ResumeTiming();
    }
    m.Report(st);
}

void BM_ShapeMemoryBuiltInMemory(benchmark::State& st)
{
    MeasureShapes(st, [](int n) {
        auto d = std::make_unique<TdtpDocument>();
        FillPage(*d, n);
        return d;
    });
}
BENCHMARK(BM_ShapeMemoryBuiltInMemory)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ShapeMemoryOpenedFromCardFile(benchmark::State& st)
{
    const TCardFile file(int(st.range(0)));
    MeasureShapes(st, [&file](int) {
        auto d = std::make_unique<TdtpDocument>();
        TsdStorage container;
        ReadDocumentFile(*d, container, file.Path);
        d->SetCurrentPageIndex(0);
        d->Pages(0)->LoadPageAsNeeded();
        return d;
    });
}
BENCHMARK(BM_ShapeMemoryOpenedFromCardFile)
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
