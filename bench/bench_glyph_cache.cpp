// Glyphs filled as outlines beside QPainter in the same run, ours with one worker and with
// every worker:
// - 10,000 glyphs (100 lines of 100) of DejaVu Sans, 3 mm at 300 dpi, through the polygon
//   text's own path (outline of each line, filled by the winding rule) beside
//   QPainter::drawText of the same lines, face and pixel size, and beside
//   QPainterPath::addText + fillPath (outlines filled, as ours);
// - 2,000 small glyph-like fills (40-point outline with a counter) on an A4 page at 300 dpi,
//   ours queued on the page so that its row groups fill on every worker, beside QPainter
//   unsplit and in one band per thread.
// Qt's global thread pool is held to one thread in the one-thread peers.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/text/dtpFontRenderer.h"
#include "engine/text/dtpTextKinds.h"
#include "platform/gfx/Polygon32.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace plakora;
using namespace plakora::bench;

namespace {

constexpr auto kMs = benchmark::kMillisecond;
const QString kFace = QStringLiteral("DejaVu Sans");
constexpr double kDpm = 300 / 25.4;
constexpr float kFontMm = 3;
constexpr int kLines = 100, kLineLength = 100;

QStringList Lines()
{
    return CardTextLines(kLines, kLineLength);
}

// The page the lines fill and the distance between their baselines, in pixels.
struct TTextPage
{
    int32_t W = 0, H = 0;
    double Advance = 0;
};

TTextPage TextPage(TdtpFontRenderer& r, const QStringList& lines)
{
    double w = 0, h = 0;
    r.TextExtent(lines[0], w, h);
    TTextPage p;
    p.Advance = r.LineHeight() * kDpm;
    p.W = int32_t(std::ceil(w * kDpm * 1.2));
    p.H = int32_t(std::ceil(p.Advance * kLines));
    return p;
}

// The polygon text's way: each line's outline at 300 dpi, filled by the winding rule.
void BM_Glyphs10000Ours(benchmark::State& state)
{
    TWorkerLimit limit(int32_t(state.range(0)));
    TdtpFontManager m;
    TdtpFontRenderer r(m.FontByNameAndStyle(kFace, 0, nullptr));
    r.SetFontHeight(kFontMm);
    const QStringList lines = Lines();
    const TTextPage page = TextPage(r, lines);
    TBitmap32 b(page.W, page.H);
    TFixedPolygon poly;
    TArrayOfArrayOfFloatPoint pts;
    for (auto _ : state) {
        b.Clear(0);
        for (int i = 0; i < kLines; ++i) {
            poly.clear();
            r.TextToPolygon(0, r.Ascent() * kDpm + i * page.Advance, kDpm, lines[i], poly);
            pts.resize(poly.size());
            for (size_t c = 0; c < poly.size(); ++c) {
                pts[c].resize(poly[c].size());
                for (size_t k = 0; k < poly[c].size(); ++k)
                    pts[c][k] = {float(poly[c][k].X / 65536.0), float(poly[c][k].Y / 65536.0)};
            }
            TPolygon32 fill;
            fill.SetFillMode(pfWinding);
            fill.SetPoints(pts);
            fill.DrawFill(b, 0xFF000000u);
        }
        benchmark::DoNotOptimize(b.Bits());
    }
    state.counters["glyphs"] = kLines * kLineLength;
}
BENCHMARK(BM_Glyphs10000Ours)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

QFont PeerFont()
{
    QFont font(kFace);
    font.setPixelSize(int(std::lround(kFontMm * kDpm)));
    font.setKerning(false);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return font;
}

// Arg 0: drawText (Qt's glyph cache); 1: addText + fillPath (outlines filled).
void BM_Glyphs10000QPainter(benchmark::State& state)
{
    TQtThreadLimit threads(1);
    const bool outlines = state.range(0) != 0;
    TdtpFontManager m;
    TdtpFontRenderer r(m.FontByNameAndStyle(kFace, 0, nullptr));
    r.SetFontHeight(kFontMm);
    const QStringList lines = Lines();
    const TTextPage page = TextPage(r, lines);
    QImage img(page.W, page.H, QImage::Format_ARGB32_Premultiplied);
    const QFont font = PeerFont();
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        p.setPen(Qt::black);
        const double ascent = p.fontMetrics().ascent();
        for (int i = 0; i < kLines; ++i) {
            const QPointF at(0, ascent + i * page.Advance);
            if (!outlines) {
                p.drawText(at, lines[i]);
                continue;
            }
            QPainterPath path;
            path.addText(at, font, lines[i]);
            p.fillPath(path, Qt::black);
        }
        p.end();
        benchmark::DoNotOptimize(img.bits());
    }
    state.SetLabel(outlines ? "QPainterPath::addText + fillPath" : "QPainter::drawText");
}
BENCHMARK(BM_Glyphs10000QPainter)->ArgName("outlines")->Arg(0)->Arg(1)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

// ---- 2,000 small glyph fills ----------------------------------------------------------------

constexpr int kPageW = 2480, kPageH = 3508;

std::vector<TArrayOfArrayOfFloatPoint> SmallGlyphs()
{
    return SmallGlyphShapes(kPageW, kPageH);
}

// With more than one worker the fills are queued on the page, as the page painter does, and
// its row groups run on the workers.
void BM_SmallGlyphFillsOurs(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    TWorkerLimit limit(workers);
    TBitmap32 page(kPageW, kPageH);
    std::vector<TPolygon32> polys;
    for (auto& g : SmallGlyphs()) {
        polys.emplace_back();
        polys.back().SetPoints(g);
        polys.back().SetFillMode(pfWinding);
    }
    for (auto _ : state) {
        TDeferredDrawing queue(page, workers > 1);
        for (const auto& p : polys)
            p.DrawFill(page, 0xFF000000u);
        queue.Run();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SmallGlyphFillsOurs)->Apply(WorkerArgs)->Unit(kMs)->UseRealTime()->MeasureProcessCPUTime();

void BM_SmallGlyphFillsQPainter(benchmark::State& state)
{
    const int32_t bands = int32_t(state.range(0));
    TQtThreadLimit threads(bands);
    QImage page(kPageW, kPageH, QImage::Format_ARGB32_Premultiplied);
    page.fill(0);
    std::vector<QPainterPath> paths;
    for (auto& g : SmallGlyphs()) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (const auto& c : g) {
            path.moveTo(c[0].X, c[0].Y);
            for (size_t i = 1; i < c.size(); ++i)
                path.lineTo(c[i].X, c[i].Y);
            path.closeSubpath();
        }
        paths.push_back(path);
    }
    {
        // Each path's vector form built once on this thread, before threads share the paths.
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&one);
        for (const auto& path : paths)
            p.fillPath(path, Qt::black);
    }
    for (auto _ : state) {
        PaintSplit(page, bands, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            for (const auto& p : paths)
                painter.fillPath(p, Qt::black);
        });
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SmallGlyphFillsQPainter)
    ->ArgName("bands")
    ->Arg(1)
    ->Arg(ProcessorCount())
    ->Unit(kMs)
    ->UseRealTime()->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {.App = TBenchApp::Gui});
}
