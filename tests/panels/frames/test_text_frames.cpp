// The text, memo and polygon-text frames on real shapes: the text applied on leaving the edit,
// key by key in the memo box and at every keystroke of an outline text, each change one undo
// step; several differing texts shown blank and never overwritten by a mere visit; the memo's
// line height; the calendar modes; the stacking of several texts; and symbols inserted from
// the symbol dialog.
#include "FrameTestFixture.h"

#include "panels/dialogs/mxSymbolDlg.h"
#include "panels/frames/frMemoShape.h"
#include "panels/frames/frPolygonText.h"
#include "panels/frames/frTextShape.h"

#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextShape.h"
#include "engine/text/dtpTransformText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

using namespace plakora;
using namespace plakora::test;

namespace {

using TextFrames = FrameTest;

// Gives the focus to a widget and takes it away again, as a user clicking in and out.
void VisitAndLeave(QWidget* W, QWidget* Elsewhere)
{
    // Handing over the focus is what ends an edit here. Events are processed after each change so
    // that handlers run on gaining or losing the focus are done before the caller checks the
    // shape. Elsewhere has to be another widget that can take the focus, or W would never be left.
    W->setFocus();
    QApplication::processEvents();
    Elsewhere->setFocus();
    QApplication::processEvents();
}

} // namespace

// ---- the text frame -------------------------------------------------------------------------

TEST_F(TextFrames, TheTextFrameAppliesTheTextWhenTheEditIsLeft)
{
    auto* a = Add<TdtpTextShape>();
    a->SetText("Anna");
    Select({a}, a);
    auto f = Frame<TfrTextShape>();
    EXPECT_EQ(f->TitleLabel()->text(), "Text shape");
    EXPECT_EQ(f->edText->text(), "Anna");
    f->edText->setFocus();
    f->edText->selectAll();
    QTest::keyClicks(f->edText, "Jan");
    EXPECT_EQ(a->Text(), "Anna") << "typing waits for the edit to be left";
    QTest::keyClick(f->edText, Qt::Key_Return);
    EXPECT_EQ(a->Text(), "Jan");
    EXPECT_EQ(UndoSteps(), 1);
    // Leaving it again without typing writes nothing.
    VisitAndLeave(f->edText, f->edFontHeightPts);
    EXPECT_EQ(UndoSteps(), 1);
    doc.Undo();
    EXPECT_EQ(a->Text(), "Anna");

    // The undo changed the shape behind the frame's back, so the frame is loaded again before its
    // check box is compared with the shape. The present value is read first, so the click is
    // checked as a toggle whatever a new text starts with.
    f->SetDocument(&doc);
    const bool autoSize = a->AutoSize();
    EXPECT_EQ(f->chbAutoSize->isChecked(), autoSize);
    f->chbAutoSize->click();
    EXPECT_EQ(a->AutoSize(), !autoSize);
}

TEST_F(TextFrames, DifferingTextsShowBlankAndAVisitWritesNothing)
{
    auto* a = Add<TdtpTextShape>();
    auto* b = Add<TdtpTextShape>(5, 20);
    a->SetText("Anna");
    b->SetText("Bob");
    Select({a, b}, b);
    auto f = Frame<TfrTextShape>();
    EXPECT_EQ(f->TitleLabel()->text(), "Text shapes (2 items)");
    // Blank stands for "the texts differ", not for an empty text. The handlers must tell the two
    // apart, or leaving the edit would wipe both texts.
    EXPECT_EQ(f->edText->text(), "");
    // The exact float is kept because the edit can only show it rounded. If a visit wrote the
    // shown number back, the size would shift slightly, and the exact comparison below would catch
    // it.
    const float size = a->FontHeightPts(); // not a whole tenth of a point
    VisitAndLeave(f->edText, f->edFontHeightPts);
    VisitAndLeave(f->edFontHeightPts, f->edText);
    // Sent by hand so that the handler runs with the blank edit even if the focus changes above
    // did not trigger it.
    Q_EMIT f->edText->editingFinished();
    EXPECT_EQ(a->FontHeightPts(), size) << "the size edit shows it rounded and writes nothing";
    // Typed and not confirmed, then a spin button: the stepped value applies.
    f->edFontHeightPts->setFocus();
    // The shown size is selected so that the typed 20 replaces it instead of being inserted into
    // it.
    f->edFontHeightPts->selectAll();
    QTest::keyClicks(f->edFontHeightPts, "20");
    // The step starts from the typed 20, not from the size the shapes still have: 20 plus one step
    // gives 21 in both.
    f->SpinUp(f->edFontHeightPts);
    EXPECT_FLOAT_EQ(a->FontHeightPts(), 21);
    EXPECT_FLOAT_EQ(b->FontHeightPts(), 21);
    doc.Undo();
    f->SetDocument(&doc); // as the window does after every change
    EXPECT_EQ(a->Text(), "Anna");
    EXPECT_EQ(b->Text(), "Bob");
    // A single Undo empties the history. The typed 20 and the step to 21 were therefore recorded
    // together, for both shapes, and the visits before them recorded nothing.
    EXPECT_EQ(doc.UndoCount(), 0);
    // What the user types goes to both, as one step.
    f->edText->setFocus();
    // The edit is still blank for the differing texts, so the typed letters are the whole new text
    // and nothing has to be selected first.
    QTest::keyClicks(f->edText, "Ewa");
    QTest::keyClick(f->edText, Qt::Key_Return);
    EXPECT_EQ(a->Text(), "Ewa");
    EXPECT_EQ(b->Text(), "Ewa");
    EXPECT_EQ(UndoSteps(), 1);
    doc.Undo();
    EXPECT_EQ(a->Text(), "Anna");
    EXPECT_EQ(b->Text(), "Bob");
}

