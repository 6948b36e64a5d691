// Text shapes: a 10-line memo painted at 300 and at 1200 dpi beside QPainter::drawText of the
// same lines, face and pixel size into a QImage of the same size; the layout of a 5,000-
// character wrapped memo and of one 2,000-character word; and one key press in a 2,000-
// character memo being edited, through SetText to the repainted window. The paints run with
// one worker and with every worker; the peer holds Qt's global thread pool to one thread.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "engine/view/dtpDocumentControl.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace plakora;

namespace {

const QString kFace = QStringLiteral("DejaVu Sans");
constexpr float kFontMm = 4;

QStringList TenLines()
{
    return {QStringLiteral("Anna Nowak"),
            QStringLiteral("Senior Graphic Designer"),
            QStringLiteral("Plakora Print & Design Sp. z o.o."),
            QStringLiteral("ul. Świętokrzyska 12/4"),
            QStringLiteral("00-001 Warszawa, Poland"),
            QStringLiteral("tel. +48 600 100 200"),
            QStringLiteral("fax +48 22 100 20 30"),
            QStringLiteral("anna.nowak@plakora.example"),
            QStringLiteral("www.plakora.example/portfolio"),
            QStringLiteral("NIP 123-456-78-90, REGON 012345678")};
}

std::unique_ptr<TdtpMemoShape> MakeMemo()
{
    InitializeEngine();
    RegisterTextShapeClasses();
    auto m = std::make_unique<TdtpMemoShape>();
    m->SetFontName(kFace);
    m->SetFontHeight(kFontMm);
    m->SetText(TenLines().join(QStringLiteral("\r\n")));
    return m;
}

// Our rendering of the memo's own drawing (fitting, glyphs, coverage to alpha) at Dpi.
void BM_MemoPaint(benchmark::State& state)
{
    bench::TWorkerLimit limit(int32_t(state.range(1)));
    const double dpm = double(state.range(0)) / 25.4;
    auto m = MakeMemo();
    TBitmap32 b;
    b.SetSize(int32_t(m->DocWidth() * dpm) + 1, int32_t(m->DocHeight() * dpm) + 1);
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = float(dpm);
    const TFloatRect r{0, 0, float(b.Width() / dpm), float(b.Height() / dpm)};
    for (auto _ : state) {
        m->PaintToBitmap(b, r, ctx);
        benchmark::DoNotOptimize(b.Bits());
    }
    state.counters["pixels"] = double(b.Width()) * b.Height();
    state.counters["em_px"] = std::lround(kFontMm * dpm);
}
BENCHMARK(BM_MemoPaint)
    ->Apply([](benchmark::internal::Benchmark* b) { bench::WithWorkers(b, "dpi", {300, 1200}); })
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The peer: QPainter::drawText of the same lines, face and pixel size into a QImage of the
// same size, cleared each time as ours is.
void BM_MemoPaintQPainter(benchmark::State& state)
{
    bench::TQtThreadLimit qt(1);
    const double dpm = double(state.range(0)) / 25.4;
    auto m = MakeMemo();
    QImage img(int(m->DocWidth() * dpm) + 1, int(m->DocHeight() * dpm) + 1,
               QImage::Format_ARGB32_Premultiplied);
    QFont font(kFace);
    font.setPixelSize(int(std::lround(kFontMm * dpm)));
    font.setKerning(false);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    const QStringList lines = TenLines();
    const double advance = kFontMm * dpm;
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::black);
        const double ascent = p.fontMetrics().ascent();
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QPointF(0, ascent + i * advance), lines[i]);
        p.end();
        benchmark::DoNotOptimize(img.bits());
    }
    state.counters["pixels"] = double(img.width()) * img.height();
}
BENCHMARK(BM_MemoPaintQPainter)->Arg(300)->Arg(1200)->Unit(benchmark::kMicrosecond);

// The layout of a wrapped memo of 5,000 characters in words of 2 to 9 letters.
void BM_LayoutWrapped5000(benchmark::State& state)
{
    auto m = MakeMemo();
    m->SetWordWrap(true);
    m->SetDocBounds(0, 0, 120, 10);
    QString text;
    for (int i = 0; text.size() < 5000; ++i)
        text += QString(2 + (i * 7) % 8, QChar(u'a' + i % 26)) + QLatin1Char(' ');
    text.truncate(5000);
    m->SetText(text);
    for (auto _ : state)
        m->LayoutSpans();
    state.counters["spans"] = m->SpanCount();
}
BENCHMARK(BM_LayoutWrapped5000)->Unit(benchmark::kMicrosecond);

// The layout of one word of 2,000 characters, cut into lines.
void BM_LayoutLongWord2000(benchmark::State& state)
{
    auto m = MakeMemo();
    m->SetWordWrap(true);
    m->SetDocBounds(0, 0, 120, 10);
    m->SetText(QString(2000, QLatin1Char('m')));
    for (auto _ : state)
        m->LayoutSpans();
    state.counters["spans"] = m->SpanCount();
}
BENCHMARK(BM_LayoutLongWord2000)->Unit(benchmark::kMicrosecond);

// One key press in a 2,000-character memo being edited in a shown window: the typed character
// (or a Backspace, every other time) through the line editor and SetText, layout, caret
// geometry and the repaint of the window, which renders the shape's cache again.
void BM_KeyPressInMemo2000(benchmark::State& state)
{
    bench::TWorkerLimit limit(int32_t(state.range(1)));
    auto owned = MakeMemo();
    TdtpMemoShape* m = owned.get();
    TdtpDocument doc;
    TdtpDocumentControl view(&doc);
    view.SetBorderStyle(bsNone);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    doc.ShapeAdd(std::move(owned));
    m->SetFontHeight(float(state.range(0)) * 25.4f / 72);
    m->SetWordWrap(true);
    m->SetDocBounds(10, 10, 120, 10);
    QString text;
    for (int i = 0; text.size() < 2000; ++i)
        text += QString(2 + (i * 7) % 8, QChar(u'a' + i % 26)) + QLatin1Char(' ');
    text.truncate(2000);
    m->SetText(text);
    view.StartEdit(m);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&view, &end);
    QWidget* vp = view.viewport();
    vp->repaint();
    int step = 0;
    for (auto _ : state) {
        if (++step % 2) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(&view, &e);
        } else {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
            QApplication::sendEvent(&view, &e);
        }
        vp->repaint();
    }
    state.counters["cache_px"] =
        m->CacheDIB() ? double(m->CacheDIB()->Width()) * m->CacheDIB()->Height() : 0.0;
    state.counters["spans"] = m->SpanCount();
    view.DoEditClose(true);
}
BENCHMARK(BM_KeyPressInMemo2000)
    ->Apply([](benchmark::internal::Benchmark* b) { bench::WithWorkers(b, "pt", {8, 12}); })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return plakora::bench::RunEngineBenchmarks(argc, argv, {.App = plakora::bench::TBenchApp::Gui});
}
