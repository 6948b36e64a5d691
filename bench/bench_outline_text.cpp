// Outline texts (ours with one worker and with every worker; the peer holds Qt's global thread
// pool to one thread): an outline memo of 100 lines of 100 glyphs turned into outlines and
// filled at 300 dpi beside QPainter::drawText of the same lines, face and pixel size into a
// QImage of the same size (the speedup of ours on every worker is the goal: at least 3 on 8);
// the first use of 500 distinct characters of a face; a 60-character curved text's outline
// build and paint; and reading a 2 MB "Fonts.dat".
#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTransformText.h"
#include "platform/gfx/Polygon32.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

using namespace plakora;

namespace {

const QString kFace = QStringLiteral("DejaVu Sans");
constexpr double kDpm = 300 / 25.4;
constexpr float kFontMm = 3;
constexpr int kLines = 100; // of kLineLength glyphs each: 10,000 glyphs
constexpr int kLineLength = 100;

QStringList Lines()
{
    return bench::CardTextLines(kLines, kLineLength);
}

void Init()
{
    InitializeEngine();
    RegisterTextShapeClasses();
}

// Our way: the lines as an outline memo painted at 300 dpi, as a page paints it: every line
// through TextToPolygon and filled by the winding rule, the lines shared out over the workers.
void BM_OutlineText10000Glyphs(benchmark::State& state)
{
    bench::TWorkerLimit limit(int32_t(state.range(0)));
    Init();
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpPolygonMemo>();
    TdtpPolygonMemo* memo = owned.get();
    doc.ShapeAdd(std::move(owned));
    memo->SetFontName(kFace);
    memo->SetFontHeight(kFontMm);
    const QStringList lines = Lines();
    memo->SetText(lines.join(QStringLiteral("\r\n")));
    // The box and the bitmap as the peer's image: the first line's width and a fifth more,
    // the lines' height.
    TdtpFontRenderer r(memo->Font());
    r.SetFontHeight(kFontMm);
    r.SetCorrectBlackBox(true);
    double w = 0, h = 0;
    r.TextExtent(lines[0], w, h);
    const float boxW = float(w * 1.2), boxH = memo->GetLineAdvance() * kLines;
    memo->SetDocBounds(0, 0, boxW, boxH);
    TBitmap32 b(int32_t(std::ceil(boxW * kDpm)), int32_t(std::ceil(boxH * kDpm)));
    const TDeviceContext ctx = bench::DeviceContext(dtPrinter, float(kDpm));
    const TFloatRect box{0, 0, float(b.Width() / kDpm), float(b.Height() / kDpm)};
    for (auto _ : state) {
        b.Clear(0);
        memo->PaintShapeTo(b, box, ctx, true);
        benchmark::DoNotOptimize(b.Bits());
    }
    int64_t points = 0;
    for (const QString& line : lines) {
        TFixedPolygon poly;
        r.TextToPolygon(0, 0, kDpm, line, poly);
        for (const TFixedContour& c : poly)
            points += int64_t(c.size());
    }
    state.counters["glyphs"] = kLines * kLineLength;
    state.counters["points"] = double(points);
    state.counters["pixels"] = double(b.Width()) * b.Height();
}
BENCHMARK(BM_OutlineText10000Glyphs)
    ->Apply(bench::WorkerArgs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The peer: QPainter::drawText of the same lines, face and pixel size into a QImage of the
// same size, cleared each time as ours is.
void BM_OutlineText10000GlyphsQPainter(benchmark::State& state)
{
    bench::TQtThreadLimit qt(1);
    Init();
    TdtpFontManager m;
    TdtpFontRenderer r(m.FontByNameAndStyle(kFace, 0, nullptr));
    r.SetFontHeight(kFontMm);
    const QStringList lines = Lines();
    double w = 0, h = 0;
    r.TextExtent(lines[0], w, h);
    const double advance = r.LineHeight() * kDpm;
    QImage img(int(std::ceil(w * kDpm * 1.2)), int(std::ceil(advance * kLines)),
               QImage::Format_ARGB32_Premultiplied);
    QFont font(kFace);
    font.setPixelSize(int(std::lround(kFontMm * kDpm)));
    font.setKerning(false);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::black);
        const double ascent = p.fontMetrics().ascent();
        for (int i = 0; i < kLines; ++i)
            p.drawText(QPointF(0, ascent + i * advance), lines[i]);
        p.end();
        benchmark::DoNotOptimize(img.bits());
    }
    state.counters["pixels"] = double(img.width()) * img.height();
}
BENCHMARK(BM_OutlineText10000GlyphsQPainter)->Unit(benchmark::kMillisecond);

