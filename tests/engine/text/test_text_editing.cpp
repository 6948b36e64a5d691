// In-place editing: the line editor's key table, the clipboard and what a paste becomes, and
// edit sessions on a shown document window driven by real key and mouse events: typing
// (beyond Latin-1 too), Enter in a text and in a memo, Escape with undo, caret placement and
// selection by mouse and Shift, the painted caret, selection and frame, the end of an edit by a
// click beside the text, and the removal of a text left empty.
#include "TextTestUtil.h"

#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpBorderPainter.h"
#include "engine/text/dtpLineEdit.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "engine/view/dtpDocumentControl.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::texttest;

namespace {

constexpr uint16_t kBack = 8, kReturn = 13, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39,
                   kDelete = 46;

struct TState
{
    QString text;
    int32_t caret, selStart, selLength;
    friend bool operator==(const TState&, const TState&) = default;
};

std::ostream& operator<<(std::ostream& o, const TState& s)
{
    return o << '"' << s.text.toStdString() << "\" caret " << s.caret << " sel " << s.selStart
             << "+" << s.selLength;
}

TState StateOf(const TdtpLineEdit& e)
{
    return {e.Text(), e.CaretIndex(), e.SelStart(), e.SelLength()};
}

// One step of a key script: a key down (with Shift) or a typed character.
struct TStep
{
    enum Kind
    {
        Down,
        ShiftDown,
        Press
    } kind;
    char16_t code;
};
TStep Down(uint16_t k)
{
    return {TStep::Down, k};
}
TStep ShiftDown(uint16_t k)
{
    return {TStep::ShiftDown, k};
}
TStep Press(char16_t c)
{
    return {TStep::Press, c};
}

void Keys(TdtpLineEdit& e, const std::vector<TStep>& steps)
{
    for (const TStep& s : steps) {
        if (s.kind == TStep::Press) {
            QChar c(s.code);
            e.ProcessKeyPress(c);
        } else {
            uint16_t k = s.code;
            e.ProcessKeyDown(k, s.kind == TStep::ShiftDown ? LineEditShiftBit : 0);
        }
    }
}

} // namespace

