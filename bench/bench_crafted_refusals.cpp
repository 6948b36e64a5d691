// Crafted files that ask for huge work, each through the path a user's action takes: a TIFF
// header declaring 30000 x 30000 pixels in front of 900 MB (a sparse file), a vCard file of
// 1.1 million cards, a vCard whose folded line is 100 MB long, a WMF of 60 polygons of 65,535
// points shown on a card (at screen resolution and printed at 300 dpi), a card file of one
// million shapes, cards of 199,999 shapes (one fewer than a page may hold; written as short as
// a shape can be, and as the program saves them) and a card whose front page is 507 MB of XML
// (a photo with its picture embedded, under the 512 MB a page may take). Each is refused or
// read; the time it takes and the peak of the resident set above the start are the figures
// (the aim: 10 s and 1 GB at most).
#include "BenchMain.h"
#include "BenchSupport.h"
#include "app/DocumentFile.h"
#include "app/contacts/ContactTransfer.h"
#include "tests/support/MetafileWriter.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/sdStorage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <zlib.h>

using namespace plakora;

namespace {

QString Put(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Bytes,
            qint64 Size = 0)
{
    const QString path = Dir.filePath(Name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(Bytes);
    if (Size > 0) f.resize(Size); // the rest is a hole: no disk, zeros when read
    return path;
}

QByteArray TiffHeader(uint32_t Width, uint32_t Height)
{
    QByteArray b("II*\0", 4);
    auto u16 = [&](uint32_t v) { b.append(char(v & 255)).append(char(v >> 8 & 255)); };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u32(8);
    const struct
    {
        uint16_t Tag, Type;
        uint32_t Value;
    } entries[] = {{256, 4, Width}, {257, 4, Height}, {258, 3, 8},
                   {259, 3, 1},     {262, 3, 2},      {273, 4, 8 + 2 + 9 * 12 + 4},
                   {277, 3, 3},     {278, 4, Height}, {279, 4, Width * Height * 3}};
    u16(9);
    for (const auto& e : entries) {
        u16(e.Tag);
        u16(e.Type);
        u32(1);
        u32(e.Value);
    }
    u32(0);
    return b;
}

QByteArray HugePolygonsWmf()
{
    test::TWmfWriter w(100, 100);
    w.CreateBrush(0, 0x00FF00).Select(0);
    constexpr int kPoints = 65535, kPolygons = 60;
    for (int i = 0; i < kPolygons; ++i) {
        test::TBytes p;
        p.U16(1).U16(kPoints);
        for (int k = 0; k < kPoints; ++k)
            p.I16(int16_t(k % 100)).I16(k % 2 ? 100 : 0);
        w.RecordBytes(0x0538, p.B); // META_POLYPOLYGON
    }
    return w.Bytes();
}

QByteArray Deflate(const QByteArray& Data)
{
    uLongf size = compressBound(uLong(Data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(Data.constData()), uLong(Data.size()), 9);
    out.resize(qsizetype(size));
    return out;
}

// A card file whose front page holds Count rectangles.
QByteArray CrowdedCard(int Count)
{
    TdtpDocument d;
    d.SetDefaultPageWidth(85);
    d.SetDefaultPageHeight(55);
    d.SetPageCount(2);
    d.SetCurrentPageIndex(0);
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(1, 1, 2, 2);
    d.ShapeAdd(std::move(r));
    QBuffer archive;
    archive.open(QIODevice::ReadWrite);
    d.SaveToStream(archive);
    TsdStorage a;
    archive.seek(0);
    a.LoadCopyFromStream(archive);
    const QString page = TdtpDocument::PageEntryName(1);
    QByteArray xml = a.StreamRead(page);
    // Each copy as short as a shape can be written, so that the card is small for its count.
    const qsizetype from = xml.indexOf("<Shape "), to = xml.lastIndexOf("</Shape>") + 8;
    const QByteArray shape = "<Shape><ClassName>TdtpRectangleShape</ClassName><DocWidth>2"
                             "</DocWidth><DocHeight>2</DocHeight></Shape>";
    xml.replace(from, to - from, shape.repeated(Count));
    a.StreamWrite(page, xml);
    QBuffer crowded;
    crowded.open(QIODevice::ReadWrite);
    a.SaveToStream(crowded);
    TsdStorage card;
    card.StreamWrite(QStringLiteral("page"), Deflate(crowded.data()));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    card.SaveToStream(out);
    return out.data();
}

// The card file around a document archive, the archive deflated at Level.
QByteArray CardAround(const QByteArray& Archive, int Level)
{
    uLongf size = compressBound(uLong(Archive.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(Archive.constData()), uLong(Archive.size()), Level);
    packed.resize(qsizetype(size));
    TsdStorage card;
    card.StreamWrite(QStringLiteral("page"), packed);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    card.SaveToStream(out);
    return out.data();
}

// A card file whose front page holds Count shapes as the program saves them: rectangles,
// ellipses and stars of 2 mm with their fill colours, every property written.
QByteArray SavedCrowdedCard(int Count)
{
    TdtpDocument d;
    d.SetDefaultPageWidth(85);
    d.SetDefaultPageHeight(55);
    d.SetPageCount(2);
    d.SetCurrentPageIndex(0);
    for (int i = 0; i < Count; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        if (i % 3 == 0)
            s = std::make_unique<TdtpEllipseShape>();
        else if (i % 3 == 1)
            s = std::make_unique<TdtpRectangleShape>();
        else
            s = std::make_unique<TdtpStarShape>();
        s->SetDocBounds(float(i % 80), float(i / 80 % 50), 2, 2);
        s->SetFillColor(TColor(0x102030 * (i % 7)));
        d.ShapeAdd(std::move(s));
    }
    QBuffer archive;
    archive.open(QIODevice::ReadWrite);
    d.SaveToStream(archive);
    return CardAround(archive.data(), Z_BEST_SPEED);
}

// A card whose front page is PageBytes of XML: a photo over the card whose embedded picture is
// a small PNG followed by random bytes (which no compression shrinks), as much as makes the
// page that large.
QByteArray HugePageCard(int64_t PageBytes)
{
    QImage png(64, 64, QImage::Format_RGB32);
    png.fill(Qt::darkCyan);
    QByteArray picture;
    {
        QBuffer b(&picture);
        b.open(QIODevice::WriteOnly);
        png.save(&b, "PNG");
    }
    TdtpDocument d;
    d.SetDefaultPageWidth(85);
    d.SetDefaultPageHeight(55);
    d.SetPageCount(1);
    d.SetCurrentPageIndex(0);
    auto photo = std::make_unique<TdtpCropBitmap>();
    photo->Image()->LoadFromBytes(picture, QStringLiteral(".png"));
    photo->SetDocRect({0, 0, 85, 55});
    photo->SetCropRect(photo->GetDefaultCropRect());
    d.ShapeAdd(std::move(photo));
    QBuffer archive;
    archive.open(QIODevice::ReadWrite);
    d.SaveToStream(archive);
    TsdStorage a;
    archive.seek(0);
    a.LoadCopyFromStream(archive);
    const QString page = TdtpDocument::PageEntryName(1);
    const QByteArray xml = a.StreamRead(page);
    const qsizetype open = xml.indexOf("<Buffer>") + 8, close = xml.indexOf("</Buffer>");
    const qsizetype sizeAt = xml.lastIndexOf("<Size>", open) + 6;
    const qsizetype sizeEnd = xml.indexOf("</Size>", sizeAt);
    // Base64 takes four characters for three bytes.
    const int64_t room = PageBytes - (xml.size() - (close - open)) - 16;
    QByteArray bytes = picture;
    bytes.resize(qsizetype(room / 4 * 3));
    QRandomGenerator random(66);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data() + picture.size()),
                     (bytes.size() - picture.size()) / 4);
    QByteArray huge = xml.left(sizeAt) + QByteArray::number(bytes.size()) +
                      xml.mid(sizeEnd, open - sizeEnd);
    huge += bytes.toBase64();
    bytes = QByteArray();
    huge += xml.mid(close);
    a.StreamWrite(page, huge);
    huge = QByteArray();
    QBuffer whole;
    whole.open(QIODevice::ReadWrite);
    a.SaveToStream(whole);
    return CardAround(whole.data(), Z_BEST_SPEED);
}

template <class TWork> void Measure(benchmark::State& st, const TWork& Work)
{
    for (auto _ : st) {
        const bench::TPeakRss rss;
        const auto t0 = std::chrono::steady_clock::now();
        const QString outcome = Work();
        st.counters["seconds"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        st.counters["peak_mb"] = rss.GrowthMB();
        std::printf("  %s\n", qPrintable(outcome.left(160)));
    }
}

void BM_TiffHeaderOf900Megapixels(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString path = Put(dir, QStringLiteral("huge.tif"), TiffHeader(30000, 30000),
                             qint64(900) << 20);
    Measure(st, [&] {
        TdtpBitmapResource r;
        r.SetStorage(rsEmbedded);
        try {
            r.LoadFromFile(path, 85, 55, 300);
            TResourceAccess access(r);
            const TBitmap32* b = r.Bitmap();
            return b ? QStringLiteral("read: %1 px").arg(b->Width())
                     : QStringLiteral("refused by its header: nothing kept");
        } catch (const std::exception& e) {
            return QStringLiteral("refused: ") + QString::fromUtf8(e.what());
        }
    });
}
BENCHMARK(BM_TiffHeaderOf900Megapixels)->Unit(benchmark::kMillisecond)->Iterations(1);

template <class TBytes> void ContactFile(benchmark::State& st, const TBytes& Bytes)
{
    QTemporaryDir dir;
    const QString path = Put(dir, QStringLiteral("cards.vcf"), Bytes());
    Measure(st, [&] {
        try {
            const TContactSheet sheet = ReadContactFile(path);
            return QStringLiteral("read: %1 rows").arg(sheet.Rows.size());
        } catch (const std::exception& e) {
            return QStringLiteral("refused: ") + QString::fromUtf8(e.what());
        }
    });
}

void BM_VCardOfMillionCards(benchmark::State& st)
{
    ContactFile(st, [] {
        return QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:x\nEND:VCARD\n").repeated(1100000);
    });
}
BENCHMARK(BM_VCardOfMillionCards)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VCardOf100MBFoldedLine(benchmark::State& st)
{
    ContactFile(st, [] {
        QByteArray folded = "BEGIN:VCARD\r\nFN:x\r\nNOTE:";
        folded += (QByteArray(1000, 'n') + "\r\n ").repeated(100 * 1000);
        folded += "end\r\nEND:VCARD\r\n";
        return folded;
    });
}
BENCHMARK(BM_VCardOf100MBFoldedLine)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WmfOfHugePolygonsOnACard(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString path = Put(dir, QStringLiteral("huge.wmf"), HugePolygonsWmf());
    const float dpm = float(st.range(0)) / 25.4f;
    Measure(st, [&] {
        TdtpDocument d;
        d.SetDefaultPageWidth(85);
        d.SetDefaultPageHeight(55);
        d.SetPageCount(1);
        d.SetCurrentPageIndex(0);
        auto m = std::make_unique<TdtpExposedMetafile>();
        TdtpExposedMetafile* shape = m.get();
        m->Image()->LoadFromFile(path, 85, 55, 300);
        m->SetDocBounds(0, 0, 85, 55);
        d.ShapeAdd(std::move(m));
        const QImage image = d.Pages(0)->RenderToImage(dpm * 25.4f);
        benchmark::DoNotOptimize(image.constBits());
        return QStringLiteral("played %1 records%2")
            .arg(shape->LastPlay().Records)
            .arg(shape->LastPlay().BudgetExhausted ? QStringLiteral(", budget spent")
                                                   : QString());
    });
}
BENCHMARK(BM_WmfOfHugePolygonsOnACard)
    ->ArgName("dpi")
    ->Arg(96)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Opens the card file at Path as the program does, its front page read and painted once at
// screen resolution.
QString OpenCard(const QString& path)
{
    TdtpDocument d;
    QString error;
    d.OnLoadError = [&error](TdtpDocument*, TdtpShape*, const QString& Message) {
        error = Message;
    };
    TsdStorage container;
    try {
        ReadDocumentFile(d, container, path);
        d.Pages(0)->LoadPageAsNeeded();
        const QImage shown = d.Pages(0)->RenderToImage(96);
        benchmark::DoNotOptimize(shown.constBits());
    } catch (const std::exception& e) {
        return QStringLiteral("refused: ") + QString::fromUtf8(e.what());
    }
    return error.isEmpty() ? QStringLiteral("read: %1 shapes").arg(d.Pages(0)->ShapeCount())
                           : QStringLiteral("refused: ") + error;
}

// The card file Name made by Make in Dir; with PLAKORA_BENCH_KEEP_CARDS naming a folder, the file
// is kept there and made only when it is not there yet (for profiling the open alone).
template <class TMake>
QString CardFile(const QTemporaryDir& Dir, const QString& Name, const TMake& Make)
{
    const QString keep = qEnvironmentVariable("PLAKORA_BENCH_KEEP_CARDS");
    if (keep.isEmpty()) return Put(Dir, Name, Make());
    const QString path = keep + QLatin1Char('/') + Name;
    if (!QFile::exists(path)) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(Make());
    }
    return path;
}

void BM_CardOfMillionShapes(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString path = Put(dir, QStringLiteral("crowded.pkd"), CrowdedCard(1000000));
    Measure(st, [&] { return OpenCard(path); });
}
BENCHMARK(BM_CardOfMillionShapes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CardOfShapesUnderTheCap(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString path = CardFile(dir, QStringLiteral("crowded.pkd"),
                                  [] { return CrowdedCard(int(MaxPageShapes) - 1); });
    Measure(st, [&] { return OpenCard(path); });
}
BENCHMARK(BM_CardOfShapesUnderTheCap)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CardOfSavedShapesUnderTheCap(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString path = CardFile(dir, QStringLiteral("saved.pkd"),
                                  [] { return SavedCrowdedCard(int(MaxPageShapes) - 1); });
    Measure(st, [&] { return OpenCard(path); });
}
BENCHMARK(BM_CardOfSavedShapesUnderTheCap)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CardOfPageUnderTheCap(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString path = CardFile(dir, QStringLiteral("huge-page.pkd"),
                                  [] { return HugePageCard(int64_t(507) << 20); });
    Measure(st, [&] { return OpenCard(path); });
}
BENCHMARK(BM_CardOfPageUnderTheCap)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv, {bench::TBenchApp::Gui, true});
}
