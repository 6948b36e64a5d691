// Image import and the engine's own codec beside their peers, measured in the same run (all
// on one thread, whatever the pool):
//   - decoding a 24-megapixel JPEG (6000 x 4000, made here with our writer) at full size and
//     at 1/2, 1/4, 1/8 with platform/imageio (libjpeg-turbo DCT scaling), with Qt's
//     QImageReader asked for the same scaled size (setScaledSize), and with libjpeg-turbo's
//     own API (tjDecompress2, what djpeg does) into a plain buffer;
//   - the HCK codec's pack and unpack speed and packed size (counter "packed_bytes" and
//     "ratio" = raw / packed) beside zlib level 6 on the same planar bytes, for a photo-like
//     bitmap and a flat-colour card-like bitmap.
#include "engine/storage/dtpCodec.h"
#include "engine/storage/dtpHckFormat.h"
#include "platform/imageio/ImageIO.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <benchmark/benchmark.h>
#include <zlib.h>

#ifdef PLAKORA_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace plakora;

namespace {

constexpr int kJpegW = 6000, kJpegH = 4000;

// Smooth gradients with texture and noise: photo-like content for JPEG and the codec.
TBitmap32 PhotoLike(int w, int h)
{
    TBitmap32 b(w, h);
    std::mt19937 rng(42);
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w, fy = double(y) / h;
            const int n = int(rng() % 9) - 4;
            auto clamp = [](double v) { return uint32_t(std::min(255.0, std::max(0.0, v))); };
            const uint32_t r = clamp(128 + 100 * std::sin(fx * 9 + fy * 3) + n);
            const uint32_t g = clamp(110 + 90 * std::cos(fy * 7 - fx * 2) + n);
            const uint32_t bl = clamp(90 + 60 * std::sin((fx + fy) * 13) + n);
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | bl;
        }
    }
    return b;
}

// A business card at 300 dpi: white paper, a few flat colour blocks, a transparent margin.
TBitmap32 CardLike(int w, int h)
{
    TBitmap32 b(w, h);
    b.Clear(0xFFFFFFFFu);
    b.FillRect(0, 0, w, h / 5, 0xFF1F3A93u);
    b.FillRect(w / 10, h / 2, w / 2, h / 2 + h / 20, 0xFF333333u);
    b.FillRect(w / 10, h * 2 / 3, w / 3, h * 2 / 3 + h / 30, 0xFF777777u);
    b.FillRect(w * 3 / 4, h / 3, w * 9 / 10, h * 3 / 4, 0xFFE8A317u);
    b.FillRect(0, h - 10, w, h, 0x00000000u);
    return b;
}

const QByteArray& Jpeg24Mp()
{
    static const QByteArray bytes = [] {
        TJpegWriteOptions o;
        o.Quality = 90;
        return EncodeJpeg(PhotoLike(kJpegW, kJpegH), o);
    }();
    return bytes;
}

