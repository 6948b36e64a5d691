// Editing through the main window (offscreen platform): one arrow-key press and release on
// 300 selected shapes, from the key event through the window's move, its undo step and the
// refresh it causes to the repainted view; beside it the same 300 moves made straight on the
// shapes (no undo, no window) and the same repaint, and the move without the repaint. And the frame
// refresh after a selection change on a 200-shape page (frame, actions and settings controls),
// beside loading the same six controls from plain numbers.
#include "BenchAppFolders.h"
#include "BenchMain.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/view/dtpDocumentControl.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

using namespace plakora;

namespace {

// A shown main window whose front holds Count small rectangles, all selected when Select.
std::unique_ptr<TfrmMain> Window(int Count, bool Select)
{
    SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
    auto w = std::make_unique<TfrmMain>(bench::TempAppFolders(), QStringList{});
    w->FormCreate();
    w->resize(1000, 700);
    w->show();
    w->FadeTimer()->stop();
    TdtpDocument* doc = w->Document();
    for (int32_t p = 0; p < doc->PageCount(); ++p) {
        doc->SetCurrentPageIndex(p);
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
    }
    doc->SetCurrentPageIndex(0);
    for (int i = 0; i < Count; ++i) {
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(float(i % 20) * 4, float(i / 20) * 3, 3, 2);
        if (Select) r->SetSelected(true);
        doc->ShapeAdd(std::move(r));
    }
    if (Select) doc->SetFocusedShape(doc->Shapes(0));
    doc->UndoClear();
    w->RefreshMainUI();
    QCoreApplication::processEvents();
    w->DocumentControl()->viewport()->repaint();
    return w;
}

void Close(std::unique_ptr<TfrmMain>& w)
{
    w->Document()->SetModified(false);
    w->close();
    w.reset();
    QCoreApplication::processEvents();
}

// One press and release of an arrow key in the document view.
void PressArrow(QWidget* View, int Key)
{
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(View, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier);
    QApplication::sendEvent(View, &release);
}

// The undo list would grow without end; it is not part of the move.
void KeepUndoSmall(TfrmMain& w)
{
    if (w.Document()->UndoCount() > 3000) w.Document()->UndoClear();
}

void BM_ArrowKeyMove300(benchmark::State& state)
{
    auto w = Window(300, true);
    QWidget* view = w->DocumentControl();
    int key = Qt::Key_Right;
    for (auto _ : state) {
        PressArrow(view, key);
        w->DocumentControl()->viewport()->repaint();
        key = key == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Right;
        state.PauseTiming();
        KeepUndoSmall(*w);
        state.ResumeTiming();
    }
    Close(w);
}
BENCHMARK(BM_ArrowKeyMove300)->Unit(benchmark::kMillisecond);

// The window's share of the move: the same key press and release without the repaint.
void BM_ArrowKeyMove300WithoutPaint(benchmark::State& state)
{
    auto w = Window(300, true);
    QWidget* view = w->DocumentControl();
    int key = Qt::Key_Right;
    for (auto _ : state) {
        PressArrow(view, key);
        key = key == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Right;
        state.PauseTiming();
        KeepUndoSmall(*w);
        // The repaints the moves asked for are not part of this figure.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    Close(w);
}
BENCHMARK(BM_ArrowKeyMove300WithoutPaint)->Unit(benchmark::kMillisecond);

// The peer: the same moves straight on the shapes, with one change notification, no undo and
// no window refresh, then the same repaint.
void BM_DirectMove300Peer(benchmark::State& state)
{
    auto w = Window(300, true);
    TdtpDocument* doc = w->Document();
    doc->DisableUndo();
    float step = 0.1f;
    for (auto _ : state) {
        {
            TdtpUpdateGroup update(*doc);
            for (int32_t i = 0; i < doc->ShapeCount(); ++i) {
                TdtpShape* s = doc->Shapes(i);
                s->SetDocLeft(s->DocLeft() + step);
            }
        }
        w->DocumentControl()->viewport()->repaint();
        step = -step;
    }
    doc->EnableUndo();
    Close(w);
}
BENCHMARK(BM_DirectMove300Peer)->Unit(benchmark::kMillisecond);

void BM_FrameRefreshAfterSelection200(benchmark::State& state)
{
    auto w = Window(200, false);
    TdtpDocument* doc = w->Document();
    int i = 0;
    for (auto _ : state) {
        TdtpShape* prev = doc->Shapes(i);
        i = (i + 7) % 200;
        TdtpShape* next = doc->Shapes(i);
        // A click on another shape: it is selected and focused, the old one let go.
        doc->BeginUpdate();
        next->SetSelected(true);
        doc->SetFocusedShape(next);
        prev->SetSelected(false);
        doc->EndUpdate();
    }
    Close(w);
}
BENCHMARK(BM_FrameRefreshAfterSelection200)->Unit(benchmark::kMicrosecond);

// The peer: the frame's six controls loaded from plain numbers.
void BM_LoadSixControlsPeer(benchmark::State& state)
{
    QWidget host;
    QDoubleSpinBox* edits[5];
    for (auto*& e : edits) {
        e = new QDoubleSpinBox(&host);
        e->setRange(-99999, 99999);
    }
    auto* slider = new QSlider(&host);
    slider->setRange(0, 255);
    auto* label = new QLabel(&host);
    host.show();
    double v = 1;
    for (auto _ : state) {
        for (auto* e : edits) {
            e->setDecimals(2);
            e->setSingleStep(1);
            e->setValue(v);
        }
        slider->setValue(int(v) % 256);
        label->setText(QString::number(int(v) % 256));
        v += 1.25;
    }
}
BENCHMARK(BM_LoadSixControlsPeer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv,
                                      {.App = bench::TBenchApp::Gui, .ShapeKinds = true});
}