// ---- the memo frame -------------------------------------------------------------------------

TEST_F(TextFrames, MemoLineHeightMapsTheEditAndIsOneStep)
{
    auto* m = Add<TdtpPolygonMemo>();
    // The shape keeps its line breaks as CR LF while the box works with a bare LF, so the frame
    // converts in both directions. This text checks the way into the box.
    m->SetText("one\r\ntwo");
    // 0.3 has no exact binary form, so adding a small amount and subtracting it again could end on
    // a neighbouring float. That is why the spacing is compared exactly further down.
    m->SetWordSpacing(0.3f);
    m->SetLineHeight(1.5f);
    Select({m}, m);
    auto f = Frame<TfrMemoShape>();
    EXPECT_EQ(f->TitleLabel()->text(), "Add Memo Shape");
    // The edit counts tenths above single spacing: a line height of 1.5 shows as (1.5 - 1) * 10 =
    // 5.
    EXPECT_DOUBLE_EQ(f->sLineHeightEdit1->value(), 5);
    EXPECT_EQ(f->reText->toPlainText(), "one\ntwo");
    EXPECT_FALSE(f->sGroupBox3->isVisible()) << "no character spacing for memos";
    EXPECT_DOUBLE_EQ(f->sLineHeightEdit1->minimum(), -3);
    EXPECT_DOUBLE_EQ(f->sLineHeightEdit1->maximum(), 10);
    // Each case is the reverse mapping, 1 + typed / 10: -3 gives 0.7, 0 gives 1.0, 10 gives 2.0
    // and 4 gives 1.4. The first and third are the two ends of the edit's range.
    struct Case
    {
        const char* Typed;
        float LineHeight;
    } cases[] = {{"-3", 0.7f}, {"0", 1.0f}, {"10", 2.0f}, {"4", 1.4f}};
    float before = m->LineHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        // The history is emptied for each case so that the step counted below belongs to this case
        // alone.
        doc.UndoClear();
        TypeAndPress(f->sLineHeightEdit1, QString::fromLatin1(c.Typed));
        EXPECT_NEAR(m->LineHeight(), c.LineHeight, 1e-6);
        // The word-spacing nudge comes back to exactly what it was.
        EXPECT_EQ(m->WordSpacing(), 0.3f);
        // A case that typed the height already in force would have no step to take back, so undo
        // and redo are tried only after a real change. With 1.5 at the start, each of the four
        // cases is one.
        if (m->LineHeight() != before) {
            EXPECT_EQ(UndoSteps(), 1);
            const float now = m->LineHeight();
            doc.Undo();
            EXPECT_EQ(m->LineHeight(), before);
            EXPECT_EQ(m->WordSpacing(), 0.3f);
            // Redo also puts the shape back in line with the number still shown in the edit, so
            // the next case starts from a matching pair.
            doc.Redo();
            EXPECT_EQ(m->LineHeight(), now);
            EXPECT_EQ(m->WordSpacing(), 0.3f);
        }
        before = m->LineHeight();
    }
    EXPECT_FLOAT_EQ(TfrMemoShape::LineHeightOfEdit(-3), 0.7f);
    // The mapping has its own upper limit and does not rely on the edit's range: 99 would
    // otherwise give 10.9, but the result stays at 2.0.
    EXPECT_FLOAT_EQ(TfrMemoShape::LineHeightOfEdit(99), 2.0f);
}