// A new font's first use of 500 distinct characters: outline, metrics and flattening each.
void BM_FirstUse500Characters(benchmark::State& state)
{
    Init();
    std::vector<char16_t> chars;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        chars.push_back(c);
    for (char16_t c = 0xC0; chars.size() < 300; ++c)
        chars.push_back(c);
    for (char16_t c = 0x0410; chars.size() < 400; ++c)
        chars.push_back(c);
    for (char16_t c = 0x0391; chars.size() < 500; ++c)
        if (c != 0x03A2) chars.push_back(c);
    for (auto _ : state) {
        TdtpFontManager m;
        TdtpFont* f = m.FontByNameAndStyle(kFace, 0, nullptr);
        for (char16_t c : chars)
            benchmark::DoNotOptimize(f->GetGlyph(c));
    }
    state.counters["chars"] = double(chars.size());
}
BENCHMARK(BM_FirstUse500Characters)->Unit(benchmark::kMillisecond);

// A 60-character curved text (rigid glyphs, 1 mm break-up): its outline built anew and
// painted at 300 dpi.
void BM_CurvedText60(benchmark::State& state)
{
    bench::TWorkerLimit limit(int32_t(state.range(1)));
    Init();
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpCurvedText>();
    TdtpCurvedText* c = owned.get();
    doc.ShapeAdd(std::move(owned));
    c->SetFontName(kFace);
    c->SetFontHeight(5);
    c->SetText(QStringLiteral("Plakora Print & Design - business cards for every occasion!"));
    c->SetCurveAngle(state.range(0));
    TBitmap32 b(int32_t(std::ceil(c->DocWidth() * kDpm)),
                int32_t(std::ceil(c->DocHeight() * kDpm)));
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = float(kDpm);
    const TFloatRect rect{0, 0, float(b.Width() / kDpm), float(b.Height() / kDpm)};
    for (auto _ : state) {
        c->BuildOutline();
        b.Clear(0);
        c->PaintToBitmap(b, rect, ctx);
        benchmark::DoNotOptimize(b.Bits());
    }
    size_t points = 0;
    for (const TFixedContour& k : c->Poly())
        points += k.size();
    state.counters["points"] = double(points);
    state.counters["chars"] = double(c->Text().size());
}
BENCHMARK(BM_CurvedText60)
    ->Apply([](benchmark::internal::Benchmark* b) { bench::WithWorkers(b, "angle", {60}); })
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Reading a "Fonts.dat" of about 2 MB: faces and styles with a few hundred glyphs each.
void BM_LoadFontsDat2MB(benchmark::State& state)
{
    Init();
    TdtpFontManager source;
    const char* faces[] = {"DejaVu Sans",      "DejaVu Serif",    "Liberation Sans",
                           "Liberation Serif", "Liberation Mono", "Tahoma"};
    QByteArray bytes;
    for (int style = 0; style < 4 && bytes.size() < (2 << 20); ++style)
        for (const char* face : faces) {
            TdtpFont* f =
                source.FontByNameAndStyle(QString::fromLatin1(face), uint8_t(style), nullptr);
            for (char16_t c = 0x21; c < 0x250; ++c)
                f->GetGlyph(c);
            bytes = source.SaveToBytes();
            if (bytes.size() >= (2 << 20)) break;
        }
    for (auto _ : state) {
        TdtpFontManager m;
        m.LoadFromBytes(bytes);
        benchmark::DoNotOptimize(m.FontCount());
    }
    state.counters["bytes"] = double(bytes.size());
    state.counters["fonts"] = source.FontCount();
}
BENCHMARK(BM_LoadFontsDat2MB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return plakora::bench::RunEngineBenchmarks(argc, argv, {.App = plakora::bench::TBenchApp::Gui});
}
