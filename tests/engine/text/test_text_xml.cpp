// The text XML: element order, a round trip of every setting, the defaults of missing
// elements, values out of range and a text too long to lay out.
#include "TextTestUtil.h"
#include "engine/shapes/ShapeTestUtil.h"

#include "XmlDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::texttest;

namespace {

// Every test begins with this, so both calls have to tolerate being repeated within one process.
// The tests name their shapes by class in the XML, which is why the text classes are registered
// before anything is read.
void Init()
{
    InitializeEngine();
    RegisterTextShapeClasses();
}

QByteArray Xml(const TdtpShape& s)
{
    return test::ShapeXml(s);
}

std::unique_ptr<TdtpShape> FromXml(const QByteArray& xml)
{
    return test::ShapeFromXml(xml);
}

// The extra markup goes in raw, after the box, so callers must pass well-formed, already escaped
// elements. The fixed corner (5, 6) and size 40 x 30 are what later checks compare against to tell
// the file's box from a measured one.
QByteArray Element(const char* cls, const QByteArray& extra)
{
    return QByteArray("<Shape><ClassName>") + cls +
           "</ClassName><DocLeft>5</DocLeft><DocTop>6</DocTop><DocWidth>40</DocWidth>"
           "<DocHeight>30</DocHeight>" +
           extra + "</Shape>";
}

// The check is an EXPECT because ASSERT macros cannot be used in a function that returns a value.
// A wrong class therefore still returns null, and the caller has to stop on it. The pointer is
// borrowed: the unique_ptr must outlive it.
template <class T> T* As(const std::unique_ptr<TdtpShape>& s)
{
    T* t = dynamic_cast<T*>(s.get());
    EXPECT_TRUE(t);
    return t;
}

} // namespace

// The values set here differ from those a reader assumes for missing elements, so an element lost
// in saving or loading shows up as a wrong value instead of passing by luck.
TEST(TextXml, ElementsInOrderAndARoundTrip)
{
    Init();
    TdtpMemoShape m;
    m.SetFontName(QStringLiteral("DejaVu Sans"));
    m.SetFontHeight(4.5f);
    m.SetFontStyle(fsBold | fsUnderline | fsStrikeOut);
    m.SetFontColor(0x336699);
    m.SetFontOutlineColor(0x00AA00);
    m.SetFontOutlineWidth(0.4f);
    m.SetFontUseOutline(true);
    m.SetAlignment(taCenter);
    m.SetVertAlign(alBottom);
    m.SetCharacterSpacing(0.125f);
    m.SetWordSpacing(1.5f);
    m.SetUseKerning(true);
    m.SetLineHeight(1.25f);
    m.SetWordWrap(true);
    m.SetDocBounds(10, 20, 30, 10);
    // The text mixes characters outside ASCII, markup characters that need escaping and a CR LF
    // pair, all of which must come back unchanged.
    m.SetText(QString::fromUtf16(u"Anna Nowak \u20AC <&>\r\nul. Długa 5"));
    const QByteArray xml = Xml(m);

    // The saved bytes are parsed as plain XML, without the shape reader, so the order of elements
    // is checked on the format itself.
    auto doc = CreateXmlDocument("Shape");
    doc->LoadFromBytes(xml);
    std::vector<std::string> names;
    for (const TXmlNode* c : doc->Root()->Elements())
        names.emplace_back(c->NameUtf8());
    // These names must follow one another without a gap, starting at "Text". What a shape writes
    // before "Text" is left open.
    const std::vector<std::string> tail{
        "Text",           "FontHeight", "AutoSize",         "Alignment",
        "WordWrap",       "VertAlign",  "FontOutlineWidth", "FontOutlineColor",
        "FontUseOutline", "Font",       "CharacterSpacing", "WordSpacing",
        "UseKerning",     "LineHeight"};
    const auto text = std::find(names.begin(), names.end(), "Text");
    ASSERT_NE(text, names.end());
    EXPECT_EQ(std::vector<std::string>(text, text + std::ptrdiff_t(tail.size())), tail);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Span"), m.SpanCount());
    EXPECT_EQ(names.back(), "Span");
    const TXmlNode* font = doc->Root()->NodeByName("Font");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->ReadString("Name"), "DejaVu Sans");
    // The fallbacks passed here are the opposite of the expected values, so a missing "Bold" or
    // "Italic" element fails as well as a wrong one.
    EXPECT_TRUE(font->ReadBool("Bold", false));
    EXPECT_FALSE(font->ReadBool("Italic", true));
    EXPECT_EQ(font->ReadStringUtf8("Color"), "$00336699");

    auto back = FromXml(xml);
    TdtpMemoShape* b = As<TdtpMemoShape>(back);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Text(), m.Text());
    EXPECT_EQ(b->Lines().List(), m.Lines().List());
    EXPECT_EQ(b->FontName(), m.FontName());
    EXPECT_FLOAT_EQ(b->FontHeight(), 4.5f);
    EXPECT_EQ(b->FontStyle(), fsBold | fsUnderline | fsStrikeOut);
    EXPECT_EQ(b->FontColor(), 0x336699);
    EXPECT_EQ(b->FontOutlineColor(), 0x00AA00);
    EXPECT_FLOAT_EQ(b->FontOutlineWidth(), 0.4f);
    // The test never sets the curb. It follows from the outline: 0.2 with an outline of 0.4 in
    // use, against 0.1 for the shape read without outline elements in the next test.
    EXPECT_FLOAT_EQ(b->CurbLeft(), 0.2f);
    EXPECT_TRUE(b->FontUseOutline());
    EXPECT_EQ(b->Alignment(), taCenter);
    EXPECT_EQ(b->VertAlign(), alBottom);
    EXPECT_FLOAT_EQ(b->CharacterSpacing(), 0.125f);
    EXPECT_FLOAT_EQ(b->WordSpacing(), 1.5f);
    EXPECT_TRUE(b->UseKerning());
    EXPECT_FLOAT_EQ(b->LineHeight(), 1.25f);
    EXPECT_TRUE(b->WordWrap());
    // Never set on the memo above, so this is a new memo's own value carried through the file. A
    // missing element reads as false instead.
    EXPECT_TRUE(b->AutoSize());
    EXPECT_EQ(SpansOf(*b), SpansOf(m));
    // Positions are written with six digits.
    EXPECT_NEAR(b->DocWidth(), m.DocWidth(), 1e-4);
    EXPECT_NEAR(b->DocHeight(), m.DocHeight(), 1e-4);
    // Comparing whole documents also covers what the getters above do not, such as number
    // formatting or rounding that drifts from one save to the next.
    EXPECT_EQ(Xml(*b), xml) << "a second save writes the same";
}