TEST_F(TextFrames, EachKeyInTheMemoBoxIsOneUndoStep)
{
    auto* m = Add<TdtpPolygonMemo>();
    m->SetText("ab");
    Select({m}, m);
    auto f = Frame<TfrMemoShape>();
    f->reText->setFocus();
    // The caret goes behind "ab" so that the keys append to the text.
    f->reText->moveCursor(QTextCursor::End);
    QTest::keyClicks(f->reText, "cd");
    QTest::keyClick(f->reText, Qt::Key_Return);
    QTest::keyClicks(f->reText, "e");
    EXPECT_EQ(m->Text(), "abcd\r\ne");
    // Four keys make four steps: c, d, Return and e. The line break is one step although it adds
    // two characters to the shape's text.
    EXPECT_EQ(UndoSteps(), 4);
    // The caret stays where the user types.
    EXPECT_EQ(f->reText->textCursor().position(), 6);
    // Keys that change nothing record nothing.
    QTest::keyClick(f->reText, Qt::Key_Left);
    EXPECT_EQ(UndoSteps(), 4);
    doc.Undo();
    EXPECT_EQ(m->Text(), "abcd\r\n");
    // The second Undo removes CR and LF together; half a line break must never be left in the
    // text.
    doc.Undo();
    EXPECT_EQ(m->Text(), "abcd");

    f->SetDocument(&doc);
    // The click toggles, so expecting true relies on a new memo starting without word wrap.
    f->chbWordWrap->click();
    EXPECT_TRUE(m->WordWrap());
}

TEST_F(TextFrames, TwoDifferentMemosStayAsTheyAreUntilTheUserTypes)
{
    auto* a = Add<TdtpPolygonMemo>();
    auto* b = Add<TdtpPolygonMemo>(5, 20);
    a->SetText("first\r\nmemo");
    b->SetText("second");
    Select({a, b}, a);
    auto f = Frame<TfrMemoShape>();
    EXPECT_EQ(f->TitleLabel()->text(), "Add Memo Shape (2)");
    EXPECT_EQ(f->reText->toPlainText(), "");
    VisitAndLeave(f->reText, f->edFontHeightPts);
    // The exit handler is also called directly, so the check does not depend on the focus change
    // reaching it.
    f->re1TextExit();
    EXPECT_EQ(a->Text(), "first\r\nmemo");
    EXPECT_EQ(b->Text(), "second");
    EXPECT_EQ(doc.UndoCount(), 0);
    f->reText->setFocus();
    // The first key typed into the blank box replaces both texts whole. Two shapes change, but it
    // is one key and so one step.
    QTest::keyClicks(f->reText, "x");
    EXPECT_EQ(a->Text(), "x");
    EXPECT_EQ(b->Text(), "x");
    EXPECT_EQ(UndoSteps(), 1);
}

// ---- the polygon-text frame -----------------------------------------------------------------

TEST_F(TextFrames, PolygonTextAppliesEveryKeystrokeToEveryText)
{
    auto* a = Add<TdtpPolygonText>();
    auto* b = Add<TdtpPolygonText>(5, 20);
    // The texts are equal on purpose: differing ones would disable the edit.
    a->SetText("Hi");
    b->SetText("Hi");
    Select({a, b}, a);
    auto f = Frame<TfrPolygonText>();
    EXPECT_EQ(f->TitleLabel()->text(), "Add Text (2)");
    EXPECT_TRUE(f->edText->isEnabled());
    f->edText->setFocus();
    // Moves the caret to the end without selecting, so that the keys are added after "Hi".
    f->edText->end(false);
    QTest::keyClicks(f->edText, "!?");
    EXPECT_EQ(a->Text(), "Hi!?");
    EXPECT_EQ(b->Text(), "Hi!?");
    // Two keys on two texts give two steps, not four: a step covers the whole selection.
    EXPECT_EQ(UndoSteps(), 2);
    EXPECT_EQ(f->edText->cursorPosition(), 4);
    doc.Undo();
    EXPECT_EQ(a->Text(), "Hi!");
    EXPECT_EQ(b->Text(), "Hi!");
}

