// The retouch tools on a 24-megapixel photo (6000 x 4000) beside peers in the same run:
// - one stroke of 50 dabs of a 100-pixel brush (radius 50, feather 80, the dialog's step of 8)
//   in blur, dodge and clone mode, with the dialog's undo keeping the touched tiles, beside the
//   same 50 dabs drawn by QPainter as ellipses filled with a radial gradient on a premultiplied
//   QImage of the same size;
// - the magic wand (tolerance 20) from a point of the photo's sky, contiguous and global,
//   beside a plain breadth-first flood fill with the same similarity rule;
// - one tick of the HSL hue bar in the dialog (the reduced preview it shows at once), beside
//   the same HSL shift on the whole photo;
// - one repaint of the work view fitted to the photo beside QPainter drawing a premultiplied
//   copy at the same scale.
#include "BenchMain.h"

#include "panels/retouch/RDworkshop1.h"
#include "panels/retouch/RetouchUndo.h"
#include "panels/retouch/RetouchView.h"
#include "platform/imageops/ImageOps.h"
#include "platform/imageops/Retouch.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QSlider>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace plakora;
using namespace plakora::imageops;
using namespace plakora::bench;

namespace {

constexpr int32_t kW = 6000, kH = 4000;
constexpr int32_t kRadius = 50, kDabs = 50;

// A photo-like picture: a smooth sky with faint grain over the upper half, busy ground below.
const TBitmap32& Photo()
{
    static const TBitmap32 photo = [] {
        TBitmap32 b(kW, kH);
        std::mt19937 rng(7);
        for (int32_t y = 0; y < kH; ++y) {
            TColor32* row = b.ScanLine(y);
            for (int32_t x = 0; x < kW; ++x) {
                const uint32_t n = rng();
                if (y < kH / 2)
                    row[x] = Color32(uint8_t(90 + (n & 7)), uint8_t(140 + ((n >> 3) & 7)),
                                     uint8_t(200 + ((n >> 6) & 7)), 255);
                else
                    row[x] = Color32(uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), 255);
            }
        }
        return b;
    }();
    return photo;
}

std::vector<TMaskPoint> DabPath()
{
    std::vector<TMaskPoint> p;
    const int32_t step = BrushStep(kRadius, false);
    for (int32_t i = 0; i < kDabs; ++i)
        p.push_back({1000.0 + i * step, 2000.0});
    return p;
}

