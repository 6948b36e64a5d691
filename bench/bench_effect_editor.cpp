// The effect editor on the Effects tab of the main window (offscreen platform): one tick of
// the brightness bar of a 90 x 50 mm text with six effects, from the bar's change through the
// setter, the window's refresh of its frames and the editor's refresh of its lists and inlay
// to the repainted view at 300 dpi, and the same tick while the bar is held (preview
// rendering). Beside them the same effect chain applied without the editor: the setter and the
// shape's rendering at 300 dpi, in full and in preview; and the view's repaint alone. And the
// editor's refresh with 20 effects beside filling a plain list with the same 20 rows.
#include "BenchAppFolders.h"
#include "BenchMain.h"
#include "app/FrameClasses.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "panels/effects/frColorInlays.h"
#include "panels/effects/frEffect.h"
#include "platform/gfx/Bitmap32.h"

#include <QApplication>
#include <QListWidget>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

using namespace plakora;

namespace {

constexpr float k300Dpm = 300 / 25.4f;

// The six effects of the tick, the brightness/contrast one among them.
void AddSixEffects(TdtpEffectShape& s)
{
    s.EffectAddClass(TdtpShadowEffect::StaticClass(), true);
    s.EffectAddClass(TdtpBrightContrEffect::StaticClass(), true);
    s.EffectAddClass(TdtpHSLAdjustEffect::StaticClass(), true);
    s.EffectAddClass(TdtpSepiaEffect::StaticClass(), true);
    s.EffectAddClass(TdtpBlurEffect::StaticClass(), true);
    s.EffectAddClass(TdtpFrameEffect::StaticClass(), true);
}

std::unique_ptr<TdtpTextShape> CardText()
{
    auto t = std::make_unique<TdtpTextShape>();
    t->SetFontName(QStringLiteral("DejaVu Sans"));
    t->SetFontHeight(14);
    t->SetText(QStringLiteral("Plakora"));
    t->SetFontColor(0x2040C0);
    t->SetAutoSize(false);
    t->SetDocBounds(2, 2, 90, 50);
    return t;
}

struct TWindow
{
    std::unique_ptr<TfrmMain> w;
    TdtpTextShape* text = nullptr;
    TfrEffect* editor = nullptr;
};

// A shown main window at 300 dpi whose front holds the text, focused, with its effects on the
// Effects tab and the effect at EffectRow selected there.
TWindow Window(int EffectCount, int EffectRow)
{
    SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
    RegisterTextShapeClasses();
    TWindow r;
    r.w = std::make_unique<TfrmMain>(bench::TempAppFolders(), QStringList{});
    r.w->FormCreate();
    r.w->resize(1500, 900);
    r.w->show();
    r.w->FadeTimer()->stop();
    TdtpDocument* doc = r.w->Document();
    for (int32_t p = 0; p < doc->PageCount(); ++p) {
        doc->SetCurrentPageIndex(p);
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
    }
    doc->SetCurrentPageIndex(0);
    auto t = CardText();
    r.text = t.get();
    for (int i = 0; i < EffectCount; i += 6)
        AddSixEffects(*r.text);
    while (r.text->EffectCount() > EffectCount)
        r.text->EffectDelete(r.text->EffectCount() - 1);
    doc->ShapeAdd(std::move(t));
    r.text->SetSelected(true);
    doc->SetFocusedShape(r.text);
    doc->SetScreenDpm(k300Dpm);
    doc->UndoClear();
    r.w->EditTabs()->setCurrentIndex(r.w->EditTabs()->count() - 1);
    r.w->RefreshMainUI();
    r.editor = dynamic_cast<TfrEffect*>(r.w->EffectFrameHost()->Frame());
    if (r.editor) r.editor->clbInstalled->setCurrentRow(EffectRow);
    QCoreApplication::processEvents();
    r.w->DocumentControl()->viewport()->repaint();
    return r;
}

void Close(TWindow& r)
{
    r.w->Document()->SetModified(false);
    r.w->close();
    r.w.reset();
    QCoreApplication::processEvents();
}

void SliderTick(benchmark::State& state, bool Held)
{
    TWindow r = Window(6, 1);
    auto* inlay = r.editor ? dynamic_cast<TfrBrightContrInlay*>(r.editor->InlayFrame()) : nullptr;
    if (!inlay) {
        state.SkipWithError("no brightness/contrast inlay on the Effects tab");
        Close(r);
        return;
    }
    QSlider* bar = inlay->trbBrightness;
    if (Held) bar->setSliderDown(true);
    int v = 100;
    for (auto _ : state) {
        if (Held)
            bar->setSliderPosition(v);
        else
            bar->setValue(v);
        r.w->DocumentControl()->viewport()->repaint();
        v = -v;
        state.PauseTiming();
        if (r.w->Document()->UndoCount() > 3000) r.w->Document()->UndoClear();
        state.ResumeTiming();
    }
    if (Held) bar->setSliderDown(false);
    Close(r);
}

void BM_SliderTick300dpi(benchmark::State& state)
{
    SliderTick(state, false);
}
BENCHMARK(BM_SliderTick300dpi)->Unit(benchmark::kMillisecond);

void BM_SliderTickHeldPreview(benchmark::State& state)
{
    SliderTick(state, true);
}
BENCHMARK(BM_SliderTickHeldPreview)->Unit(benchmark::kMillisecond);

// What the view's repaint costs alone when nothing changed (the shape's cache is kept): the
// part of a tick that is neither the editor nor the effect chain.
void BM_ViewRepaintOnly(benchmark::State& state)
{
    TWindow r = Window(6, 1);
    for (auto _ : state)
        r.w->DocumentControl()->viewport()->repaint();
    Close(r);
}
BENCHMARK(BM_ViewRepaintOnly)->Unit(benchmark::kMillisecond);

// The peer: the same chain on the same text without window or editor: the setter, then the
// shape rendered at 300 dpi over the view's size.
void ChainPeer(benchmark::State& state, bool Preview)
{
    RegisterTextShapeClasses();
    TdtpDocument doc;
    doc.SetPageCount(1);
    doc.SetCurrentPageIndex(0);
    auto t = CardText();
    TdtpTextShape* text = t.get();
    AddSixEffects(*text);
    doc.ShapeAdd(std::move(t));
    text->SetPreview(Preview);
    auto* bc = static_cast<TdtpBrightContrEffect*>(text->Effects(1));
    TBitmap32 view;
    view.SetSize(int32_t(100 * k300Dpm), int32_t(60 * k300Dpm));
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = k300Dpm;
    float v = 20;
    for (auto _ : state) {
        bc->SetBrightness(v);
        view.Clear(0xFFFFFFFFu);
        text->PaintShapeTo(view, {0, 0, 100, 60}, ctx, false);
        benchmark::DoNotOptimize(view.Pixel(10, 10));
        v = -v;
    }
}

void BM_ChainPeer300dpi(benchmark::State& state)
{
    ChainPeer(state, false);
}
BENCHMARK(BM_ChainPeer300dpi)->Unit(benchmark::kMillisecond);

void BM_ChainPeerPreview(benchmark::State& state)
{
    ChainPeer(state, true);
}
BENCHMARK(BM_ChainPeerPreview)->Unit(benchmark::kMillisecond);

// The editor's refresh (lists, buttons, the inlay) with 20 effects, as every change asks it.
void BM_EditorRefresh20Effects(benchmark::State& state)
{
    TWindow r = Window(20, 3);
    if (!r.editor) {
        state.SkipWithError("no effect editor on the Effects tab");
        Close(r);
        return;
    }
    for (auto _ : state)
        r.editor->SetDocument(r.w->Document());
    Close(r);
}
BENCHMARK(BM_EditorRefresh20Effects)->Unit(benchmark::kMicrosecond);

// The same refresh when the rows must be made anew (after an effect was added or removed).
void BM_EditorRefresh20EffectsNewRows(benchmark::State& state)
{
    TWindow r = Window(20, 3);
    if (!r.editor) {
        state.SkipWithError("no effect editor on the Effects tab");
        Close(r);
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        r.editor->clbInstalled->clear();
        state.ResumeTiming();
        r.editor->SetDocument(r.w->Document());
    }
    Close(r);
}
BENCHMARK(BM_EditorRefresh20EffectsNewRows)->Unit(benchmark::kMicrosecond);

// The peer: the same 20 rows, captions and check marks, filled into a plain list.
void BM_ListOf20RowsPeer(benchmark::State& state)
{
    TdtpTextShape text;
    for (int i = 0; i < 4; ++i)
        AddSixEffects(text);
    QListWidget list;
    list.show();
    for (auto _ : state) {
        list.clear();
        for (int32_t i = 0; i < 20; ++i) {
            auto* item = new QListWidgetItem(text.Effects(i)->EffectName(), &list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(text.Effects(i)->Enabled() ? Qt::Checked : Qt::Unchecked);
        }
        list.setCurrentRow(3);
    }
}
BENCHMARK(BM_ListOf20RowsPeer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv,
                                      {.App = bench::TBenchApp::Gui, .ShapeKinds = true});
}