TEST(LineEdit, KeyTable)
{
    const QString crlf = QStringLiteral("\r\n");
    struct Case
    {
        const char* name;
        QString text;
        int32_t caret;
        std::vector<TStep> steps;
        TState expected;
    };
    const char16_t euro = u'\u20AC', hi = 0xD83D, lo = 0xDE00;
    const QString smile = QString::fromUtf16(u"\U0001F600");
    const Case cases[] = {
        {"typing", "ab", 1, {Press('x'), Press('y')}, {"axyb", 3, 0, 0}},
        {"backspace after CR LF", "ab" + crlf, 4, {Down(kBack)}, {"ab", 2, 0, 0}},
        {"backspace after a lone CR", "ab\r", 3, {Down(kBack)}, {"ab", 2, 0, 0}},
        {"delete before CR", "ab" + crlf + "cd", 2, {Down(kDelete)}, {"ab\ncd", 2, 0, 0}},
        {"backspace at the start", "ab", 0, {Down(kBack)}, {"ab", 0, 0, 0}},
        {"delete at the end", "ab", 2, {Down(kDelete)}, {"ab", 2, 0, 0}},
        {"shift left twice", "abc", 3, {ShiftDown(kLeft), ShiftDown(kLeft)}, {"abc", 1, 1, 2}},
        {"then shift right",
         "abc",
         3,
         {ShiftDown(kLeft), ShiftDown(kLeft), ShiftDown(kRight)},
         {"abc", 2, 2, 1}},
        {"shift home, then type", "abcd", 3, {ShiftDown(kHome), Press('Z')}, {"Zd", 1, 0, 0}},
        {"arrow clears the selection",
         "abcd",
         3,
         {ShiftDown(kHome), Down(kRight)},
         {"abcd", 1, 0, 0}},
        {"home and end", "abcd", 2, {Down(kHome)}, {"abcd", 0, 0, 0}},
        {"end", "abcd", 1, {Down(kEnd)}, {"abcd", 4, 0, 0}},
        {"left at 0 stays", "ab", 0, {Down(kLeft)}, {"ab", 0, 0, 0}},
        {"right at the end stays", "ab", 2, {Down(kRight)}, {"ab", 2, 0, 0}},
        {"delete a selection",
         "abcdef",
         5,
         {ShiftDown(kLeft), ShiftDown(kLeft), Down(kDelete)},
         {"abcf", 3, 3, 0}},
        {"enter breaks the line", "ab", 1, {Down(kReturn)}, {"a\r\nb", 3, 0, 0}},
        {"beyond Latin-1",
         "",
         0,
         {Press(euro), Press(u'\u0142'), Press(u'\u2192')},
         {QString::fromUtf16(u"\u20AC\u0142\u2192"), 3, 0, 0}},
        {"control characters", "a", 1, {Press(1), Press(0x7F), Press(31)}, {"a", 1, 0, 0}},
        {"a surrogate pair", "ab", 1, {Press(hi), Press(lo)}, {"a" + smile + "b", 3, 0, 0}},
        {"a lone low surrogate", "ab", 1, {Press(lo)}, {"ab", 1, 0, 0}},
        {"backspace a pair", "a" + smile, 3, {Down(kBack)}, {"a", 1, 0, 0}},
        {"delete a pair", smile + "b", 0, {Down(kDelete)}, {"b", 0, 0, 0}},
        {"left over a pair", "a" + smile, 3, {Down(kLeft)}, {"a" + smile, 1, 0, 0}},
        {"shift right over a pair", smile, 0, {ShiftDown(kRight)}, {smile, 2, 0, 2}},
        {"other keys do nothing", "ab", 1, {Down(65), Down(112)}, {"ab", 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdtpLineEdit e;
        e.SetText(c.text);
        e.SetCaretIndex(c.caret);
        Keys(e, c.steps);
        EXPECT_EQ(StateOf(e), c.expected);
    }
}

TEST(LineEdit, SelectAllNotificationsCaseAndLength)
{
    TdtpLineEdit e;
    int changes = 0;
    e.OnChanged = [&](TdtpLineEdit*) { ++changes; };
    e.SetText(QStringLiteral("Anna"));
    EXPECT_EQ(changes, 1);
    e.SetText(QStringLiteral("Anna"));
    EXPECT_EQ(changes, 2) << "the text setter notifies always";
    e.SelectAll();
    EXPECT_EQ(StateOf(e), (TState{"Anna", 4, 0, 4}));
    Keys(e, {Press('x')});
    EXPECT_EQ(StateOf(e), (TState{"x", 1, 0, 0})) << "typing replaces everything";
    const int before = changes;
    Keys(e, {Down(65)});
    EXPECT_EQ(changes, before) << "an unhandled key tells nobody";
    e.UnSelectAll();
    EXPECT_EQ(changes, before) << "nothing was selected";
    e.SetCharCase(ecUpperCase);
    Keys(e, {Press('b')});
    EXPECT_EQ(e.Text(), "xB");
    e.SetCharCase(ecLowerCase);
    e.InsertText(QStringLiteral("CD"));
    EXPECT_EQ(e.Text(), "xBcd");
    // A maximum length cuts the text and lets in only what fits.
    e.SetMaxTextLength(3);
    EXPECT_EQ(StateOf(e), (TState{"xBc", 3, 0, 0}));
    Keys(e, {Press('z')});
    EXPECT_EQ(e.Text(), "xBc");
    e.SetCaretIndex(1);
    Keys(e, {Down(kDelete)});
    e.InsertText(QStringLiteral("123"));
    EXPECT_EQ(StateOf(e), (TState{"x1c", 2, 0, 0})) << "the rest of the text stays";
    // A pair is not cut in half.
    TdtpLineEdit p;
    p.SetMaxTextLength(2);
    p.SetText(QStringLiteral("a"));
    p.InsertText(QString::fromUtf16(u"\U0001F600"));
    EXPECT_EQ(p.Text(), "a");
}

TEST(LineEdit, ClipboardAndWhatAPasteBecomes)
{
    struct Case
    {
        QString in;
        bool multi;
        QString out;
    };
    const Case clean[] = {
        {"a\r\nb", false, "a b"},   {"a\nb\rc", true, "a\r\nb\r\nc"},
        {"a\nb", false, "a b"},     {"x\r\n", false, "x "},
        {"a\tb", true, "a b"},      {"abc", false, "abc"},
        {"\x01\x1F\x7F", true, ""}, {"\r\n\r\n", true, "\r\n\r\n"},
    };
    for (const Case& c : clean)
        EXPECT_EQ(TdtpLineEdit::CleanInsertedText(c.in, c.multi), c.out) << c.in.toStdString();
    EXPECT_EQ(TdtpLineEdit::CleanInsertedText(QString(QChar(0)) + "x", false), "x");

    QClipboard* cb = QGuiApplication::clipboard();
    TdtpLineEdit e;
    e.SetText(QStringLiteral("abcdef"));
    e.SetCaretIndex(5);
    Keys(e, {ShiftDown(kLeft), ShiftDown(kLeft), ShiftDown(kLeft), Press(3)});
    EXPECT_EQ(cb->text(), "cde");
    EXPECT_EQ(StateOf(e), (TState{"abcdef", 2, 2, 3})) << "a copy changes nothing";
    Keys(e, {Press(24)});
    EXPECT_EQ(cb->text(), "cde");
    EXPECT_EQ(StateOf(e), (TState{"abf", 2, 2, 0})) << "the caret stands where the cut was";
    Keys(e, {Press(22), Press(22)});
    EXPECT_EQ(e.Text(), "abcdecdef");
    // Into a single line a pasted text stays one line; a memo gets CR LF line breaks.
    cb->setText(QStringLiteral("Anna\nNowak\r\nCEO"));
    TdtpLineEdit single;
    single.SetMultiLine(false);
    Keys(single, {Press(22)});
    EXPECT_EQ(single.Text(), "Anna Nowak CEO");
    TdtpLineEdit memo;
    Keys(memo, {Press(22)});
    EXPECT_EQ(memo.Text(), "Anna\r\nNowak\r\nCEO");
    // Nothing selected: a copy empties the clipboard.
    Keys(memo, {Press(3)});
    EXPECT_EQ(cb->text(), "");
}

TEST(LineEdit, AMegabytePasteIntoAMemoStaysWithinTheLimit)
{
    InitializeEngine();
    RegisterTextShapeClasses();
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpMemoShape>();
    TdtpMemoShape* m = owned.get();
    doc.ShapeAdd(std::move(owned));
    m->SetFontName(QStringLiteral("DejaVu Sans"));
    m->SetFontHeight(3);
    m->SetText(QStringLiteral("Start"));
    doc.SetState(vsEdit);
    doc.SetEditedShape(m);
    m->Edit();
    QString big;
    const QString line = QString(79, QLatin1Char('x')) + QLatin1Char('\n');
    while (big.size() < (1 << 20))
        big += line;
    QGuiApplication::clipboard()->setText(big);
    QChar v(22);
    m->KeyPress(v);
    EXPECT_EQ(m->Text().size(), TextLimits::MaxTextLength);
    EXPECT_TRUE(m->Text().startsWith(QString(79, QLatin1Char('x')) + "\r\n"));
    EXPECT_EQ(m->SpanCount(), (TextLimits::MaxTextLength + 80) / 81);
    EXPECT_EQ(m->Lines().Count(), m->SpanCount());
    EXPECT_EQ(m->CaretIndex(), TextLimits::MaxTextLength);
    doc.SetState(vsNone);
    doc.SetEditedShape(nullptr);
    m->EditClose(true);
    EXPECT_FALSE(m->LineEdit());
}

// --- sessions on a shown window ------------------------------------------------------------

namespace {

struct Session : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        RegisterTextShapeClasses();
        view = std::make_unique<TdtpDocumentControl>(&doc);
        view->SetBorderStyle(bsNone);
        view->resize(800, 500);
        view->show();
        QApplication::processEvents();
        doc.SetScreenDpm(8);
        view->UpdateScrollBounds();
        view->setFocus();
        QApplication::processEvents();
    }
    template <class T> T* AddText(const QString& text, float left = 20, float top = 20)
    {
        auto s = std::make_unique<T>();
        T* p = s.get();
        doc.DisableUndo();
        s->SetFontName(QStringLiteral("DejaVu Sans"));
        s->SetFontHeight(6);
        doc.ShapeAdd(std::move(s));
        p->SetDocLeft(left);
        p->SetDocTop(top);
        p->SetText(text);
        doc.EnableUndo();
        doc.UndoClear();
        return p;
    }
    QPoint At(const TdtpShape* s, TFloatPoint p) const
    {
        const TFloatPoint q = s->ShapeToScreen(p);
        return {int(std::lround(q.X)), int(std::lround(q.Y))};
    }
    QPoint Centre(const TdtpShape* s) const
    {
        return At(s, {s->DocWidth() / 2, s->DocHeight() / 2});
    }
    QWidget* vp() const { return view->viewport(); }
    // Types text as a keyboard does: one key event per character (a pair in one event).
    void Type(const QString& s)
    {
        for (qsizetype i = 0; i < s.size(); ++i) {
            const qsizetype n = s.at(i).isHighSurrogate() ? 2 : 1;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, s.mid(i, n));
            QApplication::sendEvent(view.get(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, s.mid(i, n));
            QApplication::sendEvent(view.get(), &release);
            i += n - 1;
        }
    }
    void Key(Qt::Key k, Qt::KeyboardModifiers m = {})
    {
        // Keys without a character of their own go as plain events (the test library cannot
        // type them).
        if (k == Qt::Key_Execute || k == Qt::Key_Cancel) {
            QKeyEvent press(QEvent::KeyPress, k, m);
            QApplication::sendEvent(view.get(), &press);
            QKeyEvent release(QEvent::KeyRelease, k, m);
            QApplication::sendEvent(view.get(), &release);
            return;
        }
        QTest::keyClick(view.get(), k, m);
    }
    // A double click as a mouse gives it: press, release, double click, release.
    void DoubleClick(QPoint p)
    {
        QTest::mouseDClick(vp(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, p);
    }
    void StartEditing(TdtpShape* s)
    {
        QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(s));
        DoubleClick(Centre(s));
        ASSERT_EQ(doc.State(), vsEdit);
        ASSERT_EQ(doc.EditedShape(), s);
    }
    QImage Grab() const { return vp()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Pixels of one colour around a shape (its box grown by 2 mm).
    int CountColour(const QImage& img, QRgb c, const TdtpShape* s) const
    {
        const QPoint a = At(s, {-2, -2}), b = At(s, {s->DocWidth() + 2, s->DocHeight() + 2});
        int n = 0;
        for (int y = std::max(0, a.y()); y <= std::min(img.height() - 1, b.y()); ++y)
            for (int x = std::max(0, a.x()); x <= std::min(img.width() - 1, b.x()); ++x)
                n += img.pixel(x, y) == c ? 1 : 0;
        return n;
    }
    TdtpDocument doc;
    std::unique_ptr<TdtpDocumentControl> view;
};

} // namespace

TEST_F(Session, TypingReplacesAndEnterAccepts)
{
    auto* t = AddText<TdtpTextShape>(QStringLiteral("Anna"));
    StartEditing(t);
    ASSERT_TRUE(t->LineEdit());
    EXPECT_TRUE(t->HasCaretTimer());
    EXPECT_TRUE(t->AllSelected());
    EXPECT_EQ(t->SelStart(), 0);
    EXPECT_EQ(t->SelLength(), 4);
    EXPECT_EQ(t->CaretIndex(), 4);
    Type(QString::fromUtf16(u"\u20AC 5 \u2192 \U0001F600"));
    EXPECT_EQ(t->Text(), QString::fromUtf16(u"\u20AC 5 \u2192 \U0001F600"));
    Key(Qt::Key_Backspace);
    EXPECT_EQ(t->Text(), QString::fromUtf16(u"\u20AC 5 \u2192 ")) << "the pair goes at once";
    Key(Qt::Key_Home);
    Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(t->SelLength(), t->Text().size());
    Type(QStringLiteral("Jan"));
    EXPECT_EQ(t->Text(), "Jan");
    // Every change is an undo step of the text.
    EXPECT_GE(doc.UndoCount(), 3);
    Key(Qt::Key_Return);
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(t->Text(), "Jan");
    EXPECT_FALSE(t->LineEdit());
    EXPECT_FALSE(t->HasCaretTimer());
    // The box follows the text.
    TDeviceFont f(QStringLiteral("DejaVu Sans"), -int32_t(std::lround(6 * 300 / 25.4)), 0);
    EXPECT_NEAR(t->DocWidth(), f.TextExtent(u"Jan").Width / (300 / 25.4), 1e-3);
    // The other accept and cancel keys.
    for (Qt::Key k : {Qt::Key_Tab, Qt::Key_F2, Qt::Key_Execute}) {
        StartEditing(t);
        Key(k);
        EXPECT_EQ(doc.State(), vsNone) << k;
    }
    StartEditing(t);
    Type(QStringLiteral("x"));
    Key(Qt::Key_Cancel);
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(t->Text(), "Jan");
}

TEST_F(Session, EscapeRestoresTheTextAsAnUndoStep)
{
    auto* t = AddText<TdtpTextShape>(QStringLiteral("Anna"));
    StartEditing(t);
    Type(QStringLiteral("Jan"));
    const int steps = doc.UndoCount();
    Key(Qt::Key_Escape);
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(t->Text(), "Anna");
    EXPECT_EQ(doc.UndoCount(), steps + 1);
    doc.Undo();
    EXPECT_EQ(t->Text(), "Jan");
    doc.Undo();
    EXPECT_EQ(t->Text(), "Ja");
}

TEST_F(Session, MemoKeepsEnterAndMovesByLines)
{
    auto* m = AddText<TdtpMemoShape>(QStringLiteral("Anna"));
    StartEditing(m);
    Type(QStringLiteral("Anna Nowak"));
    Key(Qt::Key_Return);
    EXPECT_EQ(doc.State(), vsEdit) << "Enter breaks the line in a memo";
    Type(QStringLiteral("CEO"));
    EXPECT_EQ(m->Text(), "Anna Nowak\r\nCEO");
    EXPECT_EQ(m->Lines().List(), (QStringList{"Anna Nowak", "CEO"}));
    EXPECT_EQ(m->SpanCount(), 2);
    Key(Qt::Key_Up);
    EXPECT_EQ(m->CaretSpans()[size_t(m->CaretIndex())], 0);
    Key(Qt::Key_End);
    EXPECT_EQ(m->CaretIndex(), 10) << "the end of the line, not of the text";
    Key(Qt::Key_Down);
    EXPECT_EQ(m->CaretIndex(), 15);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(m->Text(), "Anna Nowak") << "CR LF in one stroke";
    Key(Qt::Key_Escape);
    EXPECT_EQ(m->Text(), "Anna");
}

TEST_F(Session, MousePlacesTheCaretAndSelects)
{
    auto* t = AddText<TdtpTextShape>(QStringLiteral("Plakora"));
    StartEditing(t);
    const auto& pos = t->CaretPositions();
    ASSERT_EQ(pos.size(), 8u);
    // A click just right of the boundary between "Pla" and "kora" puts the caret there.
    const QPoint third = At(t, {pos[3].X + 0.1f, t->DocHeight() / 2});
    QTest::mouseClick(vp(), Qt::LeftButton, {}, third);
    EXPECT_EQ(t->CaretIndex(), 3);
    EXPECT_EQ(t->SelLength(), 0);
    // Right of the line's end: after the last character.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, At(t, {t->DocWidth() - 0.05f, 1}));
    EXPECT_EQ(t->CaretIndex(), 7);
    // A drag selects; the first drag after select-all only ended that state.
    QTest::mousePress(vp(), Qt::LeftButton, {}, third);
    for (float x : {pos[4].X, pos[5].X, pos[6].X}) {
        const QPoint p = At(t, {x, t->DocHeight() / 2});
        QMouseEvent e(QEvent::MouseMove, QPointF(p), vp()->mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::LeftButton, {});
        QApplication::sendEvent(vp(), &e);
    }
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, At(t, {pos[6].X, t->DocHeight() / 2}));
    EXPECT_EQ(t->SelStart(), 3);
    EXPECT_EQ(t->SelLength(), 3);
    EXPECT_EQ(t->CaretIndex(), 6);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(t->SelLength(), 2);
    Type(QStringLiteral("-"));
    EXPECT_EQ(t->Text(), "Pla-ra");
    // A double click selects all.
    DoubleClick(Centre(t));
    EXPECT_EQ(t->SelLength(), 6);
    // A click beside the text ends the edit and keeps it.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, At(t, {t->DocWidth() + 30, t->DocHeight() + 30}));
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(t->Text(), "Pla-ra");
}

