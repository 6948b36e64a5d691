// Inserting shapes in the main window (offscreen platform, 100 % zoom): each kind from its
// insert action through the click or drag that places it, the window's refresh and frame,
// to the repainted view; beside it QPainter drawing the same figure, antialiased, into an
// image of the view's size. And one font-size change in the text frame on 20 selected texts
// until the view is repainted, beside setting the same size straight on the shapes (no frame,
// no undo) with the same repaint.
#include "BenchAppFolders.h"
#include "BenchMain.h"
#include "app/FrameClasses.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "panels/frames/frTextBaseShape.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace plakora;

namespace {

// One way to insert a shape. Action is the name the window looks its QAction up by; the peer also
// picks its figure from this text, and both benchmarks use it as their label. Drag tells whether
// the shape is placed by dragging from corner to corner or by a single click.
struct TKind
{
    const char* Action;
    bool Drag;
};

// The index here is the benchmark argument of both the insert benchmark and its peer, so the same
// argument gives the same kind in both results.
const TKind kKinds[] = {
    {"acShapeAddText", false},       {"acShapeAddPolygonText", false},
    {"acShapeAddCurvedText", false}, {"acShapeAddProjectiveText", false},
    {"acShapeAddWavyText", false},   {"acShapeAddMemo", false},
    {"acShapeAddCropBitmap", true},  {"acShapeAddLine", true},
    {"acShapeAddEllipse", true},     {"acShapeAddRectangle", true},
    {"acShapeAddRoundRect", true},   {"acShapeAddTriangle", true},
    {"acShapeAddStar", true},
};
constexpr int kKindCount = int(std::size(kKinds));

// Builds a shown main window with every page emptied, undo on and empty, and zoom at 100 %,
// already painted once so that the first layout and paint stay out of the timings.
std::unique_ptr<TfrmMain> Window()
{
    // Requests that reach this handler are answered with OK at once, so none of them waits for a
    // user.
    SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
    auto w = std::make_unique<TfrmMain>(bench::TempAppFolders(), QStringList{});
    w->FormCreate();
    w->resize(1000, 700);
    w->show();
    w->FadeTimer()->stop();
    TdtpDocument* doc = w->Document();
    // ShapeCount and ShapeDelete take no page, so each page is made current before its shapes are
    // deleted, always at index 0 until none is left.
    for (int32_t p = 0; p < doc->PageCount(); ++p) {
        doc->SetCurrentPageIndex(p);
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
    }
    doc->SetCurrentPageIndex(0);
    doc->SetUndoEnabled(true);
    doc->SetZoomPercentValue(100);
    // Cleared after the deletions, so the history starts without them.
    doc->UndoClear();
    w->RefreshMainUI();
    QCoreApplication::processEvents();
    w->DocumentControl()->viewport()->repaint();
    return w;
}

// Clears the modified flag before close(), so that the window closes with an unmodified document.
// The caller's pointer is null afterwards, so anything borrowed from the window must not be used
// after this call.
void Close(std::unique_ptr<TfrmMain>& w)
{
    w->Document()->SetModified(false);
    w->close();
    w.reset();
    QCoreApplication::processEvents();
}

// Converts document coordinates on the current page to the nearest whole view pixel. The result
// holds for the zoom at the time of the call, so call it after Window() has set 100 %.
QPoint At(const TdtpDocument& Doc, float X, float Y)
{
    const TFloatPoint s = Doc.CurrentPage()->ShapeToScreen({X, Y});
    return QPoint(int(std::lround(s.X)), int(std::lround(s.Y)));
}

// sendEvent delivers the event before it returns, so the view has handled it when the next line
// runs. Button is the one that changed and Buttons those held after the event: a move passes
// NoButton with LeftButton held, a release LeftButton with none held.
void Mouse(QWidget* View, QEvent::Type Type, QPoint P, Qt::MouseButton Button,
           Qt::MouseButtons Buttons)
{
    QMouseEvent e(Type, QPointF(P), View->mapToGlobal(QPointF(P)), Button, Buttons, {});
    QApplication::sendEvent(View, &e);
}

void BM_InsertShapeUntilPainted(benchmark::State& state)
{
    const TKind& kind = kKinds[state.range(0)];
    auto w = Window();
    TdtpDocument* doc = w->Document();
    QWidget* vp = w->DocumentControl()->viewport();
    QAction* action = w->Action(QString::fromLatin1(kind.Action));
    const QPoint a = At(*doc, 20, 12), b = At(*doc, 60, 38);
    for (auto _ : state) {
        action->trigger();
        Mouse(vp, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        if (kind.Drag) Mouse(vp, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
        Mouse(vp, QEvent::MouseButtonRelease, kind.Drag ? b : a, Qt::LeftButton, Qt::NoButton);
        vp->repaint();
        // The check and the clean-up are not timed. Each round must start with an empty page, or
        // the count below would not be 1, and with an empty undo history, so that rounds do not
        // get slower as it grows.
        state.PauseTiming();
        if (doc->ShapeCount() != 1) state.SkipWithError("the shape was not inserted");
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
        doc->UndoClear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(kind.Action);
    Close(w);
}
BENCHMARK(BM_InsertShapeUntilPainted)->DenseRange(0, kKindCount - 1)->Unit(benchmark::kMillisecond);

// The peer: the same figure drawn by QPainter into an image of the view's size.
void BM_QPainterFigurePeer(benchmark::State& state)
{
    const TKind& kind = kKinds[state.range(0)];
    // The window is needed only for its view size and the two pixel positions, so it is closed
    // before the timing starts.
    auto w = Window();
    const QSize size = w->DocumentControl()->viewport()->size();
    const QPoint a = At(*w->Document(), 20, 12), b = At(*w->Document(), 60, 38);
    Close(w);
    const QRectF r(a, b);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const QString action = QString::fromLatin1(kind.Action);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(33); // 8 pt at 100 %
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::blue);
        // The figure is chosen by the action's name. All the text kinds contain "Text" and share
        // one plain drawText; the crop bitmap and the rectangle match no test and end in the
        // drawRect branch.
        if (action.contains(QLatin1String("Text")) || action.contains(QLatin1String("Memo"))) {
            p.setFont(font);
            p.drawText(a, QStringLiteral("Text tekst Testo"));
        } else if (action.endsWith(QLatin1String("Line"))) {
            p.drawLine(a, b);
        } else if (action.endsWith(QLatin1String("Ellipse"))) {
            p.drawEllipse(r);
        } else if (action.endsWith(QLatin1String("RoundRect"))) {
            p.drawRoundedRect(r, 12, 12);
        } else if (action.endsWith(QLatin1String("Triangle"))) {
            const QPointF t[3] = {{r.center().x(), r.top()}, r.bottomRight(), r.bottomLeft()};
            p.drawPolygon(t, 3);
        } else if (action.endsWith(QLatin1String("Star"))) {
            QPolygonF star;
            // Ten corners 36 degrees apart, starting straight up, alternate between the outer and
            // the inner radius. For a height of 100 these are 50 and 20.
            for (int i = 0; i < 10; ++i) {
                const double angle = i * M_PI / 5 - M_PI / 2;
                const double radius = (i % 2 ? 0.4 : 1.0) * r.height() / 2;
                star << r.center() + QPointF(radius * std::cos(angle), radius * std::sin(angle));
            }
            p.drawPolygon(star);
        } else {
            p.drawRect(r);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(kind.Action);
}
BENCHMARK(BM_QPainterFigurePeer)->DenseRange(0, kKindCount - 1)->Unit(benchmark::kMillisecond);

// Twenty selected texts and the text frame that edits them.
struct TTwentyTexts
{
    // Owns the window. Texts and Frame are only borrowed, and must not be used once Close has
    // reset W.
    std::unique_ptr<TfrmMain> W;
    std::vector<TdtpTextBaseShape*> Texts;
    TfrTextBaseShape* Frame = nullptr;

    TTwentyTexts()
    {
        RegisterTextShapeClasses();
        W = Window();
        TdtpDocument* doc = W->Document();
        for (int i = 0; i < 20; ++i) {
            auto t = std::make_unique<TdtpPolygonText>();
            t->SetText(QStringLiteral("Jan Kowalski %1").arg(i));
            // Two columns of ten rows: text 0 is at (2, 1) and text 19 at (47, 44.2).
            t->SetDocPosition(float(i % 2) * 45 + 2, float(i / 2) * 4.8f + 1);
            // The bare pointer is taken before the move below hands the shape to the document.
            Texts.push_back(t.get());
            doc->ShapeAdd(std::move(t));
        }
        for (TdtpTextBaseShape* t : Texts)
            t->SetSelected(true);
        doc->SetFocusedShape(Texts[0]);
        doc->UndoClear();
        W->RefreshMainUI();
        QWidget* frame = W->ShapeFrameHost()->Frame();
        // Searches all descendants of the hosted frame; Frame stays null when none matches, which
        // the benchmark tests before it uses it.
        for (QWidget* child : frame->findChildren<QWidget*>())
            if (auto* f = dynamic_cast<TfrTextBaseShape*>(child)) Frame = f;
        QCoreApplication::processEvents();
        W->DocumentControl()->viewport()->repaint();
    }
};

void BM_FontSizeOf20TextsUntilPainted(benchmark::State& state)
{
    TTwentyTexts t;
    if (!t.Frame) {
        state.SkipWithError("no text frame");
        return;
    }
    // Alternates between 9 and 10, so that every round really changes the size.
    double size = 9;
    for (auto _ : state) {
        t.Frame->edFontHeightPts->setValue(size);
        t.W->DocumentControl()->viewport()->repaint();
        size = size == 9 ? 10 : 9;
        state.PauseTiming();
        // size already holds the next value here. After 9 was set it is 10 and the bound is 8.5;
        // after 10 was set it is 9 and the bound is 7.5.
        if (t.Texts[19]->FontHeightPts() < size - 1.5) state.SkipWithError("not applied");
        // Keeps the undo history from growing without limit over a long run, outside the timing.
        if (t.W->Document()->UndoCount() > 2000) t.W->Document()->UndoClear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    Close(t.W);
}
BENCHMARK(BM_FontSizeOf20TextsUntilPainted)->Unit(benchmark::kMillisecond);

// The peer: the same size set straight on the twenty shapes, with one change notification,
// no undo and no frame, then the same repaint.
void BM_FontSizeOf20TextsDirectPeer(benchmark::State& state)
{
    TTwentyTexts t;
    TdtpDocument* doc = t.W->Document();
    doc->DisableUndo();
    float size = 9;
    for (auto _ : state) {
        {
            // The inner block ends the update group before the repaint, so the view is painted
            // after the group has closed.
            TdtpUpdateGroup update(*doc);
            for (TdtpTextBaseShape* s : t.Texts)
                s->SetFontHeightPts(size);
        }
        t.W->DocumentControl()->viewport()->repaint();
        size = size == 9 ? 10 : 9;
    }
    doc->EnableUndo();
    Close(t.W);
}
BENCHMARK(BM_FontSizeOf20TextsDirectPeer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv,
                                      {.App = bench::TBenchApp::Gui, .ShapeKinds = true});
}
