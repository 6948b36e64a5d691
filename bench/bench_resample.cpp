// Resampling and decoding of photos beside their peers in the same run, ours with one worker
// and with every worker:
// - Lanczos-3 downscaling 4000 x 3000 -> 1000 x 750 beside libvips' vips_resize with the
//   Lanczos-3 kernel: without its box pre-shrink (gap 0: the same filter on every source
//   pixel, as ours) and with its default pre-shrink (gap 2), one thread and every thread;
//   QImage::scaled smooth (another filter) for reference;
// - transformed bilinear sampling (turned 17 degrees, scaled 1.1) of a 2000 x 1500 photo
//   beside QPainter::drawImage with smooth pixmap transform, unsplit and in bands;
// - the full decode of a 24 Mpx JPEG beside tjDecompress2 into a new buffer every time and
//   into one reused buffer, decoding again and again into the same bitmap as a viewer does.
// Qt's global thread pool is held to one thread in the one-thread peers.
// libvips (through glib) comes before any Qt header, whose "signals" keyword it uses as a name.
#ifdef PLAKORA_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/render/dtpSampler.h"
#include "engine/render/dtpTransform.h"
#include "platform/gfx/Resamplers.h"
#include "platform/gfx/WorkerPool.h"
#include "platform/imageio/ImageIO.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#ifdef PLAKORA_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr auto kMs = benchmark::kMillisecond;


// A photo: smooth gradients with fine noise, opaque.
TBitmap32 Photo(int32_t w, int32_t h)
{
    TBitmap32 b(w, h);
    std::mt19937 rng(7);
    for (int32_t y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t n = rng() & 31;
            const uint32_t r = (x * 255 / w + n) & 255, g = (y * 255 / h + n) & 255;
            const uint32_t bl = (((x ^ y) & 255) + n) & 255;
            row[x] = 0xFF000000u | r << 16 | g << 8 | bl;
        }
    }
    return b;
}

const TBitmap32& Big()
{
    static const TBitmap32 b = Photo(4000, 3000);
    return b;
}