TEST_F(Session, CaretSelectionAndFrameArePaintedOverThePage)
{
    auto* t = AddText<TdtpTextShape>(QStringLiteral("Plakora"));
    doc.SetHandleEdgeColor(0xFF0000); // blue frame ($BBGGRR)
    StartEditing(t);
    ASSERT_TRUE(t->EditBorder());
    EXPECT_GE(t->CurbLeft(), 2) << "the frame lies inside the repainted area";
    const TdtpBorderPainter& border = *t->EditBorder();
    ASSERT_EQ(border.CornerCount(), 4);
    EXPECT_EQ(border.Corners(2).Pos, (TFloatPoint{t->DocWidth() + 1, t->DocHeight() + 1}));
    QApplication::processEvents();
    // Everything selected: hatched grey bands over the text.
    const QImage selected = Grab();
    const int hatched = CountColour(selected, qRgb(128, 128, 128), t);
    EXPECT_GT(CountColour(selected, qRgb(0, 0, 255), t), 50) << "the dotted frame";
    // No selection; the caret blinks in navy.
    Key(Qt::Key_End);
    QApplication::processEvents();
    ASSERT_TRUE(t->CaretBlinkState()) << "a change shows the caret at once";
    const QImage on = Grab();
    // (Antialiased letter edges are grey too, but far fewer.)
    EXPECT_GT(hatched, 10 * CountColour(on, qRgb(128, 128, 128), t));
    TPoint from, to;
    ASSERT_TRUE(t->CaretScreenLine(from, to));
    const int navy = CountColour(on, qRgb(0, 0, 128), t);
    EXPECT_GE(navy, (to.Y - from.Y));
    t->CaretTimerTick();
    QApplication::processEvents();
    EXPECT_FALSE(t->CaretBlinkState());
    EXPECT_EQ(CountColour(Grab(), qRgb(0, 0, 128), t), 0);
    // Without the frame option there is no frame.
    t->SetPaintEditBorder(false);
    view->viewport()->update();
    QApplication::processEvents();
    EXPECT_EQ(CountColour(Grab(), qRgb(0, 0, 255), t), 0);
    Key(Qt::Key_Escape);
}

