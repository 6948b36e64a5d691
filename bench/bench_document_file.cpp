// The document file layer: opening a 25-page card file of 200 shapes a page up to its first
// page ready to paint, and saving it with its thumbnail, each beside the archive alone doing
// the same load or save; and the main window's action states on a 200-shape page beside a
// plain walk over the same shapes.
#include "BenchMain.h"
#include "app/DocumentFile.h"
#include "app/MainRefresh.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

using namespace plakora;

namespace {

void Fill(TdtpDocument& d)
{
    d.SetDefaultPageWidth(90);
    d.SetDefaultPageHeight(50.8f);
    d.SetPageCount(25);
    for (int p = 0; p < 25; ++p) {
        // Shapes are added to the current page, so the index has to move before the inner loop; 25
        // pages of 200 make 5,000 shapes.
        d.SetCurrentPageIndex(p);
        for (int i = 0; i < 200; ++i) {
            std::unique_ptr<TdtpPolygonShape> s;
            if (i % 3 == 0)
                s = std::make_unique<TdtpEllipseShape>();
            else if (i % 3 == 1)
                s = std::make_unique<TdtpRectangleShape>();
            else
                s = std::make_unique<TdtpStarShape>();
            // A grid of 20 columns and 10 rows. The division i / 20 is whole: shape 199 lies in
            // column 19 and row 9, at 76 and 45, and ends at 79 and 48, within the 90 by 50.8
            // page.
            s->SetDocBounds(float(i % 20) * 4, float(i / 20) * 5, 3, 3);
            s->SetFillColor(0x102030 * (i % 7));
            d.ShapeAdd(std::move(s));
        }
    }
    d.SetCurrentPageIndex(0);
}

QByteArray ArchiveBytes(TdtpDocument& d)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    d.SaveToStream(buf);
    return bytes;
}

// The same document as a whole card file. The scratch storage is new at each call, so nothing of
// an earlier save is left in it.
QByteArray FileBytes(TdtpDocument& d)
{
    TsdStorage scratch;
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    WriteDocument(d, scratch, buf);
    return bytes;
}

void BM_SaveArchiveOnly(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    for (auto _ : st) {
        // Marked again in each pass, so that every save is one of 25 changed pages and not just
        // the first.
        d.MarkAllPagesModified();
        benchmark::DoNotOptimize(ArchiveBytes(d));
    }
}
BENCHMARK(BM_SaveArchiveOnly)->Unit(benchmark::kMillisecond);

// Same document and same marking as the archive-only save, so the difference between the two times
// is the cost of the card file around the archive.
void BM_SaveCardFile(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    for (auto _ : st) {
        d.MarkAllPagesModified();
        benchmark::DoNotOptimize(FileBytes(d));
    }
}
BENCHMARK(BM_SaveCardFile)->Unit(benchmark::kMillisecond);

void BM_OpenArchiveOnly(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    const QByteArray bytes = ArchiveBytes(d);
    for (auto _ : st) {
        TdtpDocument e;
        // The copy shares its data with bytes and costs next to nothing; it is there because
        // QBuffer wants a pointer to an array that is not const.
        QByteArray copy = bytes;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        e.LoadFromStream(buf);
        // Part of the timed work, since the measured open ends with the first page loaded. The
        // document is new in each pass, so no page is left over from the one before.
        e.Pages(0)->LoadPageAsNeeded();
        benchmark::DoNotOptimize(e.Pages(0)->ShapeCount());
    }
}
BENCHMARK(BM_OpenArchiveOnly)->Unit(benchmark::kMillisecond);

void BM_OpenCardFile(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    const QByteArray bytes = FileBytes(d);
    // Set once before the loop, as the size is the same for all passes.
    st.counters["file_kb"] = double(bytes.size()) / 1024;
    for (auto _ : st) {
        TdtpDocument e;
        TsdStorage scratch;
        ReadDocumentBytes(e, scratch, bytes);
        e.Pages(0)->LoadPageAsNeeded();
        benchmark::DoNotOptimize(e.Pages(0)->ShapeCount());
    }
}
BENCHMARK(BM_OpenCardFile)->Unit(benchmark::kMillisecond);

void SelectSome(TdtpDocument& d)
{
    d.SetPageCount(2);
    d.SetCurrentPageIndex(0);
    for (int i = 0; i < 200; ++i) {
        auto s = std::make_unique<TdtpRectangleShape>();
        s->SetDocBounds(float(i % 20) * 4, float(i / 20) * 5, 3, 3);
        // Taken before the move, which leaves s empty; the shape is selected only once it belongs
        // to the document.
        TdtpShape* p = s.get();
        d.ShapeAdd(std::move(s));
        // Shapes 0, 10, 20 and so on to 190: 20 of the 200 are selected.
        if (i % 10 == 0) p->SetSelected(true);
    }
}

void BM_UpdateActionStates(benchmark::State& st)
{
    TdtpDocument d;
    SelectSome(d);
    // Kept outside the loop so that its memory can be reused from pass to pass, as opposed to a
    // new allocation being timed each time.
    std::vector<TActionStateRow> rows;
    for (auto _ : st) {
        ComputeActionStates(d, {}, rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_UpdateActionStates)->Unit(benchmark::kMicrosecond);

// The peer: one walk over the same page counting the selected shapes.
void BM_WalkSelection(benchmark::State& st)
{
    TdtpDocument d;
    SelectSome(d);
    for (auto _ : st) {
        int n = 0;
        for (const auto& s : d.CurrentPage()->ShapeList())
            n += s->Selected() ? 1 : 0;
        // Without a use of n the compiler could drop the whole walk; the count is 20 in each pass.
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_WalkSelection)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv,
                                      {.App = bench::TBenchApp::Gui, .ShapeKinds = true});
}
