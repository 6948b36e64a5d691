// Listing a category of 200 card templates in the gallery until every tile has its picture,
// cold (a new gallery, nothing decoded yet) and warm (the same gallery listing again), and
// showing the start dialog with eight large recent cards without side pictures until its
// thumbnails are there. Beside each, the peer does the same work the plain way: every file
// copied whole into a container, its "thumb" entry decoded at half size, one after the other
// on the GUI thread. Peak resident memory is reported for each.
#include "BenchAppFolders.h"
#include "BenchMain.h"
#include "BenchSupport.h"

#include "app/DocumentFile.h"
#include "app/HistoryFiles.h"
#include "app/MainGlobals.h"
#include "app/ProgramEntry.h"
#include "app/forms/Gallery.h"
#include "app/forms/TilePictures.h"
#include "app/forms/Welcome.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/storage/sdStorage.h"
#include "platform/imageio/ImageIO.h"

#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <random>

using namespace plakora;

namespace {

// These two counts set how many cards TFiles writes, and the benchmarks also compare their results
// with them, so a lost tile or picture marks the run as failed instead of looking like a fast one.
constexpr int kTemplates = 200;
constexpr int kRecent = 8;

// A card whose background is a photo-like picture of W x H pixels (its bytes make the file
// large); the container holds its thumbnail.
void WriteCard(const QString& Path, int32_t W, int32_t H, uint32_t Seed)
{
    TBitmap32 b(W, H);
    std::mt19937 rng(Seed);
    for (int32_t y = 0; y < H; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t n = rng() & 63;
            // Noise of 0 to 63 is added to a ramp across, a ramp down and a blue level set by
            // Seed, and the mask wraps each sum into a byte: at x = 299 of W = 300 the ramp gives
            // 254, and with n = 63 the sum 317 becomes 61. Without the mask a carry would spill
            // into the next channel.
            row[x] = 0xFF000000u | (((x * 255 / W + n) & 255) << 16) |
                     (((y * 255 / H + n) & 255) << 8) | ((Seed * 37 + n) & 255);
        }
    }
    TdtpDocument doc;
    doc.DisableUndo();
    doc.SetDefaultPageWidth(90);
    doc.SetDefaultPageHeight(50);
    doc.SetPageCount(2);
    doc.SetCurrentPageIndex(0);
    auto bg = std::make_unique<TdtpBitmapShape>();
    bg->SetDocBounds(0, 0, 90, 50);
    bg->Image()->LoadFromBytes(EncodeJpeg(b), QStringLiteral(".jpg"), 90, 50, 300);
    // The shape gives up its ownership here, so its bounds and picture have to be set beforehand;
    // bg is null afterwards.
    doc.ShapeAdd(std::move(bg));
    TsdStorage scratch;
    SaveDocumentFile(doc, scratch, Path);
}

struct TFiles
{
    // The folder is deleted with this object, so it has to live as long as any benchmark reads the
    // cards.
    QTemporaryDir dir;
    TAppFolders folders;
    QStringList templates, recent;
    int64_t templateBytes = 0, recentBytes = 0;
    TFiles()
    {
        folders = TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"),
                                         dir.filePath("Documents"));
        QDir().mkpath(folders.TemplatesDir + "Bench");
        QDir().mkpath(folders.AppDataDir);
        for (int i = 0; i < kTemplates; ++i) {
            // The number is padded to three digits, so 7 gives "card 007.pkd" and names sort in
            // the order of writing.
            templates << folders.TemplatesDir +
                             QStringLiteral("Bench/card %1.pkd").arg(i, 3, 10, QChar(u'0'));
            WriteCard(templates.back(), 300, 170, uint32_t(i));
            templateBytes += QFileInfo(templates.back()).size();
        }
        QDir().mkpath(dir.filePath("recent"));
        for (int i = 0; i < kRecent; ++i) {
            recent << dir.filePath(QStringLiteral("recent/large %1.pkd").arg(i));
            // Seeds start at 1000 here and run from 0 to 199 above, so no two cards share their
            // noise sequence.
            WriteCard(recent.back(), 3000, 1700, uint32_t(1000 + i));
            recentBytes += QFileInfo(recent.back()).size();
        }
    }
};

// The cards are written on the first call and shared from then on. Each benchmark calls this
// before its timed loop, so the writing is never measured.
TFiles& Files()
{
    static TFiles f;
    return f;
}

// The plain way: each file copied whole, its thumbnail decoded at half size.
int PeerPictures(const QStringList& Paths)
{
    TsdStorage container;
    int decoded = 0;
    for (const QString& p : Paths) {
        container.LoadCopyFromFile(p);
        const QByteArray thumb = container.StreamRead(QStringLiteral("thumb"));
        container.Clear();
        // A new bitmap for each file keeps an earlier picture from being counted when a decode
        // leaves nothing; the callers compare the returned count with the number of files.
        TBitmap32 b;
        TDecodeOptions o;
        o.Divisor = 2;
        DecodeImage(thumb, b, o);
        decoded += b.Empty() ? 0 : 1;
    }
    return decoded;
}