TEST_F(TextFrames, DifferingPolygonTextsDisableTheEditForTheFramesLife)
{
    auto* a = Add<TdtpPolygonText>();
    auto* b = Add<TdtpPolygonText>(5, 20);
    a->SetText("A");
    b->SetText("B");
    Select({a, b}, a);
    auto f = Frame<TfrPolygonText>();
    EXPECT_EQ(f->edText->text(), "");
    EXPECT_FALSE(f->edText->isEnabled());
    EXPECT_FALSE(f->symbolbutton->isEnabled());
    // Called directly, since the disabled button cannot be clicked. The handler has to refuse by
    // itself, or a symbol from a dialog would overwrite both texts.
    f->mxSymbolDlg1InsertSymbol(QChar(u'x'));
    EXPECT_EQ(a->Text(), "A");
    EXPECT_EQ(b->Text(), "B");
    // With one text left the edit can show "A" again, but loading does not enable it. Only a new
    // frame would start with an enabled edit.
    Select({a}, a);
    f->SetDocument(&doc);
    EXPECT_EQ(f->edText->text(), "A");
    EXPECT_FALSE(f->edText->isEnabled());
}

TEST_F(TextFrames, MonthAndYearModes)
{
    // The names depend on the locale, so the checks compare with this list and not with fixed
    // words.
    const QStringList months = LocaleMonthNames();
    ASSERT_EQ(months.size(), 12);
    auto* t = Add<TdtpPolygonText>();
    // The shape's name selects the mode: "Month" shows the month list in place of the text edit.
    t->SetName("Month");
    t->SetText("Tekst");
    t->SetTag(4); // a card that kept the month in Tag
    Select({t}, t);
    auto f = Frame<TfrPolygonText>();
    EXPECT_TRUE(f->sComboMonth1->isVisible());
    EXPECT_FALSE(f->sComboYear1->isVisible());
    EXPECT_FALSE(f->edText->isVisible());
    EXPECT_TRUE(f->sMonth1->isChecked());
    ASSERT_EQ(f->sComboMonth1->count(), 12);
    EXPECT_EQ(f->sComboMonth1->itemText(0), months[0]);
    // "Tekst" is no month name, so the index falls back on Tag, which is 4.
    EXPECT_EQ(f->sComboMonth1->currentIndex(), 4);
    // Choosing a month writes its name; Tag, which binds texts to contact fields, stays.
    f->sComboMonth1->setCurrentIndex(1);
    EXPECT_EQ(t->Text(), months[1]);
    EXPECT_EQ(t->Tag(), 4);
    EXPECT_EQ(UndoSteps(), 1);
    f->SetDocument(&doc);
    // The text now is a month name, and that wins over the Tag, which is still 4.
    EXPECT_EQ(f->sComboMonth1->currentIndex(), 1) << "the month is found by its name";
    EXPECT_EQ(MonthIndexOfText(months[11], 0), 11);
    // The second argument is the fallback index. It counts only within 0 to 11: both -1 and 12
    // give -1, meaning no month.
    EXPECT_EQ(MonthIndexOfText("none", -1), -1);
    EXPECT_EQ(MonthIndexOfText("none", 12), -1);

    struct Case
    {
        const char* Text;
        // The index is the year minus 2000, so the 100 entries run from 2000 to 2099. 1999 and
        // "abc" have no entry and give -1.
        int Index;
    } years[] = {{"2024", 24}, {"2000", 0}, {"2099", 99}, {"1999", -1}, {"abc", -1}};
    t->SetName("Year");
    for (const Case& c : years) {
        SCOPED_TRACE(c.Text);
        t->SetText(QString::fromLatin1(c.Text));
        f->SetDocument(&doc);
        EXPECT_TRUE(f->sComboYear1->isVisible());
        EXPECT_FALSE(f->sComboMonth1->isVisible());
        EXPECT_EQ(f->sComboYear1->count(), 100);
        EXPECT_EQ(f->sComboYear1->currentIndex(), c.Index);
        // Loading sets the list's index from code. If that were taken for a choice by the user,
        // "abc" or "1999" would be overwritten just by being shown.
        EXPECT_EQ(t->Text(), QString::fromLatin1(c.Text)) << "loading writes nothing";
    }
    // The last case left the index at -1, so 30 is a real change and the list signals it.
    f->sComboYear1->setCurrentIndex(30);
    EXPECT_EQ(t->Text(), "2030");

    // The mode buttons name every selected text.
    auto* u = Add<TdtpPolygonText>(5, 30);
    Select({t, u}, t);
    f->SetDocument(&doc);
    f->sMonth1->click();
    EXPECT_EQ(t->Name(), "Month");
    EXPECT_EQ(u->Name(), "Month");
    f->sText1->click();
    EXPECT_EQ(u->Name(), "Text");
    // The buttons write the names; the frame is loaded again before the text edit is expected
    // back.
    f->SetDocument(&doc);
    EXPECT_TRUE(f->edText->isVisible());
}