void BM_JpegDecode_Imageio(benchmark::State& state)
{
    const QByteArray& jpeg = Jpeg24Mp();
    TDecodeOptions o;
    o.Divisor = int(state.range(0));
    TBitmap32 out;
    for (auto _ : state) {
        DecodeImage(jpeg, out, o);
        benchmark::DoNotOptimize(out.Bits());
    }
    state.counters["out_w"] = out.Width();
    state.counters["out_h"] = out.Height();
    state.SetItemsProcessed(state.iterations() * int64_t(kJpegW) * kJpegH);
}
BENCHMARK(BM_JpegDecode_Imageio)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_QImageReader(benchmark::State& state)
{
    const QByteArray& jpeg = Jpeg24Mp();
    const int d = int(state.range(0));
    const QSize size((kJpegW + d - 1) / d, (kJpegH + d - 1) / d);
    QImage img;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setAllocationLimit(1024);
        if (d > 1) reader.setScaledSize(size);
        if (!reader.read(&img)) {
            state.SkipWithError(reader.errorString().toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["out_w"] = img.width();
    state.counters["out_h"] = img.height();
    state.SetItemsProcessed(state.iterations() * int64_t(kJpegW) * kJpegH);
}
BENCHMARK(BM_JpegDecode_QImageReader)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);

#ifdef PLAKORA_HAVE_TURBOJPEG
// libjpeg-turbo's own decoder into a plain BGRA buffer, with its DCT scaling. Fresh 0: the
// buffer is allocated once and reused. Fresh 1: a new uncleared buffer for every decode, as
// our decoder gets one (a failed decode must leave the caller's bitmap as it was, so it
// cannot reuse that memory), from the same allocator as ours (a bitmap's pixels, in huge
// pages where the system gives them), so that both fault in the same pages.
void BM_JpegDecode_TjDecompress2(benchmark::State& state)
{
    const QByteArray& jpeg = Jpeg24Mp();
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const unsigned long size = static_cast<unsigned long>(jpeg.size());
    const bool fresh = state.range(1) != 0;
    tjhandle h = tjInitDecompress();
    int w = 0, hh = 0, sub = 0, space = 0;
    tjDecompressHeader3(h, data, size, &w, &hh, &sub, &space);
    const tjscalingfactor f{1, int(state.range(0))};
    const int sw = TJSCALED(w, f), sh = TJSCALED(hh, f);
    TBitmap32 buffer(sw, sh); // the reused buffer is faulted in up front
    for (auto _ : state) {
        if (fresh) {
            TBitmap32 next;
            next.SetSizeForOverwrite(sw, sh);
            buffer = std::move(next);
        }
        auto* out = reinterpret_cast<unsigned char*>(buffer.Bits());
        if (tjDecompress2(h, data, size, out, sw, 0, sh, TJPF_BGRA, 0) != 0) {
            state.SkipWithError(tjGetErrorStr2(h));
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    tjDestroy(h);
    state.counters["out_w"] = sw;
    state.counters["out_h"] = sh;
    state.SetItemsProcessed(state.iterations() * int64_t(kJpegW) * kJpegH);
}
BENCHMARK(BM_JpegDecode_TjDecompress2)
    ->ArgNames({"divisor", "fresh"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
#endif

// The planes as the HCK writer builds them (A, R, G, B, one plane after the other).
QByteArray Planes(const TBitmap32& b)
{
    const int64_t n = int64_t(b.Width()) * b.Height();
    QByteArray p(qsizetype(4 * n), '\0');
    for (int64_t i = 0; i < n; ++i) {
        const TColor32 c = b.Bits()[i];
        p[qsizetype(i)] = char(c >> 24);
        p[qsizetype(n + i)] = char(c >> 16);
        p[qsizetype(2 * n + i)] = char(c >> 8);
        p[qsizetype(3 * n + i)] = char(c);
    }
    return p;
}

const QByteArray& PlanesOf(int kind)
{
    static const QByteArray photo = Planes(PhotoLike(2000, 1500));
    static const QByteArray card = Planes(CardLike(1050, 600));
    return kind == 0 ? photo : card;
}

void SetLabel(benchmark::State& state, int kind)
{
    state.SetLabel(kind == 0 ? "photo 2000x1500" : "card 1050x600");
}

void BM_HckPack(benchmark::State& state)
{
    const QByteArray& planes = PlanesOf(int(state.range(0)));
    QByteArray packed;
    for (auto _ : state) {
        packed = PackBytes(planes);
        benchmark::DoNotOptimize(packed.constData());
    }
    SetLabel(state, int(state.range(0)));
    state.SetBytesProcessed(state.iterations() * planes.size());
    state.counters["packed_bytes"] = double(packed.size());
    state.counters["ratio"] = double(planes.size()) / double(packed.size());
}
BENCHMARK(BM_HckPack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HckUnpack(benchmark::State& state)
{
    const QByteArray& planes = PlanesOf(int(state.range(0)));
    const QByteArray packed = PackBytes(planes);
    for (auto _ : state) {
        const QByteArray out = UnpackBytes(packed, planes.size());
        benchmark::DoNotOptimize(out.constData());
    }
    SetLabel(state, int(state.range(0)));
    state.SetBytesProcessed(state.iterations() * planes.size());
}
BENCHMARK(BM_HckUnpack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibPack6(benchmark::State& state)
{
    const QByteArray& planes = PlanesOf(int(state.range(0)));
    std::vector<Bytef> out(compressBound(uLong(planes.size())));
    uLongf len = 0;
    for (auto _ : state) {
        len = uLongf(out.size());
        compress2(out.data(), &len, reinterpret_cast<const Bytef*>(planes.constData()),
                  uLong(planes.size()), 6);
        benchmark::DoNotOptimize(out.data());
    }
    SetLabel(state, int(state.range(0)));
    state.SetBytesProcessed(state.iterations() * planes.size());
    state.counters["packed_bytes"] = double(len);
    state.counters["ratio"] = double(planes.size()) / double(len);
}
BENCHMARK(BM_ZlibPack6)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibUnpack(benchmark::State& state)
{
    const QByteArray& planes = PlanesOf(int(state.range(0)));
    std::vector<Bytef> packed(compressBound(uLong(planes.size())));
    uLongf len = uLongf(packed.size());
    compress2(packed.data(), &len, reinterpret_cast<const Bytef*>(planes.constData()),
              uLong(planes.size()), 6);
    std::vector<Bytef> out(size_t(planes.size()));
    for (auto _ : state) {
        uLongf outLen = uLongf(out.size());
        uncompress(out.data(), &outLen, packed.data(), len);
        benchmark::DoNotOptimize(out.data());
    }
    SetLabel(state, int(state.range(0)));
    state.SetBytesProcessed(state.iterations() * planes.size());
}
BENCHMARK(BM_ZlibUnpack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole HCK file of the photo-like bitmap: save and load through the format.
void BM_HckSaveLoad(benchmark::State& state)
{
    const TBitmap32 b = PhotoLike(2000, 1500);
    TBitmap32 r;
    for (auto _ : state) {
        const QByteArray file = SaveHckToBytes(b);
        LoadHckFromBytes(file, r);
        benchmark::DoNotOptimize(r.Bits());
    }
    state.SetItemsProcessed(state.iterations() * 2000 * 1500);
}
BENCHMARK(BM_HckSaveLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // Qt's image plugins
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
