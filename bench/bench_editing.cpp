// The editing surface's hot paths: one live drag step on a page of 300 shapes (the hit test of
// the press point, the drag matrices and acceptance, and the repaint with handles and
// overlay), and undo plus redo of a move of a 100-shape selection.
#include "engine/edit/dtpHandles.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/view/dtpDocumentControl.h"

#include "Polygon32.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace plakora;

namespace {

class TBoxShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TBoxShape)
public:
    void PaintShape(TBitmap32& b, const TDeviceContext&) override
    {
        TPolygon32 p;
        for (const TFloatPoint& c : GetCorners())
            p.Add(ShapeToFloat(c));
        p.DrawFill(b, 0xFF4070C0);
    }
};
DTP_IMPLEMENT_SHAPE_CLASS(TBoxShape)

void Fill(TdtpDocument& doc, int count)
{
    doc.DisableUndo();
    for (int i = 0; i < count; ++i) {
        auto s = std::make_unique<TBoxShape>();
        TdtpShape* p = s.get();
        doc.ShapeAdd(std::move(s));
        p->SetDocBounds(5 + float(i % 20) * 10, 5 + float(i / 20) * 18, 8, 6);
    }
    doc.EnableUndo();
}

void SendMove(QWidget* w, QPoint p)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// One drag step of a selected shape among 300, through the window: mouse move, hit-tested
// press state, matrices, acceptance and the repaint of the viewport.
void BM_DragStep300(benchmark::State& state)
{
    TdtpDocument doc;
    TdtpDocumentControl view(&doc);
    view.SetBorderStyle(bsNone);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    Fill(doc, 300);
    TdtpShape* s = doc.Shapes(150);
    const TFloatPoint c = s->ShapeToScreen({4, 3});
    const QPoint press(int(c.X), int(c.Y));
    QWidget* vp = view.viewport();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(press), vp->mapToGlobal(QPointF(press)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &down);
    int step = 0;
    for (auto _ : state) {
        ++step;
        SendMove(vp, press + QPoint(3 + (step % 2) * 2, 0));
        vp->repaint();
    }
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(press), vp->mapToGlobal(QPointF(press)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &up);
}
BENCHMARK(BM_DragStep300)->Unit(benchmark::kMillisecond);

// The same step with all 300 shapes selected (a matrix and acceptance per shape).
void BM_DragStep300Selected(benchmark::State& state)
{
    TdtpDocument doc;
    TdtpDocumentControl view(&doc);
    view.SetBorderStyle(bsNone);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    Fill(doc, 300);
    for (int i = 0; i < doc.ShapeCount(); ++i)
        doc.Shapes(i)->SetSelected(true);
    TdtpShape* s = doc.Shapes(150);
    const TFloatPoint c = s->ShapeToScreen({4, 3});
    const QPoint press(int(c.X), int(c.Y));
    QWidget* vp = view.viewport();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(press), vp->mapToGlobal(QPointF(press)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &down);
    int step = 0;
    for (auto _ : state) {
        ++step;
        SendMove(vp, press + QPoint(3 + (step % 2) * 2, 0));
        vp->repaint();
    }
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(press), vp->mapToGlobal(QPointF(press)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &up);
}
BENCHMARK(BM_DragStep300Selected)->Unit(benchmark::kMillisecond);

// Undo and redo of one gesture that moved 100 selected shapes in 20 steps.
void BM_UndoRedoGroupMove100(benchmark::State& state)
{
    TdtpDocument doc;
    Fill(doc, 100);
    for (int i = 0; i < doc.ShapeCount(); ++i)
        doc.Shapes(i)->SetSelected(true);
    {
        TdtpUndoGroup group(&doc);
        TdtpMatrix m;
        for (int k = 0; k < 20; ++k)
            for (int i = 0; i < doc.ShapeCount(); ++i) {
                CalcDragTransform(doc.Shapes(i), {0.5f, 0.25f}, false, htShape, m);
                doc.Shapes(i)->AcceptDragBorder();
            }
    }
    for (auto _ : state) {
        doc.Undo();
        doc.Redo();
    }
    state.counters["undo_items"] = doc.UndoCount();
}
BENCHMARK(BM_UndoRedoGroupMove100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
