// Crafted font lists of a card, opened as a user opens the card: a list that names a hundred
// thousand faces before the card's own, and forty faces of 65,535 glyphs each stored in
// descending order. The time of the open and the peak of the resident set above the start are
// the figures (the aim: 10 s and 1 GB at most).
#include "BenchMain.h"
#include "BenchSupport.h"
#include "app/DocumentFile.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/storage/sdStorage.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <zlib.h>

using namespace plakora;

namespace {

struct TLe
{
    QByteArray B;
    TLe& U8(int V)
    {
        B.append(char(V));
        return *this;
    }
    TLe& I32(int32_t V)
    {
        for (int I = 0; I < 4; ++I)
            B.append(char((uint32_t(V) >> (8 * I)) & 0xFF));
        return *this;
    }
};

QByteArray Bytes(TsdStorage& S)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    S.SaveToStream(out);
    return out.data();
}

// A card of one outline text whose font list is Fonts followed by the text's own font.
QByteArray CardWithFontList(const std::function<void(TLe&, int32_t& Count)>& Fonts)
{
    RegisterTextShapeClasses();
    TdtpDocument d;
    d.SetDefaultPageWidth(85);
    d.SetDefaultPageHeight(55);
    d.SetPageCount(2);
    d.SetCurrentPageIndex(0);
    d.SetFontEmbedding(true);
    auto t = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* text = t.get();
    d.ShapeAdd(std::move(t));
    text->SetFontName(QStringLiteral("DejaVu Sans"));
    text->SetFontHeight(8);
    text->SetText(QStringLiteral("Crafted"));
    // The text takes its font when it is first drawn.
    benchmark::DoNotOptimize(d.Pages(0)->RenderToImage(50).constBits());
    QBuffer archive;
    archive.open(QIODevice::ReadWrite);
    d.SaveToStream(archive);
    archive.seek(0);
    TsdStorage a;
    a.LoadCopyFromStream(archive);
    const QByteArray own = a.StreamRead(QStringLiteral("Fonts.dat"));
    int32_t count = 0;
    TLe list;
    Fonts(list, count);
    TLe e;
    e.B = QByteArray("FNT\0\1", 5);
    e.I32(count + 1);
    e.B += list.B;
    e.B += own.mid(9);
    a.StreamWrite(QStringLiteral("Fonts.dat"), e.B);
    const QByteArray inner = Bytes(a);
    uLongf size = compressBound(uLong(inner.size()));
    QByteArray z(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(z.data()), &size,
              reinterpret_cast<const Bytef*>(inner.constData()), uLong(inner.size()), 9);
    z.resize(qsizetype(size));
    TsdStorage card;
    card.StreamWrite(QStringLiteral("page"), z);
    return Bytes(card);
}

void Open(benchmark::State& st, const QByteArray& Card)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fonts.pkd"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(Card);
    f.close();
    std::printf("  card of %lld KB\n", qint64(Card.size() / 1024));
    for (auto _ : st) {
        const bench::TPeakRss rss;
        const auto t0 = std::chrono::steady_clock::now();
        TdtpDocument d;
        TsdStorage container;
        ReadDocumentFile(d, container, path);
        d.Pages(0)->LoadPageAsNeeded();
        benchmark::DoNotOptimize(d.Pages(0)->ShapeCount());
        st.counters["seconds"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        st.counters["peak_mb"] = rss.GrowthMB();
    }
}

void BM_CardListingAHundredThousandFaces(benchmark::State& st)
{
    Open(st, CardWithFontList([](TLe& e, int32_t& count) {
             for (count = 0; count < 100000; ++count) {
                 const QByteArray name = "Face " + QByteArray::number(count);
                 e.I32(int32_t(name.size())).B.append(name);
                 e.U8(0).I32(900).I32(100).I32(1).I32(0);
             }
         }));
}
BENCHMARK(BM_CardListingAHundredThousandFaces)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CardOfFortyFacesWithGlyphsInDescendingOrder(benchmark::State& st)
{
    Open(st, CardWithFontList([](TLe& e, int32_t& count) {
             for (count = 0; count < 40; ++count) {
                 const QByteArray name = "Face " + QByteArray::number(count);
                 e.I32(int32_t(name.size())).B.append(name);
                 e.U8(0).I32(900).I32(100).I32(1).I32(65535);
                 for (int c = 65535; c >= 1; --c)
                     e.U8(c & 0xFF).U8(c >> 8).I32(500).I32(0).I32(0).I32(0).I32(0).I32(0).U8(0);
             }
         }));
}
BENCHMARK(BM_CardOfFortyFacesWithGlyphsInDescendingOrder)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv, {bench::TBenchApp::Gui, true});
}