// The reader's defaults are not those of a newly built shape: auto size, for one, is on in a new
// memo but off when its element is missing.
TEST(TextXml, MissingElementsTakeTheReadersDefaults)
{
    Init();
    auto s = FromXml(Element("TdtpMemoShape", "<Text>ab</Text>"));
    TdtpMemoShape* m = As<TdtpMemoShape>(s);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Text(), "ab");
    EXPECT_EQ(m->Lines().List(), QStringList{"ab"});
    EXPECT_FLOAT_EQ(m->FontHeight(), 0);
    EXPECT_FALSE(m->AutoSize());
    EXPECT_EQ(m->Alignment(), taLeftJustify);
    EXPECT_EQ(m->VertAlign(), alTop);
    EXPECT_FALSE(m->WordWrap());
    EXPECT_FLOAT_EQ(m->FontOutlineWidth(), 0);
    EXPECT_FLOAT_EQ(m->CurbLeft(), 0.1f);
    EXPECT_EQ(m->FontOutlineColor(), 0);
    EXPECT_FLOAT_EQ(m->LineHeight(), 1);
    // Arial stands in only when the whole "Font" element is missing. A "Font" element that is
    // present but has no name gives an empty name, as checked further down.
    EXPECT_EQ(m->FontName(), "Arial");
    EXPECT_EQ(m->FontColor(), 0);
    EXPECT_EQ(m->FontStyle(), 0);
    EXPECT_FALSE(m->UseKerning());
    // Without auto size the box is the file's.
    EXPECT_FLOAT_EQ(m->DocWidth(), 40);
    EXPECT_FLOAT_EQ(m->DocHeight(), 30);
    // A "Font" element without children: no name, black, plain.
    auto f =
        FromXml(Element("TdtpTextShape", "<Text>x</Text><Font></Font><LineHeight>0</LineHeight>"));
    TdtpTextShape* t = As<TdtpTextShape>(f);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->FontName(), "");
    // A line height of zero in the file reads as 1, the same as a missing one.
    EXPECT_FLOAT_EQ(t->LineHeight(), 1);
    // A text that auto-sizes takes the size of its text, keeping the file's corner.
    auto a = FromXml(Element("TdtpTextShape", "<Text>Anna</Text><AutoSize>true</AutoSize>"
                                              "<FontHeight>5</FontHeight>"));
    EXPECT_FLOAT_EQ(a->DocLeft(), 5);
    EXPECT_FLOAT_EQ(a->DocTop(), 6);
    // The file's 40 must have been replaced by the measured width. The limits are loose because
    // the width of "Anna" depends on the face used for the default font.
    EXPECT_LT(a->DocWidth(), 40);
    EXPECT_GT(a->DocWidth(), 5);
}

