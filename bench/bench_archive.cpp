// Saving and loading a 25-page document with 200 shapes a page (one thread, whatever the
// pool), beside writing and parsing the same page XML with the XML layer alone: not a peer
// but a lower bound, the floor any archive of this XML pays.
#include "BenchMain.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "platform/xml/XmlDocument.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

using namespace plakora;

namespace {

void Fill(TdtpDocument& d)
{
    d.SetPageCount(25);
    for (int p = 0; p < 25; ++p) {
        d.SetCurrentPageIndex(p);
        for (int i = 0; i < 200; ++i) {
            std::unique_ptr<TdtpPolygonShape> s;
            if (i % 3 == 0)
                s = std::make_unique<TdtpEllipseShape>();
            else if (i % 3 == 1)
                s = std::make_unique<TdtpRectangleShape>();
            else
                s = std::make_unique<TdtpStarShape>();
            s->SetDocBounds(float(i % 20) * 10, float(i / 20) * 25, 8, 6);
            s->SetName(QStringLiteral("shape %1").arg(i));
            s->SetFillColor(0x102030 * (i % 7));
            d.ShapeAdd(std::move(s));
        }
    }
    d.SetCurrentPageIndex(0);
}

QByteArray SaveBytes(TdtpDocument& d)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    d.SaveToStream(buf);
    return bytes;
}

void BM_SaveDocument(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    for (auto _ : st) {
        d.MarkAllPagesModified(); // every page is written, as after editing all of them
        benchmark::DoNotOptimize(SaveBytes(d));
    }
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

void BM_LoadDocumentAllPages(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    const QByteArray bytes = SaveBytes(d);
    for (auto _ : st) {
        TdtpDocument e;
        QByteArray copy = bytes;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        e.LoadFromStream(buf);
        for (int i = 0; i < e.PageCount(); ++i)
            e.Pages(i)->LoadPageAsNeeded(); // every page parsed, not only the first
        benchmark::DoNotOptimize(e.AllShapeCount());
    }
}
BENCHMARK(BM_LoadDocumentAllPages)->Unit(benchmark::kMillisecond);

// A lower bound, not a peer: the same 25 page XML texts written and parsed by the XML layer,
// no shapes built.
void BM_XmlOnlyLowerBound(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    std::vector<QByteArray> pages;
    for (int i = 0; i < d.PageCount(); ++i) {
        auto xml = CreateXmlDocument("Page");
        d.Pages(i)->SaveToXml(xml->Root());
        pages.push_back(xml->SaveToBytes());
    }
    for (auto _ : st) {
        size_t total = 0;
        for (const QByteArray& p : pages) {
            auto xml = CreateXmlDocument("Page");
            xml->LoadFromBytes(p);
            total += xml->SaveToBytes().size();
        }
        benchmark::DoNotOptimize(total);
    }
    st.SetLabel("lower bound, not a peer");
}
BENCHMARK(BM_XmlOnlyLowerBound)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv,
                                      {.App = bench::TBenchApp::Core, .ShapeKinds = true});
}