TEST_F(Session, AnEmptiedTextGoesAfterTheEvent)
{
    auto* t = AddText<TdtpTextShape>(QStringLiteral("Anna"));
    auto* keep = AddText<TdtpTextShape>(QStringLiteral("Keep"), 20, 60);
    StartEditing(t);
    Key(Qt::Key_Delete);
    EXPECT_EQ(t->Text(), "");
    const int32_t ref = t->SessionRef();
    // A click on empty paper ends the edit and clears the selection.
    QTest::mousePress(vp(), Qt::LeftButton, {}, QPoint(700, 450));
    ASSERT_EQ(doc.State(), vsSelect);
    bool found = false;
    for (int32_t i = 0; i < doc.ShapeCount(); ++i)
        found = found || doc.Shapes(i)->SessionRef() == ref;
    EXPECT_TRUE(found) << "still there while the event runs";
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, QPoint(700, 450));
    QApplication::processEvents();
    ASSERT_EQ(doc.ShapeCount(), 1);
    EXPECT_EQ(doc.Shapes(0), keep);
    // Undo brings the text back; a text that keeps its letters stays.
    doc.Undo();
    EXPECT_EQ(doc.ShapeCount(), 2);
    keep->SetSelected(true);
    keep->SetSelected(false);
    QApplication::processEvents();
    EXPECT_EQ(doc.ShapeCount(), 2);
    // With auto delete off an empty text stays.
    doc.SetAutoDeleteShape(false);
    auto* e = AddText<TdtpTextShape>(QString(), 60, 60);
    e->SetSelected(true);
    e->SetSelected(false);
    QApplication::processEvents();
    EXPECT_EQ(doc.ShapeCount(), 3);
}