TEST(TextXml, ValuesFromAFileAreBounded)
{
    Init();
    struct Case
    {
        const char* extra;
        std::function<void(const TdtpTextBaseShape&)> check;
    };
    // Two rules are covered. Finite numbers of excessive size are held to a limit from TextLimits,
    // while values without a usable meaning (negative heights, nan, inf, unknown enum numbers)
    // fall back to the default.
    const Case cases[] = {
        {"<FontHeight>1e30</FontHeight>",
         [](auto& t) { EXPECT_LE(t.FontHeight(), TextLimits::MaxFontHeight); }},
        {"<FontHeight>-5</FontHeight>", [](auto& t) { EXPECT_FLOAT_EQ(t.FontHeight(), 0); }},
        {"<FontHeight>nan</FontHeight>", [](auto& t) { EXPECT_FLOAT_EQ(t.FontHeight(), 0); }},
        {"<LineHeight>-2</LineHeight>", [](auto& t) { EXPECT_FLOAT_EQ(t.LineHeight(), 1); }},
        {"<LineHeight>1e9</LineHeight>",
         [](auto& t) { EXPECT_FLOAT_EQ(t.LineHeight(), TextLimits::MaxLineHeight); }},
        {"<Alignment>7</Alignment>", [](auto& t) { EXPECT_EQ(t.Alignment(), taLeftJustify); }},
        {"<Alignment>-1</Alignment>", [](auto& t) { EXPECT_EQ(t.Alignment(), taLeftJustify); }},
        {"<VertAlign>3</VertAlign>", [](auto& t) { EXPECT_EQ(t.VertAlign(), alTop); }},
        {"<FontOutlineWidth>1e20</FontOutlineWidth>",
         [](auto& t) { EXPECT_LE(t.FontOutlineWidth(), TextLimits::MaxOutlineWidth); }},
        {"<CharacterSpacing>-1e30</CharacterSpacing><WordSpacing>inf</WordSpacing>",
         [](auto& t) {
             // Spacing may be negative, so its lower limit is the negated maximum. Infinity is not
             // held to the limit but becomes 0.
             EXPECT_GE(t.CharacterSpacing(), -TextLimits::MaxSpacing);
             EXPECT_FLOAT_EQ(t.WordSpacing(), 0);
         }},
        {"<Span><CharPos>-5</CharPos><CharCount>2147483647</CharCount><Width>1e38</Width>"
         "<Height>-3</Height></Span>",
         [](auto& t) {
             // The file's span is discarded: "abc" gives one span from position 1 with 3
             // characters. The ASSERT leaves the lambda before Spans(0) is touched if there is
             // none.
             ASSERT_EQ(t.SpanCount(), 1) << "laid out again from the text";
             EXPECT_EQ(t.Spans(0)->CharPos(), 1);
             EXPECT_EQ(t.Spans(0)->CharCount(), 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        auto s = FromXml(Element("TdtpTextShape", QByteArray("<Text>abc</Text>") + c.extra));
        ASSERT_TRUE(s);
        c.check(*As<TdtpTextBaseShape>(s));
        // What was read writes and reads again.
        ASSERT_TRUE(FromXml(Xml(*s)));
    }
    // The span reader keeps its numbers inside the parent's text.
    TdtpTextShape parent;
    // Positions count from 1, so with four characters 5 is the place just after the last one. For
    // the third span, position 3 leaves room for at most 2 of the 99 characters asked for.
    parent.SetText(QStringLiteral("abcd"));
    for (const char* span : {"<Span><CharPos>99</CharPos><CharCount>9</CharCount></Span>",
                             "<Span><CharPos>-4</CharPos><CharCount>-9</CharCount></Span>",
                             "<Span><CharPos>3</CharPos><CharCount>99</CharCount>"
                             "<Width>nan</Width><Height>1e39</Height></Span>"}) {
        SCOPED_TRACE(span);
        auto doc = CreateXmlDocument("Span");
        doc->LoadFromBytes(span);
        TdtpTextSpan s(&parent);
        // Loading the span directly skips the shape's new layout, which would replace the numbers
        // under test.
        s.LoadFromXml(doc->Root());
        EXPECT_GE(s.CharPos(), 0);
        EXPECT_LE(s.CharPos(), 5);
        EXPECT_GE(s.CharCount(), 0);
        EXPECT_LE(s.CharPos() + s.CharCount(), 5);
        // Any comparison with nan is false, so this also fails if the nan width gets through.
        EXPECT_GE(s.Width(), 0);
        EXPECT_LE(s.Height(), TextLimits::MaxSpanSize);
        // CharPos counts from 1 and mid() from 0, hence the minus one.
        EXPECT_EQ(s.GetText(), parent.Text().mid(s.CharPos() - 1, s.CharCount()));
    }
}

TEST(TextXml, ATextTooLongIsCut)
{
    Init();
    // One byte per character in ASCII, so the byte count here equals the text's length and can be
    // compared with the limit directly.
    const QByteArray text(TextLimits::MaxTextLength + 100, 'a');
    auto s =
        FromXml(Element("TdtpTextShape", "<Text>" + text + "</Text><FontHeight>1</FontHeight>"));
    ASSERT_TRUE(s);
    EXPECT_EQ(As<TdtpTextShape>(s)->Text().size(), TextLimits::MaxTextLength);
}

// Seeds for the text fuzz target; run by hand with PLAKORA_SEED_DIR set and
//     --gtest_also_run_disabled_tests --gtest_filter='*WriteTextFuzzSeeds'
TEST(TextXml, DISABLED_WriteTextFuzzSeeds)
{
    Init();
    const QByteArray dir = qgetenv("PLAKORA_SEED_DIR");
    // Stops before anything is written when the variable is missing, since the path below would
    // otherwise start at the root.
    ASSERT_FALSE(dir.isEmpty());
    const QString sub = QString::fromUtf8(dir) + QStringLiteral("/fuzz_text");
    QDir().mkpath(sub);
    // A failed ASSERT returns from the lambda only, so the remaining seeds are still written while
    // the test is marked as failed.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(sub + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto page = CreateXmlDocument("Page");
    TdtpTextShape t;
    t.SetFontName(QStringLiteral("Tahoma"));
    t.SetFontHeightPts(8);
    t.SetText(QStringLiteral("Anna Nowak & Co."));
    t.SetDocLeft(5);
    t.SetDocTop(5);
    t.SaveToXml(page->Root()->NodeNew("Shape"));
    TdtpMemoShape m;
    m.SetFontName(QStringLiteral("Arial"));
    m.SetFontHeight(3);
    m.SetWordWrap(true);
    m.SetDocBounds(5, 20, 30, 10);
    m.SetAlignment(taCenter);
    m.SetVertAlign(alBottom);
    m.SetFontStyle(fsBold | fsUnderline);
    // The trailing line break adds an empty last line, and the long hyphenated word gives the
    // wrapping something to break in a 30 mm box.
    m.SetText(QString::fromUtf16(u"ul. Świętokrzyska 12/4\r\n00-001 Warszawa\r\n"
                                 u"+48 600 100 200 \u2014 wizytówki-i-plakaty\r\n"));
    m.SaveToXml(page->Root()->NodeNew("Shape"));
    write("page.xml", page->SaveToBytes());
    auto one = CreateXmlDocument("Page");
    TdtpMemoShape lines;
    lines.SetFontName(QStringLiteral("Times New Roman"));
    lines.SetLineHeight(1.5f);
    lines.SetText(QStringLiteral("a\r\n\r\nb"));
    lines.SaveToXml(one->Root()->NodeNew("Shape"));
    write("memo.xml", one->SaveToBytes());
    // Written by hand because the setters would not yield such values. The XML itself is well
    // formed, so the input gets past the parser and reaches the handling of bad numbers, an empty
    // font name and a span outside its text.
    write("damaged.xml",
          "<Page><Shape><ClassName>TdtpMemoShape</ClassName><DocWidth>0</DocWidth>"
          "<Text>aaaa bbbb\tcccc-dddd</Text><WordWrap>true</WordWrap><AutoSize>false</AutoSize>"
          "<FontHeight>1e30</FontHeight><Alignment>9</Alignment><LineHeight>-1</LineHeight>"
          "<Font><Name></Name><Bold>yes</Bold></Font><Span><CharPos>-3</CharPos>"
          "<CharCount>99999</CharCount><Width>nan</Width></Span></Shape>"
          "<Shape><ClassName>TdtpTextShape</ClassName><Text>x</Text><FontHeight>0</FontHeight>"
          "</Shape></Page>");
}
