// The CMYK export and the CMYK proofing beside their peers in the same run:
// - an A4 sheet of ten 85 x 55 mm cards (a tinted card each, 300 shapes of six kinds with
//   outlines, a quarter turned) rendered at 600 dpi (4961 x 7016) and written as a CMYK TIFF
//   through sRGB and ghostscript's CMYK press, perceptual: ours in one process (render, convert
//   the rows in parallel, write), with one worker and with every worker; beside the pair our
//   render written as an RGB TIFF plus Little CMS's own "tificc" converting that file with the
//   same profiles and intent, both timed on the wall clock (tificc's start included: the user
//   waits for it). The peer reports how far its inks are from ours ("max level diff"); the
//   render alone is given too;
// - proofing a 30-shape card through the main window: ticking "CMYK" (thirty proofing effects
//   added, their transform built) and the repaint of the view with the proofs, with the
//   transform cache empty and with it warm; beside Little CMS building the same proofing
//   transform and proofing an image of the view's size once.
#include "BenchAppFolders.h"
#include "BenchMain.h"
#include "BenchPeers.h"
#include "BenchSupport.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "output/CmykExport.h"
#include "output/ExportCMYK.h"
#include "platform/imageio/ImageIO.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSaveFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace plakora;
using namespace plakora::bench;

