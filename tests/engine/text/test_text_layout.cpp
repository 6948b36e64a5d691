// Layout of the text base shape with a plain measure: lines, word wrap (breaks before a space
// or hyphen, long words cut, trailing spaces, control characters), a random model of the wrap
// invariants, the auto-sized box keeping its anchor, resizing that scales the font, and the
// setters with their undo notes, interlocks and replay.
#include "TextTestUtil.h"

#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"

#include <gtest/gtest.h>

#include <random>

using namespace plakora;
using namespace plakora::texttest;

namespace {

// One text to lay out and the spans it must give. A span is written as its first character,
// counted from 1, and its number of characters, so {7, 5} covers characters 7 to 11. Line ends
// take up positions but belong to no span, except in a single-line text, which keeps them.
struct TLayoutCase
{
    const char* name;
    QString text;
    bool multi, wrap;
    float width;
    TSpanList spans;
};

// Lays out one case and compares its whole list of spans. The table is run through here twice,
// measuring by prefix widths or line by line, so both ways must break at the same characters.
void RunLayout(const TLayoutCase& c, bool usePrefix)
{
    SCOPED_TRACE(std::string(c.name) + (usePrefix ? " (prefix widths)" : ""));
    TFixedText t(c.multi, usePrefix);
    if (c.wrap) t.SetWordWrap(true);
    // This holds the box at the case's width when there is no wrap. With word wrap on the call has
    // no effect, since wrap forces auto size; the width still stays as set and only the height
    // follows the lines.
    t.SetAutoSize(false);
    t.SetDocBounds(0, 0, c.width, 50);
    t.SetText(c.text);
    EXPECT_EQ(SpansOf(t), c.spans);
}

} // namespace