void BM_LanczosOurs(benchmark::State& state)
{
    TWorkerLimit limit(int32_t(state.range(0)));
    const TBitmap32& src = Big();
    TBitmap32 dst(1000, 750);
    const auto r = CreateResampler(sfLanczos);
    for (auto _ : state) {
        StretchTransfer(dst, dst.BoundsRect(), dst.BoundsRect(), src, src.BoundsRect(), *r,
                        dmOpaque);
        benchmark::ClobberMemory();
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(src.Width()) * src.Height() / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LanczosOurs)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

#ifdef PLAKORA_HAVE_VIPS
// Args: vips threads, reducing gap (0: Lanczos-3 over every source pixel).
void BM_LanczosVips(benchmark::State& state)
{
    vips_concurrency_set(int(state.range(0)));
    const double gap = double(state.range(1));
    const TBitmap32& src = Big();
    VipsImage* in = vips_image_new_from_memory(src.Bits(), size_t(src.Width()) * src.Height() * 4,
                                               src.Width(), src.Height(), 4, VIPS_FORMAT_UCHAR);
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (vips_resize(in, &out, 0.25, "kernel", VIPS_KERNEL_LANCZOS3, "gap", gap, nullptr)) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        size_t size = 0;
        void* pixels = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
        g_object_unref(out);
    }
    g_object_unref(in);
    state.SetLabel(gap == 0 ? "vips_resize lanczos3, no pre-shrink"
                            : "vips_resize lanczos3, box pre-shrink (gap 2)");
    state.counters["Mpx/s"] = benchmark::Counter(double(src.Width()) * src.Height() / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LanczosVips)
    ->ArgNames({"threads", "gap"})
    ->Args({1, 0})
    ->Args({ProcessorCount(), 0})
    ->Args({1, 2})
    ->Args({ProcessorCount(), 2})
    ->Unit(kMs)
    ->UseRealTime()->MeasureProcessCPUTime();
#endif

// Another filter (Qt's area-averaging smooth scale), for reference only.
void BM_ScaledQtSmooth(benchmark::State& state)
{
    TQtThreadLimit threads(int(state.range(0)));
    const QImage src = Big().ToPremultipliedImage();
    for (auto _ : state) {
        QImage out = src.scaled(1000, 750, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.SetLabel("another filter: reference, no peer");
}
BENCHMARK(BM_ScaledQtSmooth)->ArgName("threads")->Arg(1)->Arg(ProcessorCount())->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

// ---- transformed bilinear sampling ----------------------------------------------------------

TdtpTransform SampleTransform()
{
    TdtpTransform t;
    t.Rotate(17, 1000, 750);
    t.Scale(1.1, 1.1);
    t.Translate(150, 200);
    return t;
}

const TBitmap32& SamplePhoto()
{
    static const TBitmap32 b = Photo(2000, 1500);
    return b;
}

void BM_SampleBilinearOurs(benchmark::State& state)
{
    TWorkerLimit limit(int32_t(state.range(0)));
    TBitmap32 dst(2600, 2300);
    const TdtpTransform t = SampleTransform();
    TdtpMapSampler s;
    s.SetOverSampling(1);
    s.SetDest(&dst);
    s.SetMap(&SamplePhoto());
    s.SetTransform(&t);
    for (auto _ : state) {
        s.SampleRect(TFloatRect{0, 0, 2000, 1500});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SampleBilinearOurs)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

void BM_SampleDrawImageSmooth(benchmark::State& state)
{
    const int32_t bands = int32_t(state.range(0));
    TQtThreadLimit threads(bands);
    const QImage src = SamplePhoto().ToPremultipliedImage();
    QImage dst(2600, 2300, QImage::Format_ARGB32_Premultiplied);
    dst.fill(0);
    const TdtpMatrix m = SampleTransform().Matrix();
    const QTransform qt(m.A, m.B, m.C, m.D, m.E, m.F);
    for (auto _ : state) {
        PaintSplit(dst, bands, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(qt, true); // after the band's own shift
            painter.drawImage(0, 0, src);
        });
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SampleDrawImageSmooth)
    ->ArgName("bands")
    ->Arg(1)
    ->Arg(ProcessorCount())
    ->Unit(kMs)
    ->UseRealTime()->MeasureProcessCPUTime();

// ---- 24 Mpx JPEG ----------------------------------------------------------------------------

constexpr int32_t kJpegW = 6000, kJpegH = 4000;

const QByteArray& Jpeg24Mp()
{
    static const QByteArray bytes = [] {
        TJpegWriteOptions o;
        o.Quality = 90;
        return EncodeJpeg(Photo(kJpegW, kJpegH), o);
    }();
    return bytes;
}

// Decoded again and again into the same bitmap, as a viewer opening photo after photo.
void BM_JpegFullDecodeOurs(benchmark::State& state)
{
    const QByteArray& jpeg = Jpeg24Mp();
    TBitmap32 out;
    for (auto _ : state) {
        DecodeImage(jpeg, out, TDecodeOptions{});
        benchmark::DoNotOptimize(out.Bits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kJpegW) * kJpegH);
    state.SetLabel("one thread (the decoder has no workers)");
}
BENCHMARK(BM_JpegFullDecodeOurs)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

#ifdef PLAKORA_HAVE_TURBOJPEG
// Arg fresh 1: a new buffer for every decode, from the allocator of our bitmaps' pixels (the
// same huge pages where the system gives them); 0: one buffer, faulted in once and reused.
void BM_JpegFullDecodeTj(benchmark::State& state)
{
    const QByteArray& jpeg = Jpeg24Mp();
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const unsigned long size = static_cast<unsigned long>(jpeg.size());
    const bool fresh = state.range(0) != 0;
    tjhandle h = tjInitDecompress();
    int w = 0, hh = 0, sub = 0, space = 0;
    tjDecompressHeader3(h, data, size, &w, &hh, &sub, &space);
    TBitmap32 buffer(w, hh);
    for (auto _ : state) {
        if (fresh) {
            TBitmap32 next;
            next.SetSizeForOverwrite(w, hh);
            buffer = std::move(next);
        }
        auto* out = reinterpret_cast<unsigned char*>(buffer.Bits());
        if (tjDecompress2(h, data, size, out, w, 0, hh, TJPF_BGRA, 0) != 0) {
            state.SkipWithError(tjGetErrorStr2(h));
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    tjDestroy(h);
    state.SetItemsProcessed(state.iterations() * int64_t(kJpegW) * kJpegH);
    state.SetLabel(fresh ? "tjDecompress2 into a new buffer" : "tjDecompress2 into a reused buffer");
}
BENCHMARK(BM_JpegFullDecodeTj)->ArgName("fresh")->Arg(1)->Arg(0)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();
#endif

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
#ifdef PLAKORA_HAVE_VIPS
    if (VIPS_INIT(argv[0])) return 1;
    vips_cache_set_max(0); // every iteration computes
#endif
    InitializeEngine();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Big();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalizeEngine();
    return 0;
}