namespace {

const char* const kRgbProfile = "/usr/share/color/icc/colord/sRGB.icc";
const char* const kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr int32_t kDpi = 600;

double Seconds(std::chrono::steady_clock::duration D)
{
    return std::chrono::duration<double>(D).count();
}

// The A4 sheet of ten cards, 2 x 5 at 15 mm, 10 mm margins.
std::unique_ptr<TdtpDocument> Sheet()
{
    auto d = std::make_unique<TdtpDocument>();
    d->SetPageCount(1);
    TdtpPage* page = d->Pages(0);
    page->SetPageWidth(210);
    page->SetPageHeight(297);
    const uint32_t tints[] = {0xF0E0D0, 0xD0F0E0, 0xE0D0F0, 0xD8E8F8, 0xF8E8D8};
    for (int i = 0; i < 10; ++i) {
        const float x = 15 + float(i % 2) * 95, y = 10 + float(i / 2) * 57;
        auto card = std::make_unique<TdtpRectangleShape>();
        card->SetDocBounds(x, y, 85, 55);
        card->SetFillColor(TColor(tints[i % 5]));
        card->SetUseOutline(false);
        page->ShapeAdd(std::move(card));
        TMixedOptions o;
        o.Count = 30;
        o.Seed = uint32_t(100 + i);
        o.AreaWidth = 85;
        o.AreaHeight = 55;
        o.MinSize = 4;
        o.MaxSize = 16;
        for (auto& s : MixedShapes(o)) {
            s->SetDocLeft(s->DocLeft() + x);
            s->SetDocTop(s->DocTop() + y);
            page->ShapeAdd(std::move(s));
        }
    }
    return d;
}

TdtpDocument& SheetDocument()
{
    static std::unique_ptr<TdtpDocument> d = Sheet();
    return *d;
}

TCmykExportSettings TiffSettings()
{
    TCmykExportSettings s;
    s.RgbProfile = QString::fromLatin1(kRgbProfile);
    s.CmykProfile = QString::fromLatin1(kCmykProfile);
    s.Intent = 0;
    s.FileType = cfTiff;
    s.Dpi = kDpi;
    return s;
}

bool ProfilesThere(benchmark::State& state)
{
    if (access(kRgbProfile, R_OK) == 0 && access(kCmykProfile, R_OK) == 0) return true;
    state.SkipWithError("sRGB.icc (colord-data) or default_cmyk.icc (libgs-common) is missing");
    return false;
}

int64_t SheetPixels()
{
    const QSize s = SheetDocument().Pages(0)->ImageSizeAtDpi(kDpi);
    return int64_t(s.width()) * s.height();
}

long FileSize(const std::string& Path)
{
    struct stat st
    {
    };
    return stat(Path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

// The separated TIFF's inks, or nothing.
std::vector<uint8_t> TiffInks(const std::string& Path)
{
    std::vector<uint8_t> px;
    TIFF* t = TIFFOpen(Path.c_str(), "r");
    if (!t) return px;
    uint32_t h = 0;
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    const tmsize_t line = TIFFScanlineSize(t);
    px.resize(size_t(line) * h);
    for (uint32_t y = 0; y < h; ++y)
        if (TIFFReadScanline(t, &px[size_t(line) * y], y, 0) != 1) {
            px.clear();
            break;
        }
    TIFFClose(t);
    return px;
}

// ---- the export ------------------------------------------------------------------------------

void BM_CmykTiffExportA4At600(benchmark::State& state)
{
    if (!ProfilesThere(state)) return;
    TWorkerLimit limit(int32_t(state.range(0)));
    TPeerFolder dir;
    const std::string out = dir.File("ours.tif");
    TdtpPage& page = *SheetDocument().Pages(0);
    for (auto _ : state)
        ExportPageCmyk(page, TiffSettings(), QString::fromStdString(out));
    state.counters["file MB"] = double(FileSize(out)) / 1e6;
    Rates(state, SheetPixels());
}
BENCHMARK(BM_CmykTiffExportA4At600)
    ->Apply(WorkerArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Our share that both sides have: the render alone, the strips dropped.
void BM_RenderA4At600Only(benchmark::State& state)
{
    TWorkerLimit limit(int32_t(state.range(0)));
    TdtpPage& page = *SheetDocument().Pages(0);
    for (auto _ : state)
        page.RenderToStrips(
            kDpi, [](const TBitmap32& Strip, int32_t) { benchmark::DoNotOptimize(Strip.Bits()); });
    Rates(state, SheetPixels());
}
BENCHMARK(BM_RenderA4At600Only)
    ->Apply(WorkerArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The pair: our render written as an RGB TIFF (deflate, as our CMYK TIFF), then tificc.
void BM_RgbTiffPlusTificcPeer(benchmark::State& state)
{
    if (!ProfilesThere(state)) return;
    const std::string tificc = FindProgram({"/usr/bin/tificc"});
    if (tificc.empty()) {
        state.SkipWithError("tificc (liblcms2-utils) is not installed in /usr/bin");
        return;
    }
    TPeerFolder dir;
    const std::string rgb = dir.File("rgb.tif"), peer = dir.File("peer.tif"),
                      ours = dir.File("ours.tif");
    TdtpPage& page = *SheetDocument().Pages(0);
    const QSize size = page.ImageSizeAtDpi(kDpi);
    const std::vector<std::string> convert = {
        tificc, "-t0", std::string("-i") + kRgbProfile, std::string("-o") + kCmykProfile,
        rgb,    peer};
    double render = 0, converter = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            QSaveFile f(QString::fromStdString(rgb));
            f.open(QIODevice::WriteOnly);
            TTiffWriteOptions o;
            o.Dpi = kDpi;
            o.Alpha = false;
            TTiffRowWriter writer(f, size.width(), size.height(), o);
            page.RenderToStrips(kDpi, [&](const TBitmap32& Strip, int32_t) {
                for (int32_t y = 0; y < Strip.Height(); ++y)
                    writer.WriteRow(Strip.ScanLine(y));
            });
            writer.Finish();
            f.commit();
        }
        const double a = Seconds(std::chrono::steady_clock::now() - t0);
        const double b = RunTimed(convert);
        if (b < 0) {
            state.SkipWithError("tificc failed");
            return;
        }
        render += a;
        converter += b;
        state.SetIterationTime(a + b);
    }
    state.counters["render+RGB TIFF s"] = render / double(state.iterations());
    state.counters["tificc s"] = converter / double(state.iterations());
    // How far the peer's inks are from ours, with the same profiles and intent.
    ExportPageCmyk(page, TiffSettings(), QString::fromStdString(ours));
    const std::vector<uint8_t> a = TiffInks(ours), b = TiffInks(peer);
    int worst = a.size() == b.size() && !a.empty() ? 0 : 255;
    for (size_t i = 0; worst < 255 && i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    state.counters["max level diff"] = worst;
    state.SetLabel("wall clock, tificc's start included");
    Rates(state, SheetPixels());
}
BENCHMARK(BM_RgbTiffPlusTificcPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- proofing --------------------------------------------------------------------------------

// A shown main window with a 30-shape card on its front and the test profiles chosen.
std::unique_ptr<TfrmMain> ProofWindow()
{
    SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
    auto w = std::make_unique<TfrmMain>(TempAppFolders(), QStringList{});
    w->FormCreate();
    w->resize(1000, 700);
    w->show();
    w->FadeTimer()->stop();
    TdtpDocument* doc = w->Document();
    for (int32_t p = 0; p < doc->PageCount(); ++p) {
        doc->SetCurrentPageIndex(p);
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
    }
    doc->SetCurrentPageIndex(0);
    TMixedOptions o;
    o.Count = 30;
    o.Seed = 7;
    o.AreaWidth = 90;
    o.AreaHeight = 50;
    o.MinSize = 4;
    o.MaxSize = 16;
    for (auto& s : MixedShapes(o))
        doc->ShapeAdd(std::move(s));
    TExportCMYK::SelectFile(*w->RgbProfileList(), QString::fromLatin1(kRgbProfile));
    TExportCMYK::SelectFile(*w->CmykProfileList(), QString::fromLatin1(kCmykProfile));
    QCoreApplication::processEvents();
    w->DocumentControl()->viewport()->repaint();
    return w;
}

void RemoveProofs(TdtpDocument& Doc)
{
    for (int32_t i = 0; i < Doc.ShapeCount(); ++i)
        if (auto* s = dynamic_cast<TdtpEffectShape*>(Doc.Shapes(i)))
            for (int32_t k = s->EffectCount() - 1; k >= 0; --k)
                if (dynamic_cast<TdtpCMYKEffect*>(s->Effects(k))) s->EffectDelete(k);
}

// Arg 1: the transform cache emptied before each tick (the first proofing of a run).
void BM_Proof30ShapesThroughTheWindow(benchmark::State& state)
{
    if (!ProfilesThere(state)) return;
    auto w = ProofWindow();
    TdtpDocument& doc = *w->Document();
    const bool cold = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        w->ProofingBox()->setChecked(false);
        doc.DisableUndo();
        RemoveProofs(doc);
        doc.EnableUndo();
        if (cold) TdtpCMYKEffect::ClearTransformCache();
        QCoreApplication::processEvents();
        w->DocumentControl()->viewport()->repaint();
        state.ResumeTiming();
        w->ProofingBox()->click();
        w->DocumentControl()->viewport()->repaint();
    }
    state.SetLabel(cold ? "cache empty" : "cache warm");
    doc.SetModified(false);
    w->close();
}
BENCHMARK(BM_Proof30ShapesThroughTheWindow)
    ->ArgName("cold")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Little CMS alone: the proofing transform built and one image of the view's size proofed.
void BM_LcmsProofOfTheViewPeer(benchmark::State& state)
{
    if (!ProfilesThere(state)) return;
    auto w = ProofWindow();
    const QSize view = w->DocumentControl()->viewport()->size();
    TBitmap32 image(view.width(), view.height());
    for (int32_t i = 0; i < image.Width() * image.Height(); ++i)
        image.Bits()[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    for (auto _ : state) {
        cmsHPROFILE in = cmsOpenProfileFromFile(kRgbProfile, "r");
        cmsHPROFILE out = cmsOpenProfileFromFile(kRgbProfile, "r");
        cmsHPROFILE proof = cmsOpenProfileFromFile(kCmykProfile, "r");
        cmsHTRANSFORM t = cmsCreateProofingTransform(in, TYPE_BGRA_8, out, TYPE_BGRA_8, proof, 0,
                                                     INTENT_PERCEPTUAL, cmsFLAGS_SOFTPROOFING);
        cmsDoTransform(t, image.Bits(), image.Bits(),
                       cmsUInt32Number(image.Width() * image.Height()));
        cmsDeleteTransform(t);
        cmsCloseProfile(in);
        cmsCloseProfile(out);
        cmsCloseProfile(proof);
    }
    state.SetLabel("one transform, one view-sized image");
    w->Document()->SetModified(false);
    w->close();
}
BENCHMARK(BM_LcmsProofOfTheViewPeer)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv,
                                      {.App = bench::TBenchApp::Gui, .ShapeKinds = true});
}