TEST(TextLayout, LinesAndWordWrap)
{
    const QString crlf = QStringLiteral("\r\n");
    // The plain measure makes a character 2 mm wide, and a line must be narrower than the box, not
    // equal to it. At width 12, "aaaaa" (10) fits and "aaaaa bbbbb" (22) does not, so the break
    // falls at the space, which no span holds. At width 13 "aaaa-bbbbb" leaves "-bbbbb" (12) for
    // the second line. Five letters in a box of 10 are cut to four and one. CR CR LF is a lone CR
    // and then a CR LF, which leaves an empty line at 4. An empty memo has no span, but an empty
    // single line has one of no characters.
    const TLayoutCase cases[] = {
        {"single line", "abc", false, false, 100, {{1, 3}}},
        {"single line keeps breaks", "ab" + crlf + "c", false, false, 100, {{1, 5}}},
        {"empty single line", "", false, false, 100, {{1, 0}}},
        {"two lines", "ab" + crlf + "cd", true, false, 100, {{1, 2}, {5, 2}}},
        {"final break", "ab" + crlf, true, false, 100, {{1, 2}, {5, 0}}},
        {"empty memo", "", true, false, 100, {}},
        {"LF lines", "ab\n\ncd", true, false, 100, {{1, 2}, {4, 0}, {5, 2}}},
        {"CR line", "ab\rcd", true, false, 100, {{1, 2}, {4, 2}}},
        {"CR CR LF", "ab\r\r\ncd", true, false, 100, {{1, 2}, {4, 0}, {6, 2}}},
        {"no wrap beyond width", "aaaaa bbbbb", true, false, 4, {{1, 11}}},
        {"two words", "aaaaa bbbbb", true, true, 12, {{1, 5}, {7, 5}}},
        {"hyphen begins the next line", "aaaa-bbbbb", true, true, 13, {{1, 4}, {5, 6}}},
        {"long word cut", "abcdefghij", true, true, 7, {{1, 3}, {4, 3}, {7, 3}, {10, 1}}},
        {"trailing space before a break",
         "aaaaa bbbbb " + crlf + "cc",
         true,
         true,
         11,
         {{1, 5}, {7, 5}, {15, 2}}},
        {"trailing space at the end", "aaaaa bbbbb ", true, true, 11, {{1, 5}, {7, 5}}},
        {"several spaces", "aaaaa   bbbbb", true, true, 12, {{1, 5}, {9, 5}}},
        {"leading word of one letter", "a bbbbbbb", true, true, 10, {{1, 1}, {3, 4}, {7, 3}}},
        {"zero width", "abc", true, true, 0, {{1, 1}, {2, 1}, {3, 1}}},
        {"tab cut to nothing", "\tbbb", true, true, 1, {{1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        {"wrapped paragraphs",
         "aa" + crlf + crlf + "bb",
         true,
         true,
         100,
         {{1, 2}, {5, 0}, {7, 2}}},
        {"wrapped final break", "aa" + crlf, true, true, 100, {{1, 2}, {5, 0}}},
        {"fits exactly is too wide", "aaaaa", true, true, 10, {{1, 4}, {5, 1}}},
    };
    for (const TLayoutCase& c : cases) {
        RunLayout(c, false);
        RunLayout(c, true);
    }
}

// Builds texts from random pieces, lays each out twice and checks rules that hold for whatever
// wrap results, rather than expected spans. The seed is fixed, so a failing round comes back on
// the next run.
TEST(TextLayout, WrapModelOnRandomTexts)
{
    // Every visible character lies in exactly one span, spans never hold a line end, a span of
    // more than one character is narrower than the box, and measuring by prefix widths gives
    // the same spans as measuring each candidate line.
    std::mt19937 rng(42);
    // The space stands twice to make it two pieces in ten, which gives more places to break and
    // runs of several spaces. The eight-letter word is 16 mm wide, so the boxes up to that width
    // must cut it.
    const QString pieces[] = {"a", "bb", "ccc", " ", " ", "-", "\r\n", "\n", "\t", "dddddddd"};
    for (int round = 0; round < 400; ++round) {
        QString text;
        const int parts = int(rng() % 14);
        for (int i = 0; i < parts; ++i)
            text += pieces[rng() % std::size(pieces)];
        // Widths run from 0 to 23, so boxes narrower than one 2 mm character are included.
        const float width = float(rng() % 24);
        TFixedText a(true, false), b(true, true);
        for (TFixedText* t : {&a, &b}) {
            t->SetWordWrap(true);
            t->SetDocBounds(0, 0, width, 10);
            t->SetText(text);
        }
        SCOPED_TRACE(text.toStdString() + " width " + std::to_string(width));
        ASSERT_EQ(SpansOf(a), SpansOf(b));
        // For each character, counted from 0, the index of the span that holds it; -1 while no
        // span does.
        std::vector<int> owner(size_t(text.size()), -1);
        int32_t last = 0;
        for (int32_t i = 0; i < a.SpanCount(); ++i) {
            const TdtpTextSpan* s = a.Spans(i);
            // Here last is the position just after the span before. Gaps are allowed, for spaces
            // and line ends that were dropped, but overlaps are not.
            ASSERT_GE(s->CharPos(), last) << "spans in order";
            last = s->CharPos() + s->CharCount();
            // A span of one character is exempt: a box too narrow for a single letter still gets
            // one letter a line, or the wrap could not move on.
            if (s->CharCount() > 1) {
                EXPECT_LT(s->Width(), width);
            }
            for (int32_t k = 0; k < s->CharCount(); ++k) {
                // Span positions count from 1 and the string from 0.
                const int32_t at = s->CharPos() - 1 + k;
                ASSERT_LT(at, text.size());
                EXPECT_NE(text.at(at), u'\r');
                EXPECT_NE(text.at(at), u'\n');
                EXPECT_EQ(owner[size_t(at)], -1);
                owner[size_t(at)] = i;
            }
        }
        // Spaces and control characters, with codes up to 32, may be left out of the spans at a
        // break, so only characters above that must have an owner.
        for (int32_t i = 0; i < text.size(); ++i)
            if (text.at(i).unicode() > 32) {
                EXPECT_NE(owner[size_t(i)], -1) << i;
            }
    }
}

TEST(TextLayout, LongWordsAreNotMeasuredOncePerCut)
{
    // A 2,000-character word: with prefix widths the candidate lines cost nothing to measure.
    TFixedText t(true, true);
    t.SetWordWrap(true);
    t.SetDocBounds(0, 0, 61, 10);
    // Set to zero after the set-up, so that the count covers only the layout that SetText brings.
    t.Measures = 0;
    t.SetText(QString(2000, QLatin1Char('x')));
    // 30 characters are 60 mm, under the 61 of the box, and 31 would be 62. 2,000 / 30 gives 66
    // full lines and one of 20 characters.
    EXPECT_EQ(t.SpanCount(), 67); // 30 characters (60 mm) a line
    // The bound is 201 measures for 67 lines. Measuring for each character tried would take about
    // 2,000 and fail here.
    EXPECT_LT(t.Measures, 3 * t.SpanCount());
}

// Shrinks an auto-sized text and checks that the edge or centre named by its alignment stays in
// place while the other sides move.
TEST(TextLayout, AutoSizeKeepsTheAnchorTheAlignmentAsks)
{
    struct Case
    {
        TAlignment h;
        TVerticalAlignment v;
        bool multi;
    };
    for (const Case c : {Case{taLeftJustify, alTop, false}, Case{taRightJustify, alTop, false},
                         Case{taCenter, alTop, false}, Case{taLeftJustify, alBottom, true},
                         Case{taRightJustify, alMiddle, true}, Case{taCenter, alBottom, true}}) {
        // Both alignments in one number: the tens are the horizontal one, the last digit the
        // vertical one.
        SCOPED_TRACE(int(c.h) * 10 + int(c.v));
        TFixedText t(c.multi);
        t.SetAlignment(c.h);
        t.SetVertAlign(c.v);
        t.SetDocBounds(10, 20, 5, 5);
        t.SetText(c.multi ? QStringLiteral("abcd\r\nab\r\nabc") : QStringLiteral("abcd"));
        // Four characters of 2 mm are 8 wide, and the memo's three lines of 4 mm are 12 high, so
        // the 5 x 5 box set before has given way to the text.
        EXPECT_FLOAT_EQ(t.DocWidth(), 8);
        EXPECT_FLOAT_EQ(t.DocHeight(), c.multi ? 12 : 4);
        // The edges are taken after the first text, so the comparison below is between two fitted
        // boxes.
        const float l = t.DocLeft(), r = t.DocRight(), top = t.DocTop(), b = t.DocBottom();
        t.SetText(QStringLiteral("ab"));
        EXPECT_FLOAT_EQ(t.DocWidth(), 4);
        EXPECT_FLOAT_EQ(t.DocHeight(), 4);
        if (c.h == taLeftJustify) {
            EXPECT_FLOAT_EQ(t.DocLeft(), l);
        }
        if (c.h == taRightJustify) {
            EXPECT_FLOAT_EQ(t.DocRight(), r);
        }
        if (c.h == taCenter) {
            // The sum of two opposite edges is twice the centre, so equal sums mean that the
            // centre has not moved.
            EXPECT_FLOAT_EQ(t.DocLeft() + t.DocRight(), l + r);
        }
        if (c.v == alTop) {
            EXPECT_FLOAT_EQ(t.DocTop(), top);
        }
        if (c.v == alBottom) {
            EXPECT_FLOAT_EQ(t.DocBottom(), b);
        }
        if (c.v == alMiddle) {
            EXPECT_FLOAT_EQ(t.DocTop() + t.DocBottom(), top + b);
        }
        // Spans stand where the alignment puts them in the box.
        const TdtpTextSpan* s = t.Spans(0);
        // Span places are relative to the box, not to the page: the box fits its one line, so the
        // span starts at 0, 0 wherever the box stands.
        EXPECT_FLOAT_EQ(s->Left(), 0);
        EXPECT_FLOAT_EQ(s->Top(), 0);
    }
    // An empty text is one "w" of the font.
    TFixedText e;
    e.SetDocBounds(3, 4, 30, 30);
    e.SetText(QStringLiteral("x"));
    e.SetText(QString());
    EXPECT_FLOAT_EQ(e.DocWidth(), float(kCharWidth));
    EXPECT_FLOAT_EQ(e.DocHeight(), float(kLineHeight));
    TFixedText m(true);
    m.SetText(QString());
    // There are no spans to take a size from, yet the box keeps the width of one character instead
    // of closing to nothing.
    EXPECT_EQ(m.SpanCount(), 0);
    EXPECT_FLOAT_EQ(m.DocWidth(), float(kCharWidth));
    // Word wrap keeps the width; the height follows the lines.
    TFixedText w(true);
    w.SetWordWrap(true);
    w.SetDocBounds(0, 0, 13, 1);
    w.SetText(QStringLiteral("aaaaa bbbbb ccccc"));
    // Each word is 10 mm and two with their space are 22, so a width of 13 gives three lines, 12
    // mm high.
    EXPECT_FLOAT_EQ(w.DocWidth(), 13);
    EXPECT_FLOAT_EQ(w.DocHeight(), 12);
    // Without auto size the box stays and the spans are placed in it.
    TFixedText f(true);
    f.SetAutoSize(false);
    f.SetAlignment(taRightJustify);
    f.SetVertAlign(alBottom);
    f.SetDocBounds(0, 0, 20, 20);
    f.SetText(QStringLiteral("ab\r\nabcd"));
    EXPECT_FLOAT_EQ(f.DocWidth(), 20);
    // To the right in a box of 20, "ab" (4 wide) starts at 16 and "abcd" (8 wide) at 12. At the
    // bottom, two lines of 4 start at 12 and 16.
    EXPECT_FLOAT_EQ(f.Spans(0)->Left(), 16);
    EXPECT_FLOAT_EQ(f.Spans(1)->Left(), 12);
    EXPECT_FLOAT_EQ(f.Spans(0)->Top(), 12);
    EXPECT_FLOAT_EQ(f.Spans(1)->Top(), 16);
    float tw = 0, th = 0;
    f.GetTextSize(tw, th);
    // The text's own extent, the longest line by two lines, not the 20 x 20 box around it.
    EXPECT_FLOAT_EQ(tw, 8);
    EXPECT_FLOAT_EQ(th, 8);
}

TEST(TextLayout, ResizingScalesTheFont)
{
    // A single-line auto-sized text resized to twice its height doubles its font.
    TFixedText t;
    t.SetText(QStringLiteral("abc"));
    ASSERT_FLOAT_EQ(t.DocHeight(), 4);
    t.SetDocBounds(t.DocLeft(), t.DocTop(), t.DocWidth() * 2, t.DocHeight() * 2);
    EXPECT_FLOAT_EQ(t.FontHeight(), 8);
    // The box comes from the auto size that the new font brings (the plain measure does not
    // grow with the font).
    EXPECT_FLOAT_EQ(t.DocHeight(), 4);
    // Down to nothing or below: the font keeps a least height.
    for (float h : {0.0f, -5.0f, 1e-9f}) {
        // A fresh text for each height, so that a font already shrunk by one round does not carry
        // into the next.
        TFixedText s;
        s.SetText(QStringLiteral("abc"));
        s.SetDocSize(6, h);
        EXPECT_GE(s.FontHeight(), TextLimits::MinScaledFontHeight) << h;
        // An infinite height would pass the lower bound above, so it is ruled out separately.
        EXPECT_TRUE(std::isfinite(s.FontHeight()));
    }
    // Without font sizing the font stays and only the spans move.
    TFixedText n;
    n.SetAlignment(taCenter);
    n.SetAllowFontSizing(false);
    n.SetText(QStringLiteral("ab"));
    // With auto size on, the box would go back to the width of "ab" and there would be no room to
    // centre in.
    n.SetAutoSize(false);
    n.SetDocSize(20, 8);
    EXPECT_FLOAT_EQ(n.FontHeight(), 4);
    EXPECT_FLOAT_EQ(n.DocWidth(), 20);
    // "ab" is 4 wide in a box of 20, which leaves 8 on either side.
    EXPECT_FLOAT_EQ(n.Spans(0)->Left(), 8);
}

// Word wrap turns auto size on and turns font sizing and aspect keeping off, and holds them so
// until it is switched off. The test starts from the opposite of all three, so that each change
// can be seen.
TEST(TextSettings, WordWrapInterlocks)
{
    TFixedText t(true);
    t.SetAutoSize(false);
    t.SetPreserveAspect(true);
    ASSERT_TRUE(t.PreserveAspect());
    t.SetAllowFontSizing(true);
    ASSERT_TRUE(t.AllowFontSizing());
    t.SetWordWrap(true);
    EXPECT_TRUE(t.AutoSize());
    EXPECT_FALSE(t.AllowFontSizing());
    EXPECT_FALSE(t.PreserveAspect());
    // While wrap is on, these three calls must change nothing.
    t.SetAutoSize(false);
    t.SetAllowFontSizing(true);
    t.SetPreserveAspect(true);
    EXPECT_TRUE(t.AutoSize());
    EXPECT_FALSE(t.AllowFontSizing());
    EXPECT_FALSE(t.PreserveAspect());
    // Once wrap is off the same setters take effect again.
    t.SetWordWrap(false);
    t.SetAutoSize(false);
    t.SetAllowFontSizing(true);
    EXPECT_FALSE(t.AutoSize());
    EXPECT_TRUE(t.AllowFontSizing());
}

namespace {

// A document holding one memo with the text "Anna" and an empty undo list, so that a test can
// count its own records from zero.
struct TUndoFixture
{
    TUndoFixture()
    {
        InitializeEngine();
        auto owned = std::make_unique<TFixedText>(true);
        // The pointer is taken before the move, as the document owns the shape from then on.
        t = owned.get();
        doc.ShapeAdd(std::move(owned));
        t->SetAutoSize(false);
        t->SetDocBounds(0, 0, 40, 20);
        t->SetText(QStringLiteral("Anna"));
        // Drops whatever the set-up above recorded; without it the counts in the tests would not
        // start at 0.
        doc.UndoClear();
    }
    TdtpDocument doc;
    // Not owned: it points into doc and is valid only as long as the document keeps the shape.
    TFixedText* t = nullptr;
};

} // namespace

// For each property, makes one change and follows it through the undo list: one record with the
// old value, nothing for a repeated call, then undo, redo and a replay by name.
TEST(TextSettings, SettersRecordTheOldValueAndReplayIt)
{
    struct Case
    {
        const char* prop;
        QString oldText; // the recorded old value
        std::function<void(TFixedText&)> set;
        std::function<QString(const TFixedText&)> get;
    };
    // Writes six significant digits, which hides the rounding of a float when values are compared
    // as text.
    auto num = [](double v) { return QString::number(v); };
    // Each setter must give a value other than the one the fixture starts with, or the check that
    // before and after differ stops the test.
    const Case cases[] = {
        {"Text", "Anna", [](TFixedText& t) { t.SetText("Jan"); },
         [](const TFixedText& t) { return t.Text(); }},
        {"FontName", "Arial", [](TFixedText& t) { t.SetFontName("Tahoma"); },
         [](const TFixedText& t) { return t.FontName(); }},
        {"FontHeight", "4", [](TFixedText& t) { t.SetFontHeightPts(36); },
         [&](const TFixedText& t) { return num(t.FontHeight()); }},
        {"FontStyle", "", [](TFixedText& t) { t.SetBold(true); },
         [](const TFixedText& t) { return QString::number(t.FontStyle()); }},
        {"FontColor", "0", [](TFixedText& t) { t.SetFontColor(0x00FF00); },
         [](const TFixedText& t) { return QString::number(t.FontColor()); }},
        {"Alignment", "0", [](TFixedText& t) { t.SetAlignment(taCenter); },
         [](const TFixedText& t) { return QString::number(t.Alignment()); }},
        {"VertAlign", "0", [](TFixedText& t) { t.SetVertAlign(alBottom); },
         [](const TFixedText& t) { return QString::number(t.VertAlign()); }},
        {"AutoSize", "False", [](TFixedText& t) { t.SetAutoSize(true); },
         [](const TFixedText& t) { return QString::number(t.AutoSize()); }},
        {"CharacterSpacing", "0", [](TFixedText& t) { t.SetCharacterSpacing(0.25f); },
         [&](const TFixedText& t) { return num(t.CharacterSpacing()); }},
        {"WordSpacing", "0", [](TFixedText& t) { t.SetWordSpacing(-1.5f); },
         [&](const TFixedText& t) { return num(t.WordSpacing()); }},
        {"UseKerning", "False", [](TFixedText& t) { t.SetUseKerning(true); },
         [](const TFixedText& t) { return QString::number(t.UseKerning()); }},
        {"FontOutlineWidth", "0.15", [](TFixedText& t) { t.SetFontOutlineWidth(1); },
         [&](const TFixedText& t) { return num(t.FontOutlineWidth()); }},
        {"FontOutlineColor", "255", [](TFixedText& t) { t.SetFontOutlineColor(0x123456); },
         [](const TFixedText& t) { return QString::number(t.FontOutlineColor()); }},
        {"FontUseOutline", "False", [](TFixedText& t) { t.SetFontUseOutline(true); },
         [](const TFixedText& t) { return QString::number(t.FontUseOutline()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        // A new document for each case keeps the record under test at index 0.
        TUndoFixture f;
        const QString before = c.get(*f.t);
        c.set(*f.t);
        const QString after = c.get(*f.t);
        ASSERT_NE(before, after);
        ASSERT_EQ(f.doc.UndoCount(), 1);
        EXPECT_EQ(f.doc.UndoItem(0)->Prop(), QString::fromLatin1(c.prop));
        // These two are compared as numbers, since the recorded text of a float such as 0.15 may
        // carry more digits than the table.
        if (QString::fromLatin1(c.prop) == "FontHeight" ||
            QString::fromLatin1(c.prop) == "FontOutlineWidth")
            EXPECT_NEAR(f.doc.UndoItem(0)->Value().toDouble(), c.oldText.toDouble(), 1e-6);
        else {
            EXPECT_EQ(f.doc.UndoItem(0)->Value(), c.oldText);
        }
        // The same value again records nothing.
        c.set(*f.t);
        EXPECT_EQ(f.doc.UndoCount(), 1);
        f.doc.Undo();
        EXPECT_EQ(c.get(*f.t), before);
        f.doc.Redo();
        EXPECT_EQ(c.get(*f.t), after);
        // Replay compares names without regard to case.
        f.t->SetPropertyByName(QString::fromLatin1(c.prop).toUpper(), f.doc.UndoItem(0)->Value());
        // The redo put the old value back on the undo list, so replaying that record must bring
        // the text to its first state.
        EXPECT_EQ(c.get(*f.t), before);
    }
}

TEST(TextSettings, UndoingBoldRestoresTheWholeStyle)
{
    TUndoFixture f;
    f.t->SetFontStyle(fsItalic | fsUnderline);
    f.t->SetBold(true);
    EXPECT_EQ(f.t->FontStyle(), fsBold | fsItalic | fsUnderline);
    // The record holds the whole style as letters, not just the bold flag that changed. It is the
    // last item because SetFontStyle above left one of its own.
    EXPECT_EQ(f.doc.UndoItem(f.doc.UndoCount() - 1)->Value(), "IU");
    f.doc.Undo();
    EXPECT_EQ(f.t->FontStyle(), fsItalic | fsUnderline);
    f.t->SetItalic(false);
    EXPECT_EQ(f.t->FontStyle(), fsUnderline);
}

TEST(TextSettings, UndoingWordWrapGivesBackTheOldAutoSize)
{
    TUndoFixture f;
    ASSERT_FALSE(f.t->AutoSize());
    f.t->SetWordWrap(true);
    ASSERT_TRUE(f.t->AutoSize());
    f.doc.Undo();
    EXPECT_FALSE(f.t->WordWrap());
    EXPECT_FALSE(f.t->AutoSize()) << "one step, and auto size follows wrap back";
    // Auto size was switched on by the wrap without a record of its own, so one undo empties the
    // list and must restore both.
    EXPECT_EQ(f.doc.UndoCount(), 0);
    f.doc.Redo();
    EXPECT_TRUE(f.t->WordWrap());
    EXPECT_TRUE(f.t->AutoSize());
    f.doc.Undo();
    EXPECT_FALSE(f.t->AutoSize());
}

TEST(TextSettings, ChangesThatRecordNothing)
{
    TUndoFixture f;
    f.t->SetLineHeight(1.5f);
    f.t->SetAllowFontSizing(false);
    f.t->SetSelStart(2);
    f.t->SetSelLength(1);
    f.t->SetPaintEditBorder(!f.t->PaintEditBorder());
    EXPECT_EQ(f.doc.UndoCount(), 0);
    // The line height is a factor on the 4 mm line: 1.5 x 4 = 6. The paste offset below is that
    // same advance downwards.
    EXPECT_FLOAT_EQ(f.t->GetLineAdvance(), 6);
    EXPECT_EQ(f.t->GetPasteOffset(), (TFloatPoint{0, 6}));
    // Values a setter cannot use are refused or bounded.
    f.t->SetFontHeight(std::nanf(""));
    f.t->SetFontHeight(-3);
    EXPECT_FLOAT_EQ(f.t->FontHeight(), 0);
    f.t->SetLineHeight(-1);
    EXPECT_GT(f.t->LineHeight(), 0);
}

namespace {

// A stand-in for the image placeholder a text may hold as its first child.
class TTestPlaceholder : public TdtpShape
{
    DTP_SHAPE_CLASS(TTestPlaceholder)
};
DTP_IMPLEMENT_SHAPE_CLASS(TTestPlaceholder)

} // namespace

TEST(TextSettings, APlaceholderChildShowsWhileTheTextIsEmpty)
{
    SetPlaceholderFactory(
        []() -> std::unique_ptr<TdtpShape> { return std::make_unique<TTestPlaceholder>(); });
    TFixedText t;
    t.SetText(QStringLiteral("Logo"));
    t.CreatePlaceholder();
    ASSERT_EQ(t.ShapeCount(), 1);
    TdtpShape* holder = t.GetShape(0);
    ASSERT_TRUE(IsPlaceholder(holder));
    // Hidden by hand first, so that it can only be visible below if emptying the text has shown
    // it.
    holder->SetVisible(false);
    t.SetText(QString());
    EXPECT_TRUE(holder->Visible());
    t.SetText(QStringLiteral("x"));
    EXPECT_FALSE(holder->Visible());
    t.SetText(QStringLiteral("xy"));
    EXPECT_FALSE(holder->Visible());
    // A first child of another kind is left alone.
    TFixedText u;
    u.ShapeAdd(std::make_unique<TTestPlaceholder>());
    // With no factory set, the child, though of the same class as before, no longer counts as a
    // placeholder. This also keeps the factory from reaching into later tests.
    SetPlaceholderFactory(nullptr);
    u.GetShape(0)->SetVisible(false);
    // Goes from filled to empty, the same step that showed the placeholder above; this child must
    // stay hidden.
    u.SetText(QStringLiteral("a"));
    u.SetText(QString());
    EXPECT_FALSE(u.GetShape(0)->Visible());
}