TEST_F(TextFrames, SpacingStacksTextsInTheOrderOfTheirTops)
{
    // The tops are 10, 30 and 20, so the order from top to bottom is a, c, b and differs from the
    // order of creation and selection.
    auto* a = Add<TdtpPolygonText>(5, 10, 20, 5);
    auto* b = Add<TdtpPolygonText>(5, 30, 20, 5);
    auto* c = Add<TdtpPolygonText>(5, 20, 20, 5);
    for (TdtpPolygonText* t : {a, b, c}) {
        // Automatic sizing is switched off and the bounds are set again after the text, so each
        // height is exactly 5 and the sums below do not depend on a font.
        t->SetAutoSize(false);
        t->SetText("Same");
        t->SetDocBounds(t->DocLeft(), t->DocTop(), 20, 5);
    }
    Select({a, b, c}, b);
    auto f = Frame<TfrPolygonText>();
    EXPECT_TRUE(f->odstep->isVisible());
    TypeAndPress(f->odstep, "2");
    // The topmost text stays, and each next one starts at the top before it plus height plus
    // spacing: 10 + 5 + 2 = 17 for c, then 17 + 5 + 2 = 24 for b.
    EXPECT_FLOAT_EQ(a->DocTop(), 10);
    EXPECT_FLOAT_EQ(c->DocTop(), 17);
    EXPECT_FLOAT_EQ(b->DocTop(), 24);
    EXPECT_EQ(UndoSteps(), 1);
    doc.Undo();
    EXPECT_FLOAT_EQ(c->DocTop(), 20);
    EXPECT_FLOAT_EQ(b->DocTop(), 30);

    // Only for at least two texts that are exactly outline texts.
    auto* curved = Add<TdtpCurvedText>(5, 40);
    Select({a, curved}, a);
    f->SetDocument(&doc);
    EXPECT_FALSE(f->odstep->isVisible());
    Select({a}, a);
    f->SetDocument(&doc);
    EXPECT_FALSE(f->odstep->isVisible());
}

TEST_F(TextFrames, SymbolsFromTheDialogGoIntoTheText)
{
    auto* t = Add<TdtpPolygonText>();
    t->SetText("A");
    // The dialog is expected to take over this font when it opens, which is checked after it
    // closes.
    t->SetFontName("DejaVu Serif");
    Select({t}, t);
    auto f = Frame<TfrPolygonText>();
    ASSERT_TRUE(f->symbolbutton->isVisible());
    Tfrm_Symbols* form = f->mxSymbolDlg1->Form();
    EXPECT_EQ(form->windowTitle(), "Symbol");
    EXPECT_EQ(form->btn_Cancel->text(), "OK");
    EXPECT_FALSE(f->mxSymbolDlg1->Zoom());
    // The click on the symbol button returns only once the dialog is closed. The user's part is
    // therefore queued beforehand and runs inside the dialog's own event loop; without it the test
    // would hang at the click.
    bool wasOpen = false;
    // While the dialog is shown: two double-clicks on the cell of code 0x80 and one on that of
    // 'b', then OK.
    QTimer::singleShot(0, form, [&] {
        wasOpen = form->isVisible();
        TSymbolGrid* grid = form->DrawGrid;
        // The grid starts at code 32 and has 28 cells to a row: 128 - 32 - 3 * 28 = 12, so the
        // cell is column 12 of row 3. Code 0x80 goes in as the euro sign, as in the Windows-1252
        // code page, not as the control character U+0080.
        const QPoint euro = grid->CellRect(0x80 - 32 - 3 * 28, 3).center();
        QTest::mouseDClick(grid, Qt::LeftButton, {}, euro);
        QTest::mouseDClick(grid, Qt::LeftButton, {}, euro);
        EXPECT_TRUE(form->isVisible()) << "the dialog stays open";
        // 'b' is 98, and 98 - 32 - 2 * 28 = 10, so column 10 of row 2. Selecting a cell inserts
        // nothing; the Insert button does.
        grid->SelectCell('b' - 32 - 2 * 28, 2);
        form->btn_Insert->click();
        form->btn_Cancel->click();
    });
    f->symbolbutton->click();
    EXPECT_TRUE(wasOpen);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(f->mxSymbolDlg1->Font().family(), "DejaVu Serif");
    EXPECT_EQ(t->Text(), QStringLiteral("A\u20AC\u20ACb"));
    // Each symbol goes into the text at once as its own step. Closing the dialog adds none and
    // takes none back.
    EXPECT_EQ(UndoSteps(), 3);
}
