// Effects beside their peers in the same run:
// - the shadow (blur 3 mm) of a 90 x 50 mm card at 600 dpi, beside a plain separable box blur of
//   the same alpha plane in straight C++ and beside ImageMagick's "convert -shadow" of an image
//   of the same size with the same blur reach (net of a plain "convert" copy of that image, so
//   that its process start and file I/O are taken off);
// - the transparent-colour key on a 24-megapixel photo, beside "convert -fuzz -transparent"
//   (net of the same plain copy);
// - the image operations of the operation list on 2000 x 2000, one worker beside all.
// ImageMagick runs only when /usr/bin has it; its figures are warm (input file in the page
// cache, the program loaded before).
#include "BenchPeers.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/render/dtpBitmapEffects.h"
#include "platform/imageops/ImageOps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr double kDpm600 = 600.0 / 25.4;

// A card rendering: a rounded plate of opaque colour with antialiased edges and a transparent
// margin of the shadow's size around it.
TBitmap32 CardRendering(int32_t w, int32_t h, int32_t margin)
{
    TBitmap32 b(w, h);
    const double r = 3 * kDpm600;
    for (int32_t y = margin; y < h - margin; ++y)
        for (int32_t x = margin; x < w - margin; ++x) {
            const double cx = std::clamp(double(x), margin + r, w - margin - r);
            const double cy = std::clamp(double(y), margin + r, h - margin - r);
            const double d = std::hypot(x - cx, y - cy) - r;
            const double cover = std::clamp(0.5 - d, 0.0, 1.0);
            if (cover > 0)
                b.SetPixel(x, y,
                           Color32(uint8_t(x & 0xFF), 90, uint8_t(y & 0xFF),
                                   uint8_t(std::lround(cover * 255))));
        }
    return b;
}

struct TCard
{
    int32_t W, H;
    TBitmap32 Bitmap;
};

const TCard& Card()
{
    // 90 x 50 mm plus the shadow's margins: 1.5 x 3 mm of blur and 0.3 mm of offset.
    static const TCard card = [] {
        const int32_t margin = int32_t(std::ceil(4.8 * kDpm600));
        const int32_t w = int32_t(std::ceil(90 * kDpm600)) + 2 * margin;
        const int32_t h = int32_t(std::ceil(50 * kDpm600)) + 2 * margin;
        return TCard{w, h, CardRendering(w, h, margin)};
    }();
    return card;
}

// A photo-like 6000 x 4000 picture: smooth gradients, a sky of near-uniform blue that the key
// takes out, and grain.
const TBitmap32& Photo()
{
    static const TBitmap32 photo = [] {
        TBitmap32 b(6000, 4000);
        std::mt19937 rng(9);
        for (int32_t y = 0; y < 4000; ++y)
            for (int32_t x = 0; x < 6000; ++x) {
                const int32_t n = int32_t(rng() % 9) - 4;
                if (y < 1500 + int32_t(300 * std::sin(x / 700.0)))
                    b.SetPixel(x, y,
                               Color32(ClampByte(90 + n), ClampByte(150 + n), ClampByte(230 + n)));
                else
                    b.SetPixel(x, y,
                               Color32(ClampByte(x / 30 + n), ClampByte(y / 20 + n),
                                       ClampByte((x + y) / 50 + n)));
            }
        return b;
    }();
    return photo;
}

// Times Command net of the plain copy of the same input, with manual timing.
void RunNetOfCopy(benchmark::State& state, const TBitmap32& input,
                  const std::vector<std::string>& operation)
{
    const std::string im = ImageMagick();
    if (im.empty()) {
        state.SkipWithError("ImageMagick is not installed in /usr/bin");
        return;
    }
    TPeerFolder dir;
    const std::string in = dir.File("in.rgba"), out = "rgba:" + dir.File("out.rgba");
    const std::string size = WriteRaw(input, in);
    std::vector<std::string> copy = {im, "-size", size, "-depth", "8", "rgba:" + in, out};
    std::vector<std::string> work = {im, "-size", size, "-depth", "8", "rgba:" + in};
    work.insert(work.end(), operation.begin(), operation.end());
    work.push_back(out);
    RunNetOf(state, work, copy, "warm, net of a plain copy");
    Rates(state, int64_t(input.Width()) * input.Height());
}

