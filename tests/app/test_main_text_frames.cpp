// The text frames in the real window, as a user meets them: each text kind inserted shows its
// own frame; the text, memo and outline-text edits change the shape on the page, and undo
// and redo take back and give again one change at a time (a memo key by key); the frame is
// kept, not made again, while the user types.
#include "MainInsertFixture.h"

#include "app/FrameClasses.h"

#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextShape.h"
#include "engine/text/dtpTransformText.h"
#include "panels/frames/frCurvedText.h"
#include "panels/frames/frMemoShape.h"
#include "panels/frames/frPolygonText.h"
#include "panels/frames/frTextShape.h"
#include "panels/frames/frWavyText.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest/QTest>

using namespace plakora;
using namespace plakora::test;

namespace {

using MainTextFrames = MainWindowCard;

// The cast gives null when the host shows a frame of another class or none, so a caller that
// stores the pointer asserts it first.
template <class T> T* ShownFrame(TfrmMain& W)
{
    return dynamic_cast<T*>(W.ShapeFrameHost()->Frame());
}

} // namespace

TEST_F(MainTextFrames, EachTextKindShowsItsOwnFrame)
{
    struct Case
    {
        const char* Action;
        const char* Frame;
    } cases[] = {
        {"acShapeAddText", "TfrTextShape"},          {"acShapeAddMemo", "TfrMemoShape"},
        {"acShapeAddPolygonText", "TfrPolygonText"}, {"acShapeAddCurvedText", "TfrCurvedText"},
        {"acShapeAddWavyText", "TfrWavyText"},
    };
    // The clicks fall at 6, 15, 24, 33 and 42, so each new text gets a row of its own.
    float y = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Action);
        Run(c.Action);
        Click(8, y);
        ASSERT_NE(Top(), nullptr);
        // Only the shape just inserted may stay selected, since the frame checked below has to
        // belong to it and not to a kind from an earlier turn.
        doc->ClearSelection();
        Top()->SetSelected(true);
        doc->SetFocusedShape(Top());
        w->RefreshMainUI();
        EXPECT_EQ(w->ShapeFrameHost()->FrameClass(), QString::fromLatin1(c.Frame));
        EXPECT_TRUE(w->ShapeFrameHost()->Frame()->findChildren<QLabel*>("NotAvailable").isEmpty());
        y += 9;
    }
}

TEST_F(MainTextFrames, AUserEditsATextAndAMemoOneStepAtATime)
{
    Run("acShapeAddText");
    Click(8, 8);
    auto* text = dynamic_cast<TdtpTextShape*>(Top());
    ASSERT_NE(text, nullptr);
    // This second click lands just inside the text inserted at 8, 8 and must give it the focus;
    // the frame is looked up only after that.
    Click(9, 9);
    ASSERT_EQ(doc->FocusedShape(), text);
    auto* tf = ShownFrame<TfrTextShape>(*w);
    ASSERT_NE(tf, nullptr);
    const QString sample = text->Text();
    EXPECT_EQ(tf->edText->text(), sample);
    tf->edText->setFocus();
    tf->edText->selectAll();
    QTest::keyClicks(tf->edText, "Jan Kowalski");
    // Return ends the edit. The twelve typed characters then count as one change, so a single undo
    // brings the whole sample back.
    QTest::keyClick(tf->edText, Qt::Key_Return);
    EXPECT_EQ(text->Text(), "Jan Kowalski");
    Run("acUndo");
    EXPECT_EQ(text->Text(), sample);
    EXPECT_EQ(ShownFrame<TfrTextShape>(*w)->edText->text(), sample) << "the frame follows undo";
    Run("acRedo");
    EXPECT_EQ(text->Text(), "Jan Kowalski");

    Run("acShapeAddMemo");
    Click(8, 25);
    auto* memo = dynamic_cast<TdtpPolygonMemo*>(Top());
    ASSERT_NE(memo, nullptr);
    Click(9, 26);
    ASSERT_EQ(doc->FocusedShape(), memo);
    auto* mf = ShownFrame<TfrMemoShape>(*w);
    ASSERT_NE(mf, nullptr);
    // The count is taken before typing; if it is unchanged afterwards, no frame was built in
    // between.
    const int32_t made = w->ShapeFrameHost()->CreatedCount();
    const QString before = memo->Text();
    mf->reText->setFocus();
    mf->reText->moveCursor(QTextCursor::End);
    QTest::keyClicks(mf->reText, "xy");
    EXPECT_EQ(memo->Text(), before + "xy");
    EXPECT_EQ(w->ShapeFrameHost()->CreatedCount(), made) << "the frame is kept while typing";
    // The cursor must stand behind the two new letters. Setting the editor's text anew would have
    // sent it back to the start.
    EXPECT_EQ(mf->reText->textCursor().position(), int(before.size()) + 2);
    Run("acUndo");
    // Each key is its own undo step here: the text goes from "xy" to "x" to the original, and one
    // redo brings back only the "x".
    EXPECT_EQ(memo->Text(), before + "x");
    Run("acUndo");
    EXPECT_EQ(memo->Text(), before);
    Run("acRedo");
    EXPECT_EQ(memo->Text(), before + "x");

    // The frame is fetched again after the undo and redo steps rather than trusting the earlier
    // pointer.
    mf = ShownFrame<TfrMemoShape>(*w);
    ASSERT_NE(mf, nullptr);
    mf->sLineHeightEdit1->setFocus();
    mf->sLineHeightEdit1->selectAll();
    QTest::keyClicks(mf->sLineHeightEdit1, "5");
    QTest::keyClick(mf->sLineHeightEdit1, Qt::Key_Return);
    // The field holds an offset, not the height itself: 5 gives 1.5 and 0 stands for 1.0, which
    // fits 1 + value / 10.
    EXPECT_FLOAT_EQ(memo->LineHeight(), 1.5f);
    Run("acUndo");
    EXPECT_FLOAT_EQ(memo->LineHeight(), 1.0f);
    EXPECT_DOUBLE_EQ(ShownFrame<TfrMemoShape>(*w)->sLineHeightEdit1->value(), 0);
    Run("acRedo");
    EXPECT_FLOAT_EQ(memo->LineHeight(), 1.5f);
}

TEST_F(MainTextFrames, AnOutlineTextChangesAtEveryKeystroke)
{
    Run("acShapeAddPolygonText");
    Click(8, 8);
    auto* t = dynamic_cast<TdtpPolygonText*>(Top());
    ASSERT_NE(t, nullptr);
    Click(9, 9);
    auto* pf = ShownFrame<TfrPolygonText>(*w);
    ASSERT_NE(pf, nullptr);
    pf->edText->setFocus();
    pf->edText->selectAll();
    // No Return follows: the first key replaces the selected sample with "A", the second makes it
    // "Ab", and both must reach the shape at once.
    QTest::keyClicks(pf->edText, "Ab");
    EXPECT_EQ(t->Text(), "Ab");
    EXPECT_EQ(ShownFrame<TfrPolygonText>(*w), pf);
    EXPECT_EQ(pf->edText->cursorPosition(), 2);
    Run("acUndo");
    // One undo takes back only the "b", so the two keys were recorded separately.
    EXPECT_EQ(t->Text(), "A");
}