// A text emptied and let go is removed after the event, unless it has its letters back by then
// (an undo, a paste or a program that set them in the same event).
TEST_F(Session, AnEmptiedTextThatGetsItsLettersBackStays)
{
    auto* t = AddText<TdtpTextShape>(QString());
    t->SetSelected(true);
    t->SetSelected(false);
    t->SetText(QStringLiteral("Back again"));
    QApplication::processEvents();
    ASSERT_EQ(doc.ShapeCount(), 1);
    EXPECT_EQ(doc.Shapes(0), t);
    // Still empty when the call runs: it goes.
    t->SetText(QString());
    t->SetSelected(true);
    t->SetSelected(false);
    QApplication::processEvents();
    EXPECT_EQ(doc.ShapeCount(), 0);
}

// The document's edit-border option reaches every text of the current page, those inside a
// group too; a text of another page takes it when it joins the document.
TEST_F(Session, TheEditBorderOptionReachesTheTextsOfTheCurrentPage)
{
    auto* top = AddText<TdtpTextShape>(QStringLiteral("Top"));
    auto group = std::make_unique<TdtpShape>();
    auto inner = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* nested = inner.get();
    group->ShapeAdd(std::move(inner));
    doc.ShapeAdd(std::move(group));
    ASSERT_TRUE(top->PaintEditBorder());
    ASSERT_TRUE(nested->PaintEditBorder());
    doc.SetPaintEditBorder(false);
    EXPECT_FALSE(top->PaintEditBorder());
    EXPECT_FALSE(nested->PaintEditBorder());
    doc.SetPaintEditBorder(true);
    EXPECT_TRUE(top->PaintEditBorder());
    EXPECT_TRUE(nested->PaintEditBorder());
}

TEST_F(Session, AShapeThatMayNotBeEditedLeavesAtOnce)
{
    auto* t = AddText<TdtpTextShape>(QStringLiteral("Fixed"));
    t->SetAllowEdit(false);
    DoubleClick(Centre(t));
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_FALSE(t->LineEdit());
    // The document's own edit entry point: Edit closes the edit state at once.
    doc.SetState(vsEdit);
    doc.SetEditedShape(t);
    t->Edit();
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(doc.EditedShape(), nullptr);
    EXPECT_EQ(t->Text(), "Fixed");
}