void BM_StrokeOurs(benchmark::State& State)
{
    const TPaintMode mode = TPaintMode(State.range(0));
    TBitmap32 img;
    img.Assign(Photo());
    TBitmap32 source;
    source.Assign(Photo());
    TRetouchUndo undo(img, int64_t(512) << 20);
    const TByteMap tip = MakeRoundTip(kRadius, 80);
    const std::vector<TMaskPoint> path = DabPath();
    TPaintSettings s;
    s.Mode = mode;
    s.Step = BrushStep(kRadius, false);
    s.CloneSource = &source;
    s.CloneOffset = TPoint{-300, -500};
    for (auto _ : State) {
        undo.SaveUndoPoint();
        TPaintStroke stroke(img, tip, s);
        stroke.OnBeforeDab = [&](const TRect& r) { undo.Touch(r); };
        // One dab per point, as the mouse moves one step at a time.
        stroke.Begin(path[0]);
        for (size_t i = 1; i < path.size(); ++i)
            stroke.MoveTo(path[i]);
        benchmark::DoNotOptimize(img.Bits());
        if (stroke.DabCount() != kDabs) State.SkipWithError("wrong dab count");
    }
    State.counters["per_dab"] =
        benchmark::Counter(double(kDabs) * State.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StrokeOurs)
    ->ArgName("mode")
    ->Arg(pemBlur)
    ->Arg(pemDodge)
    ->Arg(pemClone)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_StrokePeerQPainterRadialGradient(benchmark::State& State)
{
    QImage img = Photo().ToPremultipliedImage();
    const std::vector<TMaskPoint> path = DabPath();
    for (auto _ : State) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        for (const TMaskPoint& d : path) {
            const QPointF c(d.X, d.Y);
            QRadialGradient g(c, kRadius);
            g.setColorAt(0.0, QColor(255, 255, 255, 255));
            g.setColorAt(0.2, QColor(255, 255, 255, 255));
            g.setColorAt(1.0, QColor(255, 255, 255, 0));
            p.setBrush(g);
            p.drawEllipse(c, kRadius, kRadius);
        }
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    State.counters["per_dab"] =
        benchmark::Counter(double(kDabs) * State.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StrokePeerQPainterRadialGradient)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagicWandOurs(benchmark::State& State)
{
    const bool contiguous = State.range(0) != 0;
    TByteMap mask;
    for (auto _ : State) {
        SelectMagicWand(mask, Photo(), 3000, 1000, 20, contiguous, false);
        benchmark::DoNotOptimize(mask.Bits());
    }
}
BENCHMARK(BM_MagicWandOurs)
    ->ArgName("contiguous")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MagicWandPeerBreadthFirst(benchmark::State& State)
{
    const TBitmap32& img = Photo();
    std::vector<uint8_t> mask;
    std::vector<int32_t> queue;
    const int32_t tol = 20 * 255 / 100;
    for (auto _ : State) {
        mask.assign(size_t(kW) * kH, 0);
        queue.clear();
        const TColor32 seed = img.Pixel(3000, 1000);
        auto similar = [&](TColor32 c) {
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int32_t((c >> shift) & 0xFF) - int32_t((seed >> shift) & 0xFF)) > tol)
                    return false;
            return true;
        };
        queue.push_back(1000 * kW + 3000);
        mask[size_t(queue[0])] = 255;
        for (size_t head = 0; head < queue.size(); ++head) {
            const int32_t i = queue[head], x = i % kW, y = i / kW;
            const int32_t next[4] = {x > 0 ? i - 1 : -1, x + 1 < kW ? i + 1 : -1,
                                     y > 0 ? i - kW : -1, y + 1 < kH ? i + kW : -1};
            for (int32_t n : next)
                if (n >= 0 && !mask[size_t(n)] && similar(img.Bits()[n])) {
                    mask[size_t(n)] = 255;
                    queue.push_back(n);
                }
        }
        benchmark::DoNotOptimize(mask.data());
    }
}
BENCHMARK(BM_MagicWandPeerBreadthFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HslTickOursPreview(benchmark::State& State)
{
    TRDworkshop1 dlg;
    dlg.resize(1100, 760);
    dlg.SetImage(Photo());
    dlg.DownButton(dlg.ToolButton(rtHSL));
    int32_t hue = 0;
    for (auto _ : State) {
        hue = hue == 30 ? 31 : 30;
        dlg.HueBar->setValue(hue);
        if (!dlg.AdjustmentPending()) State.SkipWithError("no preview");
    }
}
BENCHMARK(BM_HslTickOursPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HslTickPeerWholePhoto(benchmark::State& State)
{
    TBitmap32 img;
    img.Assign(Photo());
    for (auto _ : State) {
        HSLvar(img, 1, 0, 0);
        benchmark::DoNotOptimize(img.Bits());
    }
}
BENCHMARK(BM_HslTickPeerWholePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

// One repaint of the work view showing the whole photo (its zoom fitted to 1000 x 700), as
// every brush move causes, beside drawing a premultiplied copy of the photo at the same scale.
void BM_ViewRepaintOurs(benchmark::State& State)
{
    TBitmap32 img;
    img.Assign(Photo());
    TRetouchView view;
    view.resize(1000, 700);
    view.SetImage(&img);
    view.Fit();
    QImage target(1000, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) {
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewRepaintOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewRepaintPeerPremultiplied(benchmark::State& State)
{
    const QImage photo = Photo().ToPremultipliedImage();
    QImage target(1000, 700, QImage::Format_ARGB32_Premultiplied);
    const double s = std::min(1000.0 / kW, 700.0 / kH);
    for (auto _ : State) {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(0, 0, kW * s, kH * s), photo);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewRepaintPeerPremultiplied)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    TBenchMainOptions options;
    options.App = TBenchApp::Gui;
    return RunEngineBenchmarks(argc, argv, options);
}