// --- the shadow ----------------------------------------------------------------------------

void BM_ShadowEffect(benchmark::State& state)
{
    SetBitmapEffectWorkers(int32_t(state.range(0)));
    TdtpShadowEffect e;
    e.SetBlur(3);
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = float(kDpm600);
    TBitmap32 b(Card().Bitmap);
    for (auto _ : state) {
        state.PauseTiming();
        b = Card().Bitmap;
        state.ResumeTiming();
        e.Apply(b, ctx);
        benchmark::DoNotOptimize(b.Bits());
    }
    SetBitmapEffectWorkers(0);
    Rates(state, int64_t(Card().W) * Card().H);
}
// Arg: workers (0 = every worker of the pool, 1 = one thread).
BENCHMARK(BM_ShadowEffect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blur reach done plainly: the alpha plane, four running-box passes along each axis
// of width round(3 mm), one thread, no fixed point, no merge.
void BM_PlainBoxBlurPeer(benchmark::State& state)
{
    const int32_t w = Card().W, h = Card().H;
    const int32_t r = int32_t(std::lround(3 * kDpm600)) | 1;
    std::vector<uint16_t> plane(size_t(w) * h), tmp(plane.size());
    for (auto _ : state) {
        for (size_t i = 0; i < plane.size(); ++i)
            plane[i] = uint16_t(Card().Bitmap.Bits()[i] >> 24);
        auto pass = [&](const uint16_t* src, uint16_t* dst, int32_t n, int32_t stride,
                        int32_t lines, int32_t step) {
            for (int32_t l = 0; l < lines; ++l) {
                const uint16_t* s = src + size_t(l) * stride;
                uint16_t* d = dst + size_t(l) * stride;
                uint32_t sum = 0;
                const int32_t half = r / 2;
                for (int32_t k = 0; k <= half && k < n; ++k)
                    sum += s[size_t(k) * step];
                for (int32_t k = 0; k < n; ++k) {
                    d[size_t(k) * step] = uint16_t(sum / uint32_t(r));
                    if (k + half + 1 < n) sum += s[size_t(k + half + 1) * step];
                    if (k - half >= 0) sum -= s[size_t(k - half) * step];
                }
            }
        };
        for (int i = 0; i < 2; ++i) {
            pass(plane.data(), tmp.data(), w, w, h, 1);
            pass(tmp.data(), plane.data(), w, w, h, 1);
        }
        for (int i = 0; i < 2; ++i) {
            pass(plane.data(), tmp.data(), h, 1, w, w);
            pass(tmp.data(), plane.data(), h, 1, w, w);
        }
        benchmark::DoNotOptimize(plane.data());
    }
    Rates(state, int64_t(w) * h);
}
BENCHMARK(BM_PlainBoxBlurPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// ImageMagick's shadow: opacity 30 %, offset 4 px, sigma of the same reach as four boxes of
// width round(3 mm) (sigma = width / sqrt(3)), laid under the image.
void BM_ImageMagickShadowPeer(benchmark::State& state)
{
    const double sigma = std::lround(3 * kDpm600) / std::sqrt(3.0);
    char shadow[64];
    std::snprintf(shadow, sizeof shadow, "30x%.1f+4+4", sigma);
    RunNetOfCopy(state, Card().Bitmap,
                 {"(", "+clone", "-background", "black", "-shadow", shadow, ")", "+swap",
                  "-background", "none", "-layers", "merge", "+repage"});
}
BENCHMARK(BM_ImageMagickShadowPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// --- the transparent colour ----------------------------------------------------------------

void BM_TransparentKey24Mpx(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    TBitmap32 b(Photo());
    for (auto _ : state) {
        state.PauseTiming();
        b = Photo();
        state.ResumeTiming();
        // The sky's blue (90, 150, 230) within 50 per channel.
        TdtpTransparentEffect::KeyOut(b, TColor(90 | (150 << 8) | (230 << 16)), 50, workers);
        benchmark::DoNotOptimize(b.Bits());
    }
    Rates(state, int64_t(Photo().Width()) * Photo().Height());
}
// Arg: workers (0 = the rasterizer worker count, 1 = one thread).
BENCHMARK(BM_TransparentKey24Mpx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ImageMagick's key: its fuzz is a distance in RGB, ours a box of +-50 per channel; 50 of 255
// is 19.6 %.
void BM_ImageMagickTransparentPeer(benchmark::State& state)
{
    RunNetOfCopy(state, Photo(), {"-fuzz", "19.6%", "-transparent", "rgb(90,150,230)"});
}
BENCHMARK(BM_ImageMagickTransparentPeer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// --- the image operations ------------------------------------------------------------------

const TBitmap32& Picture2000()
{
    static const TBitmap32 p = [] {
        TBitmap32 b(2000, 2000);
        std::mt19937 rng(4);
        for (int64_t i = 0; i < 2000 * 2000; ++i)
            b.Bits()[i] = (rng() & 0x3F3F3F3Fu) + 0xC0404040u + uint32_t(i % 2000 / 16);
        return b;
    }();
    return p;
}

template <class Op> void RunImageOp(benchmark::State& state, const Op& op)
{
    imageops::SetImageOpWorkers(int32_t(state.range(0)));
    TBitmap32 b(Picture2000());
    for (auto _ : state) {
        state.PauseTiming();
        b = Picture2000();
        state.ResumeTiming();
        benchmark::DoNotOptimize(op(b));
    }
    imageops::SetImageOpWorkers(0);
    Rates(state, 2000 * 2000);
}

void BM_OpContrast(benchmark::State& s)
{
    RunImageOp(s, [](TBitmap32& b) { return imageops::Contrast(b, 30); });
}
void BM_OpHSLvar(benchmark::State& s)
{
    RunImageOp(s, [](TBitmap32& b) { return imageops::HSLvar(b, 20, 10, -5); });
}
void BM_OpFilter(benchmark::State& s)
{
    RunImageOp(s, [](TBitmap32& b) {
        return imageops::ApplyFilter(b, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1);
    });
}
void BM_OpSharpen8(benchmark::State& s)
{
    RunImageOp(s, [](TBitmap32& b) { return imageops::Sharpen(b, 50, 8); });
}
void BM_OpSharpen100(benchmark::State& s)
{
    RunImageOp(s, [](TBitmap32& b) { return imageops::Sharpen(b, 50, 100); });
}
void BM_OpLens(benchmark::State& s)
{
    RunImageOp(s, [](TBitmap32& b) { return imageops::Lens(b, 1000, 1000, 1600, 1200, 2); });
}
void BM_OpWave(benchmark::State& s)
{
    RunImageOp(s, [](TBitmap32& b) { return imageops::Wave(b, 12, 80, 30, true); });
}
void BM_OpBumpMapping(benchmark::State& s)
{
    RunImageOp(s, [](TBitmap32& b) {
        return imageops::BumpMapping(b, 1000, 1000, 400, 300, 30, {255, 240, 220});
    });
}
void BM_OpHistEqualize(benchmark::State& s)
{
    RunImageOp(s, [](TBitmap32& b) {
        return imageops::HistEqualize(b, {0, 0, 0}, {255, 255, 255});
    });
}
// Arg: workers (0 = every worker of the pool, 1 = one thread).
BENCHMARK(BM_OpContrast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpHSLvar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpSharpen8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpSharpen100)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpLens)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpWave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpBumpMapping)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpHistEqualize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The engine's start-up sets the allocator up as the program runs with it (large bitmaps come
// from the heap and are reused instead of being mapped afresh on every call).
int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
