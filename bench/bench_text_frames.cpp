// A keystroke in the curved-text frame's text edit with ten curved texts selected (offscreen
// platform, 100 % zoom): the key through the frame, one undo step, the bent outlines of all
// ten laid out again and the view repainted; beside it the same texts set straight on the
// shapes (no frame, no undo) with the same repaint. Keys alternate between a letter and
// Backspace, so the text does not grow.
#include "BenchAppFolders.h"
#include "BenchMain.h"
#include "app/FrameClasses.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTransformText.h"
#include "engine/view/dtpDocumentControl.h"
#include "panels/frames/frCurvedText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace plakora;

namespace {

struct TTenCurvedTexts
{
    std::unique_ptr<TfrmMain> W;
    std::vector<TdtpCurvedText*> Texts;
    TfrCurvedText* Frame = nullptr;

    TTenCurvedTexts()
    {
        RegisterTextShapeClasses();
        SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
        W = std::make_unique<TfrmMain>(bench::TempAppFolders(), QStringList{});
        W->FormCreate();
        W->resize(1000, 700);
        W->show();
        W->FadeTimer()->stop();
        TdtpDocument* doc = W->Document();
        for (int32_t p = 0; p < doc->PageCount(); ++p) {
            doc->SetCurrentPageIndex(p);
            while (doc->ShapeCount() > 0)
                doc->ShapeDelete(0);
        }
        doc->SetCurrentPageIndex(0);
        doc->SetUndoEnabled(true);
        doc->SetZoomPercentValue(100);
        for (int i = 0; i < 10; ++i) {
            auto t = std::make_unique<TdtpCurvedText>();
            t->SetText(QStringLiteral("Jan Kowalski"));
            t->SetFontHeightPts(10);
            t->SetCurveAngle(40);
            t->SetDocPosition(float(i % 2) * 45 + 2, float(i / 2) * 10 + 1);
            Texts.push_back(t.get());
            doc->ShapeAdd(std::move(t));
        }
        for (TdtpCurvedText* t : Texts)
            t->SetSelected(true);
        doc->SetFocusedShape(Texts[0]);
        doc->UndoClear();
        W->RefreshMainUI();
        Frame = dynamic_cast<TfrCurvedText*>(W->ShapeFrameHost()->Frame());
        QCoreApplication::processEvents();
        W->DocumentControl()->viewport()->repaint();
    }
    ~TTenCurvedTexts()
    {
        W->Document()->SetModified(false);
        W->close();
        W.reset();
        QCoreApplication::processEvents();
    }
};

void Key(QWidget* Target, int Key, const QString& Text)
{
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(Target, &release);
}

void BM_KeystrokeIn10CurvedTextsUntilPainted(benchmark::State& state)
{
    TTenCurvedTexts t;
    if (!t.Frame) {
        state.SkipWithError("no curved-text frame");
        return;
    }
    QLineEdit* edit = t.Frame->edText;
    edit->setFocus();
    edit->end(false);
    bool letter = true;
    for (auto _ : state) {
        if (letter)
            Key(edit, Qt::Key_A, QStringLiteral("a"));
        else
            Key(edit, Qt::Key_Backspace, QString());
        t.W->DocumentControl()->viewport()->repaint();
        letter = !letter;
        state.PauseTiming();
        if (t.Texts[9]->Text() != edit->text()) state.SkipWithError("not applied");
        if (t.W->Document()->UndoCount() > 2000) t.W->Document()->UndoClear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeIn10CurvedTextsUntilPainted)->Unit(benchmark::kMillisecond);

// The peer: the same texts set straight on the ten shapes with one change notification, no
// undo and no frame, then the same repaint.
void BM_TextOf10CurvedTextsDirectPeer(benchmark::State& state)
{
    TTenCurvedTexts t;
    TdtpDocument* doc = t.W->Document();
    doc->DisableUndo();
    bool letter = true;
    for (auto _ : state) {
        const QString text =
            letter ? QStringLiteral("Jan Kowalskia") : QStringLiteral("Jan Kowalski");
        {
            TdtpUpdateGroup update(*doc);
            for (TdtpCurvedText* s : t.Texts)
                s->SetText(text);
        }
        t.W->DocumentControl()->viewport()->repaint();
        letter = !letter;
    }
    doc->EnableUndo();
}
BENCHMARK(BM_TextOf10CurvedTextsDirectPeer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineBenchmarks(argc, argv,
                                      {.App = bench::TBenchApp::Gui, .ShapeKinds = true});
}
