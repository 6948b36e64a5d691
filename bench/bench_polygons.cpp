// 1,000 polygon shapes of mixed kinds with outlines rendered at 300 dpi onto an A4 page, with
// cold caches (new shapes, nothing built yet) and warm ones (device polygons and caches kept),
// beside QPainter drawing the same fills and outlines (QPainterPath, antialiased) into a QImage.
#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "platform/gfx/Bitmap32.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace plakora;

namespace {

constexpr int kPageW = 2480, kPageH = 3508;
constexpr float kDpm = 300.0f / 25.4f;
constexpr int kShapes = 1000;

// Rotated: every fourth shape gets an angle and so paints through its cache.
std::vector<std::unique_ptr<TdtpPolygonShape>> MakeShapes(bool Rotated = true)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(0, 1), size(8, 40);
    std::vector<std::unique_ptr<TdtpPolygonShape>> out;
    for (int i = 0; i < kShapes; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        switch (i % 6) {
        case 0:
            s = std::make_unique<TdtpRectangleShape>();
            break;
        case 1:
            s = std::make_unique<TdtpRoundRectShape>();
            break;
        case 2:
            s = std::make_unique<TdtpEllipseShape>();
            break;
        case 3:
            s = std::make_unique<TdtpTriangleShape>();
            break;
        case 4:
            s = std::make_unique<TdtpStarShape>();
            break;
        default: {
            s = std::make_unique<TdtpPolygonShape>();
            s->SetStorePoints(true);
            for (int k = 0; k < 12; ++k)
                s->Add(40 * pos(rng), 30 * pos(rng));
        }
        }
        const float w = size(rng), h = size(rng);
        s->SetDocBounds(pos(rng) * (210 - w), pos(rng) * (297 - h), w, h);
        s->SetFillColor(TColor(rng() & 0xFFFFFF));
        s->SetFillAlpha(i % 3 == 0 ? 160 : 255);
        s->SetOutlineWidth(0.2f + 0.1f * float(i % 5));
        if (Rotated && i % 4 == 0) s->SetDocAngle(float(10 + i % 70)); // these are cached
        out.push_back(std::move(s));
    }
    return out;
}

TDeviceContext PrintContext()
{
    TDeviceContext ctx;
    ctx.DeviceType = dtPrinter;
    ctx.ActualDpm = ctx.CacheDpm = kDpm;
    return ctx;
}

void PaintAll(std::vector<std::unique_ptr<TdtpPolygonShape>>& shapes, TBitmap32& page)
{
    page.Clear(0xFFFFFFFFu);
    const TDeviceContext ctx = PrintContext();
    const TFloatRect r{0, 0, kPageW / kDpm, kPageH / kDpm};
    for (auto& s : shapes)
        s->PaintShapeTo(page, r, ctx, false);
}

void BM_PolygonShapes_Cold(benchmark::State& state)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    TBitmap32 page(kPageW, kPageH);
    for (auto _ : state) {
        state.PauseTiming();
        auto shapes = MakeShapes(state.range(0) != 0);
        state.ResumeTiming();
        PaintAll(shapes, page);
        benchmark::DoNotOptimize(page.Bits());
        state.PauseTiming();
        shapes.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PolygonShapes_Cold)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PolygonShapes_Warm(benchmark::State& state)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    TBitmap32 page(kPageW, kPageH);
    auto shapes = MakeShapes(state.range(0) != 0);
    PaintAll(shapes, page);
    PaintAll(shapes, page); // the second paint gives the caches their uniform maps
    for (auto _ : state) {
        PaintAll(shapes, page);
        benchmark::DoNotOptimize(page.Bits());
    }
}
BENCHMARK(BM_PolygonShapes_Warm)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same outlines in page pixels, drawn by QPainter.
struct QtShape
{
    QPainterPath Path;
    QColor Fill;
    qreal Pen;
};

std::vector<QtShape> QtShapes(bool Rotated)
{
    auto shapes = MakeShapes(Rotated);
    std::vector<QtShape> out;
    for (auto& s : shapes) {
        TdtpMatrix m;
        m.A = m.D = kDpm;
        s->UpdateTransform(m);
        if (!s->StorePoints()) s->BuildPolygon();
        QtShape q;
        for (const auto& line : s->Points()) {
            if (line.empty()) continue;
            QPolygonF poly;
            for (const TFloatPoint& p : line) {
                const TFloatPoint d = s->ShapeToParent(p);
                poly << QPointF(d.X * kDpm, d.Y * kDpm);
            }
            q.Path.addPolygon(poly);
            q.Path.closeSubpath();
        }
        q.Path.setFillRule(Qt::OddEvenFill);
        const TColor c = s->FillColor();
        q.Fill = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, int(s->FillAlpha()));
        q.Pen = s->OutlineWidth() * kDpm;
        out.push_back(std::move(q));
    }
    return out;
}

void BM_QPainterPeer(benchmark::State& state)
{
    const auto shapes = QtShapes(state.range(0) != 0);
    QImage page(kPageW, kPageH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing);
        for (const QtShape& s : shapes) {
            p.fillPath(s.Path, s.Fill);
            p.strokePath(s.Path, QPen(Qt::black, s.Pen, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        }
        p.end();
        benchmark::DoNotOptimize(page.bits());
    }
}
BENCHMARK(BM_QPainterPeer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