void ListOnce(TForm11& Gallery, TMainGlobals& Globals, benchmark::State& state)
{
    Globals.GalleryMode = QStringLiteral("loadnew");
    // The handler is set before Execute and does its waiting inside that call, so the pictures'
    // arrival falls within the measured time. SkipWithError only marks the run and does not
    // return, so both checks are made.
    SetGalleryHandler([&](TForm11& G) {
        if (G.Tiles->TileCount() != kTemplates) state.SkipWithError("tiles missing");
        if (!G.Pictures()->WaitForAll(60000)) state.SkipWithError("pictures missing");
    });
    Gallery.Execute();
    // The handler holds references to this call's state, so it must not stay set after the return.
    SetGalleryHandler(nullptr);
}

void BM_GalleryList200Cold(benchmark::State& state)
{
    TFiles& f = Files();
    bench::TPeakRss rss;
    for (auto _ : state) {
        // Building and destroying the gallery happen with the clock stopped, which leaves the
        // listing and its pictures as the measured work.
        state.PauseTiming();
        TMainGlobals globals;
        auto gallery = std::make_unique<TForm11>(f.folders, globals);
        state.ResumeTiming();
        ListOnce(*gallery, globals, state);
        state.PauseTiming();
        gallery.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = kTemplates;
    state.counters["fileMB"] = double(f.templateBytes) / (1 << 20);
    state.counters["peakRssMB"] = rss.GrowthMB();
}
BENCHMARK(BM_GalleryList200Cold)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GalleryList200Warm(benchmark::State& state)
{
    TFiles& f = Files();
    TMainGlobals globals;
    TForm11 gallery(f.folders, globals);
    // One listing before the loop lets the gallery gather its pictures; it is neither timed nor
    // inside the span of the memory reading that starts below.
    ListOnce(gallery, globals, state);
    bench::TPeakRss rss;
    for (auto _ : state)
        ListOnce(gallery, globals, state);
    state.counters["peakRssMB"] = rss.GrowthMB();
}
BENCHMARK(BM_GalleryList200Warm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Peer_Copy200WholeFilesOnTheGuiThread(benchmark::State& state)
{
    TFiles& f = Files();
    bench::TPeakRss rss;
    for (auto _ : state)
        if (PeerPictures(f.templates) != kTemplates) state.SkipWithError("pictures missing");
    state.counters["peakRssMB"] = rss.GrowthMB();
}
BENCHMARK(BM_Peer_Copy200WholeFilesOnTheGuiThread)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StartDialog8LargeRecentCards(benchmark::State& state)
{
    TFiles& f = Files();
    auto forms = CreateProgramForms(bench::TempAppFolders(), {});
    TfrmMain* main = forms->frmMain.get();
    // The paths are handed over from last to first, so "large 0" is the latest entry added to the
    // history.
    for (auto it = f.recent.rbegin(); it != f.recent.rend(); ++it)
        main->History()->UpdateList(*it);
    auto* welcome = dynamic_cast<Twelcome*>(main->Form(QStringLiteral("welcome")));
    bench::TPeakRss rss;
    for (auto _ : state) {
        welcome->show();
        if (!welcome->Pictures()->WaitForAll(60000)) state.SkipWithError("pictures missing");
        state.PauseTiming();
        if (welcome->ImageEnMView1->count() != kRecent) state.SkipWithError("thumbnails missing");
        welcome->hide();
        // Dropping the cached pictures makes the next pass load them again; otherwise only the
        // first pass would measure the thumbnails. Events left over from hiding are then handled
        // before the clock resumes.
        welcome->Pictures()->ClearCache();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["fileMB"] = double(f.recentBytes) / (1 << 20);
    state.counters["peakRssMB"] = rss.GrowthMB();
}
BENCHMARK(BM_StartDialog8LargeRecentCards)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Peer_Copy8LargeWholeFilesOnTheGuiThread(benchmark::State& state)
{
    TFiles& f = Files();
    bench::TPeakRss rss;
    for (auto _ : state)
        if (PeerPictures(f.recent) != kRecent) state.SkipWithError("pictures missing");
    state.counters["peakRssMB"] = rss.GrowthMB();
}
BENCHMARK(BM_Peer_Copy8LargeWholeFilesOnTheGuiThread)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // The gallery and the start dialog are widgets, which Qt allows only once a GUI application
    // object exists.
    return bench::RunEngineBenchmarks(argc, argv, {bench::TBenchApp::Gui, true});
}
