// A clipart of 10,000 records (filled and outlined polygons, ellipses, polylines, pen and
// brush changes) played at 300 dpi over an 85 x 55 mm card: by the player alone, by the
// metafile shape painting directly and through its 4x cache, beside QPainter drawing the same
// primitives (antialiased, the same pens and brushes) into a QImage. And a freehand stroke of
// 1,000 and 5,000 moves, with the worst single move as a counter. The player and the shape run
// with one worker and with every worker; the peer holds Qt's global thread pool to one thread.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpFreehandShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "platform/metafile/MetafilePlayer.h"
#include "tests/support/MetafileWriter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

using namespace plakora;
using namespace plakora::test;

namespace {

constexpr int kW = 1004, kH = 650; // 85 x 55 mm at 300 dpi
constexpr int kPicW = 850, kPicH = 550;

struct Prim
{
    int kind; // 0 polygon, 1 ellipse, 2 polyline
    std::vector<std::pair<int32_t, int32_t>> pts;
    uint32_t pen, brush;
    int penWidth;
};

std::vector<Prim> MakePrims()
{
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> x(0, kPicW), y(0, kPicH), d(-40, 40), w(1, 6);
    std::vector<Prim> out;
    for (int i = 0; i < 2500; ++i) {
        Prim p;
        p.kind = i % 5 == 0 ? 1 : i % 5 == 1 ? 2 : 0;
        p.pen = rng() & 0xFFFFFF;
        p.brush = rng() & 0xFFFFFF;
        p.penWidth = w(rng);
        const int cx = x(rng), cy = y(rng);
        const int n = p.kind == 1 ? 2 : 3 + int(rng() % 6);
        for (int k = 0; k < n; ++k)
            p.pts.push_back({cx + d(rng), cy + d(rng)});
        out.push_back(std::move(p));
    }
    return out;
}

// Four records per primitive: pen, brush, select both in one go is not possible, so create
// pen, create brush, select pen, select brush, draw (10,000 records of state and drawing).
QByteArray MakeClipart(const std::vector<Prim>& prims)
{
    TEmfWriter e(kPicW, kPicH);
    for (const Prim& p : prims) {
        e.CreatePen(1, 0, p.penWidth, p.pen).CreateBrush(2, 0, p.brush).Select(1).Select(2);
        if (p.kind == 1) {
            const auto [a, b] = p.pts[0];
            const auto [c, d] = p.pts[1];
            e.Ellipse(std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d));
        } else {
            TBytes r;
            r.I32(0).I32(0).I32(kPicW).I32(kPicH).U32(uint32_t(p.pts.size()));
            for (auto [px, py] : p.pts)
                r.I32(px).I32(py);
            e.Record(p.kind == 0 ? 3 : 4, r.B);
        }
    }
    return e.Bytes(4);
}

const std::vector<Prim>& Prims()
{
    static const std::vector<Prim> p = MakePrims();
    return p;
}

const QByteArray& Clipart()
{
    static const QByteArray b = MakeClipart(Prims());
    return b;
}

void BM_PlayerDirect(benchmark::State& state)
{
    bench::TWorkerLimit limit(int32_t(state.range(0)));
    auto m = TMetafile::FromBytes(Clipart());
    TBitmap32 b(kW, kH);
    for (auto _ : state) {
        b.Clear(0xFFFFFFFFu);
        const TPlayStats s = PlayMetafile(*m, b, {0, 0, float(kW), float(kH)});
        benchmark::DoNotOptimize(s.Records);
    }
    state.counters["records/s"] = benchmark::Counter(double(m->Records().size()),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlayerDirect)
    ->Apply(bench::WorkerArgs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_QPainterPeer(benchmark::State& state)
{
    bench::TQtThreadLimit qt(1);
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const double sx = double(kW) / kPicW, sy = double(kH) / kPicH;
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(sx, sy);
        for (const Prim& pr : Prims()) {
            QPen pen(
                QColor(int(pr.pen & 255), int((pr.pen >> 8) & 255), int((pr.pen >> 16) & 255)));
            pen.setWidthF(pr.penWidth);
            pen.setJoinStyle(Qt::RoundJoin);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(QColor(int(pr.brush & 255), int((pr.brush >> 8) & 255),
                              int((pr.brush >> 16) & 255)));
            if (pr.kind == 1) {
                const auto [a, b] = pr.pts[0];
                const auto [c, d] = pr.pts[1];
                p.drawEllipse(QRectF(QPointF(std::min(a, c), std::min(b, d)),
                                     QPointF(std::max(a, c), std::max(b, d))));
            } else {
                QPolygonF poly;
                for (auto [x, y] : pr.pts)
                    poly << QPointF(x, y);
                if (pr.kind == 0)
                    p.drawPolygon(poly, Qt::OddEvenFill);
                else
                    p.drawPolyline(poly);
            }
        }
    }
}
BENCHMARK(BM_QPainterPeer)->Unit(benchmark::kMillisecond);

// The shape over the card at 300 dpi: direct (arg 0), or cached at 4x (arg 1, a master alpha
// below 255 sends it through its cache, rebuilt every iteration).
void BM_MetafileShape(benchmark::State& state)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    TdtpExposedMetafile s;
    s.SetDocBounds(0, 0, 85, 55);
    s.Image()->LoadFromBytes(Clipart(), QStringLiteral(".emf"));
    const bool cached = state.range(0) == 1;
    bench::TWorkerLimit limit(int32_t(state.range(1)));
    if (cached) s.SetMasterAlpha(254);
    TBitmap32 b(kW, kH);
    TDeviceContext ctx;
    ctx.DeviceType = dtPrinter;
    ctx.ActualDpm = ctx.CacheDpm = 300.0f / 25.4f;
    for (auto _ : state) {
        b.Clear(0xFFFFFFFFu);
        s.InvalidateCache();
        s.PaintShapeTo(b, {0, 0, 85, 55}, ctx, false);
    }
}
BENCHMARK(BM_MetafileShape)
    ->Apply([](benchmark::internal::Benchmark* b) { bench::WithWorkers(b, "cached", {0, 1}); })
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A stroke of N moves, each 0.6 mm on from the last, drawn into a new freehand shape.
void BM_FreehandStroke(benchmark::State& state)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    const int n = int(state.range(0));
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TdtpDocument doc;
        doc.SetScreenDpm(10);
        auto owned = std::make_unique<TdtpFreehandShape>();
        TdtpFreehandShape* f = owned.get();
        doc.ShapeAdd(std::move(owned));
        doc.SetEditedShape(f);
        doc.SetState(vsEdit);
        f->Edit();
        state.ResumeTiming();
        f->MouseDown(true, false, false, false, 2050, 2000);
        double a = 0;
        for (int i = 1; i <= n; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            // A spiral outwards, about 0.8 mm a move: the box grows on every side.
            const double r = 5 + i * 0.02;
            a += 0.8 / r;
            f->MouseMove(true, false, false, false, 2000 + int(r * std::cos(a) * 10),
                         2000 + int(r * std::sin(a) * 10));
            worst = std::max(
                worst,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        f->MouseUp(true, false, false, false, 0, 0);
        state.PauseTiming();
        f->EditClose(true);
        doc.SetState(vsNone);
        state.ResumeTiming();
    }
    state.counters["worst_move_ms"] = worst * 1000;
}
BENCHMARK(BM_FreehandStroke)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return plakora::bench::RunEngineBenchmarks(argc, argv, {.App = plakora::bench::TBenchApp::Gui});
}
