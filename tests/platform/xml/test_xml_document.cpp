// The XML document: reading, writing, node operations, limits and malformed input.
#include "XmlDocument.h"
#include "XmlExtent.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using namespace plakora;

namespace {

// Holds no line break; the writer puts one between the declaration and the root, which is why the
// expected texts add "\n" themselves.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Reads the text and writes it again. Malformed input throws out of LoadFromBytes(), so a test
// that uses this helper fails on a parse error as well as on a difference.
std::string Reparse(std::string_view text, TXmlFormat format = xfCompact)
{
    TXmlDocument doc;
    doc.SetXmlFormat(format);
    doc.LoadFromBytes(text);
    return doc.WriteToUtf8();
}

} // namespace

TEST(XmlDocument, FactoryWritesDeclarationAndRoot)
{
    auto doc = CreateXmlDocument("shape");
    ASSERT_NE(doc->Root(), nullptr);
    EXPECT_EQ(doc->Root()->NameUtf8(), "shape");
    ASSERT_NE(doc->Declaration(), nullptr);
    EXPECT_EQ(doc->Declaration()->AttributeByNameUtf8("version"), "1.0");
    EXPECT_EQ(doc->Declaration()->AttributeByNameUtf8("encoding"), "UTF-8");
    EXPECT_EQ(doc->WriteToUtf8(), kDecl + "\n<shape/>");
    EXPECT_TRUE(doc->WriteToString().startsWith("<?xml"));
}

// Standard XML has no empty element names, but this dialect writes them as "<>" and "</>" and has
// to read them back as the same tree.
TEST(XmlDocument, EmptyRootNameIsWrittenAndReadBack)
{
    auto doc = CreateXmlDocument("");
    TXmlNode* effect = doc->Root()->NodeNew("Effect");
    effect->SetAttributeInteger("Index", 1);
    effect->WriteString("ClassName", "TdtpShadowEffect");
    const std::string text = doc->WriteToUtf8();
    EXPECT_EQ(text,
              kDecl +
                  "\n<><Effect Index=\"1\"><ClassName>TdtpShadowEffect</ClassName></Effect></>");

    TXmlDocument back;
    back.LoadFromBytes(text);
    ASSERT_NE(back.Root(), nullptr);
    EXPECT_TRUE(back.Root()->NameUtf8().empty());
    TXmlNode* e = back.Root()->NodeByName("Effect");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->AttributeAsInt64Def("Index", 0), 1);
    EXPECT_EQ(e->ReadString("ClassName"), "TdtpShadowEffect");
    // Writing what was read must give the same bytes, so nothing was lost or added on the way.
    EXPECT_EQ(back.WriteToUtf8(), text);

    // An empty root without content still needs its end tag: "</>" alone is an end tag.
    EXPECT_EQ(CreateXmlDocument("")->WriteToUtf8(), kDecl + "\n<></>");
    EXPECT_EQ(Reparse(kDecl + "\n<></>"), kDecl + "\n<></>");
}

// Standard XML also forbids names that start with a digit. Here lists store their items under "0",
// "1" and so on, so both the writer and the reader must accept them.
TEST(XmlDocument, ElementNamesMayStartWithADigit)
{
    auto doc = CreateXmlDocument("Page");
    TXmlNode* guides = doc->Root()->NodeNew("PageGuides");
    guides->WriteInteger("Cnt", 2);
    for (int i = 0; i < 2; ++i) {
        TXmlNode* g = guides->NodeNew(std::to_string(i));
        g->WriteFloat("SPX", 0);
        g->WriteFloat("SPY", 20.5 + i);
        g->WriteFloat("EPX", 90);
        g->WriteFloat("EPY", 20.5 + i);
    }
    TXmlDocument back;
    back.LoadFromBytes(doc->WriteToUtf8());
    TXmlNode* bg = back.Root()->NodeByName("PageGuides");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->ReadInteger("Cnt", 0), 2);
    ASSERT_NE(bg->NodeByName("1"), nullptr);
    EXPECT_FLOAT_EQ(bg->NodeByName("1")->ReadSingle("SPY", 0), 21.5f);
    EXPECT_EQ(bg->NodeByName("0")->ReadStringUtf8("SPY"), "20.5");
    // The parent has three children (Cnt, 0 and 1), so a lookup by position would find something
    // here. Null shows that the string is taken as a name.
    EXPECT_EQ(bg->NodeByName("2"), nullptr);
    // A whole number is written without a decimal point or trailing zeros.
    EXPECT_NE(doc->WriteToUtf8().find("<0><SPX>0</SPX>"), std::string::npos);
}

TEST(XmlDocument, CanonicalTextRoundTripsByteForByte)
{
    // Each text is already in the form the writer produces, so it must come back unchanged.
    // Whitespace in content is kept, including "\r\n". In attributes, tab, line feed and carriage
    // return are written as numeric references and the double quote as &quot;, while an apostrophe
    // stays as it is. In text, both kinds of quote stay, and "]]>" is written with &gt;.
    const std::string cases[] = {
        kDecl + "\n<a/>",
        kDecl + "\n<a>  </a>",
        kDecl + "\n<a>\r\n\t<b x=\"1\" y=\"two words\">text</b>\n  <c/>\r\n</a>",
        kDecl + "\n<a>lead<b/>mid<c>deep</c>tail</a>",
        kDecl + "\n<a>&lt;tag&gt; &amp; \"quotes\" 'apos'</a>",
        kDecl + "\n<a v=\"&lt;&amp;&gt;&quot;'&#9;&#10;&#13;\"/>",
        kDecl + "\n<!--top comment-->\n<a><!-- inner - comment --><?pi some data?></a>",
        kDecl + "\n<r><0/><1>x</1><12a/><_b/><ns:c/><\xC3\xA9l\xC3\xA9ment/></r>",
        kDecl + "\n<a>Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80</a>",
        kDecl + "\n<a>&#1;&#31;</a>",
        "<a/>",
        "<x><y/></x>\n<z/>",
        kDecl + "\n<a>]]&gt;</a>",
        kDecl + "\n<a>\xFF\xFE raw bytes</a>", // not UTF-8: kept as they are
    };
    for (const auto& text : cases)
        EXPECT_EQ(Reparse(text), text) << text;
}

// Input that differs in spelling but not in meaning: CDATA becomes escaped text and joins its
// neighbours, references become characters, and the byte order mark, the DOCTYPE and whitespace
// outside the root are dropped.
TEST(XmlDocument, OtherSpellingsAreWrittenInTheCanonicalForm)
{
    struct Case
    {
        std::string in, out;
    } cases[] = {
        {"<a b='1'/>", "<a b=\"1\"/>"},
        {"<a></a>", "<a/>"},
        {"<a ></a >", "<a/>"},
        {"<a><![CDATA[<x> & y]]></a>", "<a>&lt;x&gt; &amp; y</a>"},
        {"<a>1<![CDATA[2]]>3</a>", "<a>123</a>"},
        {"<a>&#65;&#x42;&#x00e9;&apos;&quot;</a>", "<a>AB\xC3\xA9'\"</a>"},
        {"<a b=\"&#x9;\t\"/>", "<a b=\"&#9;&#9;\"/>"},
        {"\xEF\xBB\xBF<a/>", "<a/>"},
        {"  \n<a/>\n\n  ", "<a/>"},
        {"<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", "<a/>"},
        {"<?xml version='1.0'?><a/>", "<?xml version=\"1.0\"?>\n<a/>"},
        {"<a>x<![CDATA[]]></a>", "<a>x</a>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Reparse(c.in), c.out) << c.in;
        // The canonical form must be a fixed point: reading and writing it once more changes
        // nothing.
        EXPECT_EQ(Reparse(c.out), c.out) << c.out;
    }
}

TEST(XmlDocument, EntitiesAndCdataAreDecodedIntoValues)
{
    TXmlDocument doc;
    doc.LoadFromBytes("<r><t>a&lt;b&gt;c&amp;d&quot;e&apos;f&#x20AC;&#8364;</t>"
                      "<c><![CDATA[if (a < b && c > d)]]></c><w> \r\n\t</w>"
                      "<at k=\"&amp;&lt;x&gt;\"/></r>");
    TXmlNode* r = doc.Root();
    // The two euro signs come from the hexadecimal and the decimal reference, since 0x20AC is
    // 8364.
    EXPECT_EQ(r->ReadString("t"), QString::fromUtf8("a<b>c&d\"e'f\xE2\x82\xAC\xE2\x82\xAC"));
    EXPECT_EQ(r->ReadString("c"), "if (a < b && c > d)");
    // Text made of whitespace alone is still a value and is not trimmed away.
    EXPECT_EQ(r->ReadStringUtf8("w"), " \r\n\t");
    EXPECT_EQ(r->NodeByName("at")->AttributeByName("k"), "&<x>");
}

TEST(XmlDocument, StringValuesSurviveWritingAndReading)
{
    // These are the values most easily damaged: whitespace that a reader might trim, markup that
    // would end a CDATA section, comment or instruction, and control characters including U+0000.
    // The reader refuses a raw zero byte, so the writer has to escape it.
    const QString values[] = {
        QString(),
        QStringLiteral("plain"),
        QString::fromUtf8("Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80"),
        QStringLiteral("line one\r\nline two\n"),
        QStringLiteral("   "),
        QStringLiteral("<&>\"' ]]> --> ?>"),
        QString(QChar(1)) + QChar(0x1F) + QChar(0),
    };
    auto doc = CreateXmlDocument("r");
    int i = 0;
    for (const QString& v : values) {
        std::string name = "v" + std::to_string(i++);
        doc->Root()->WriteString(name, v);
        doc->Root()->NodeByName(name)->SetAttribute("a", v);
    }
    TXmlDocument back;
    back.LoadFromBytes(doc->WriteToUtf8());
    // The names are built again in the same order, so the counter has to start from zero.
    i = 0;
    for (const QString& v : values) {
        std::string name = "v" + std::to_string(i++);
        // The default differs from each value in the list, so an element that got lost cannot pass
        // for an empty string. Qt treats a null and an empty QString as equal, which lets the
        // first value match.
        EXPECT_EQ(back.Root()->ReadString(name, "missing"), v) << name;
        EXPECT_EQ(back.Root()->NodeByName(name)->AttributeByName("a"), v) << name;
    }
    EXPECT_EQ(back.WriteToUtf8(), doc->WriteToUtf8());
}

TEST(XmlDocument, TypedWritersAndReaders)
{
    auto doc = CreateXmlDocument("shape");
    TXmlNode* s = doc->Root();
    s->WriteString("ClassName", "TdtpTextShape");
    s->WriteColor("BHandleEdgeColor", 0x00FFFFFF);
    s->WriteBool("AllowResize", true);
    s->WriteBool("Flipped", false);
    s->WriteFloat("DocLeft", 12.5);
    s->WriteFloat("DocTop", 1.0 / 3.0);
    s->WriteFloat("DocAngle", -0.5);
    s->WriteInteger("Tag", 0);
    s->WriteHex("MasterAlpha", 255, 2);
    s->WriteColor("Fill", 0x00FFFFC0);
    // The number format is fixed: a colour is "$" and eight hexadecimal digits, and a fraction has
    // no zero before the point and here stops at six decimals, so 1/3 becomes .333333 and -0.5
    // becomes -.5.
    EXPECT_EQ(doc->WriteToUtf8(),
              kDecl +
                  "\n<shape><ClassName>TdtpTextShape</ClassName>"
                  "<BHandleEdgeColor>$00FFFFFF</BHandleEdgeColor><AllowResize>true</AllowResize>"
                  "<Flipped>false</Flipped><DocLeft>12.5</DocLeft><DocTop>.333333</DocTop>"
                  "<DocAngle>-.5</DocAngle><Tag>0</Tag><MasterAlpha>$FF</MasterAlpha>"
                  "<Fill>$00FFFFC0</Fill></shape>");

    TXmlDocument back;
    back.LoadFromBytes(doc->WriteToUtf8());
    TXmlNode* b = back.Root();
    EXPECT_EQ(b->ReadString("ClassName"), "TdtpTextShape");
    EXPECT_EQ(b->ReadColor("BHandleEdgeColor", 0), 0x00FFFFFFu);
    EXPECT_EQ(b->ReadColor("Fill", 0), 0x00FFFFC0u);
    EXPECT_TRUE(b->ReadBool("AllowResize", false));
    EXPECT_FALSE(b->ReadBool("Flipped", true));
    EXPECT_DOUBLE_EQ(b->ReadFloat("DocLeft", 0), 12.5);
    // Compared with the rounded figure, not with 1/3, because the digits beyond the sixth were
    // dropped on writing.
    EXPECT_FLOAT_EQ(b->ReadSingle("DocTop", 0), 0.333333f);
    // The integer reader also takes the "$" form that WriteHex() writes: $FF is 255.
    EXPECT_EQ(b->ReadInteger("MasterAlpha", 0), 255);
    // The default is 7, so a stored zero is told apart from a missing element.
    EXPECT_EQ(b->ReadInteger("Tag", 7), 0);
}

// A reader falls back to its default when the element is missing and also when its text cannot be
// converted, so one damaged value does not stop a document from loading.
TEST(XmlDocument, ReadersGiveTheDefaultForMissingOrUnreadableElements)
{
    TXmlDocument doc;
    doc.LoadFromBytes("<s><Bad>letters</Bad><Huge>1e999</Huge><Empty/><Comma>12,5</Comma>"
                      "<Alpha>$80</Alpha><Vis>TRUE</Vis><Big>3e39</Big></s>");
    TXmlNode* s = doc.Root();
    EXPECT_TRUE(s->ReadBool("Visible", true));
    EXPECT_FALSE(s->ReadBool("Visible", false));
    EXPECT_TRUE(s->ReadBool("Vis", false));
    EXPECT_EQ(s->ReadInteger("Missing", -3), -3);
    EXPECT_EQ(s->ReadInteger("Bad", 9), 9);
    // $80 is 8 * 16 = 128; the default of 255 is not used.
    EXPECT_EQ(s->ReadInteger("Alpha", 255), 128);
    EXPECT_DOUBLE_EQ(s->ReadFloat("Bad", 0), 0);
    // 1e999 is beyond the range of a double and counts as unreadable, rather than becoming
    // infinity.
    EXPECT_DOUBLE_EQ(s->ReadFloat("Huge", 4), 4);
    EXPECT_DOUBLE_EQ(s->ReadFloat("Empty", 2), 2);
    // A decimal comma is accepted in place of the point.
    EXPECT_DOUBLE_EQ(s->ReadFloat("Comma", 0), 12.5);
    // 3e39 fits a double but not a float, whose largest value is about 3.4e38. The same text is
    // therefore readable here and gives the default in ReadSingle().
    EXPECT_DOUBLE_EQ(s->ReadFloat("Big", 1), 3e39);
    EXPECT_FLOAT_EQ(s->ReadSingle("Big", 1), 1); // beyond float range
    EXPECT_EQ(s->ReadColor("Missing", 0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(s->ReadString("Missing", "dflt"), "dflt");
    EXPECT_EQ(s->ReadString("Empty", "dflt"), ""); // present but empty is not missing
    EXPECT_EQ(s->AttributeAsInt64Def("Index", 5), 5);
}

TEST(XmlDocument, FindOrCreateWritesOnceAndNodeNewAlwaysAppends)
{
    auto doc = CreateXmlDocument("r");
    TXmlNode* r = doc->Root();
    TXmlNode* first = r->WriteFloat("X", 1);
    // The Write calls reuse an existing child of that name and return it, so writing X twice
    // leaves one element that holds the last value.
    EXPECT_EQ(r->WriteFloat("X", 2), first);
    EXPECT_EQ(r->ElementCount(), 1);
    EXPECT_EQ(r->ReadStringUtf8("X"), "2");
    r->NodeNew("Shape")->SetAttributeInteger("Index", 1);
    r->NodeNew("Shape")->SetAttributeInteger("Index", 2);
    auto shapes = r->NodesByName("Shape");
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->AttributeByNameUtf8("Index"), "1");
    EXPECT_EQ(shapes[1]->AttributeByNameUtf8("Index"), "2");
    // With several children of one name, the first in document order is returned.
    EXPECT_EQ(r->NodeByName("Shape"), shapes[0]);
    // NodeByName() is case-sensitive; NodeByNameNoCase() is the one to use for a loose match.
    EXPECT_EQ(r->NodeByName("shape"), nullptr);
    EXPECT_EQ(r->NodeByNameNoCase("sHAPE"), shapes[0]);
    int seen = 0;
    for (TXmlNode* c : r->Elements()) {
        EXPECT_TRUE(c->IsElement());
        ++seen;
    }
    // X and the two Shape elements.
    EXPECT_EQ(seen, 3);
}

TEST(XmlDocument, SettingAValueReplacesTheTextOfMixedContent)
{
    TXmlDocument doc;
    doc.LoadFromBytes("<shape>one<ClassName>X</ClassName>two</shape>");
    TXmlNode* s = doc.Root();
    // The value of an element is its own text pieces joined in order; text inside child elements
    // is not part of it.
    EXPECT_EQ(s->ValueAsString(), "onetwo");
    s->SetValueAsString("QUJD");
    // The new text goes where the first piece stood, the later pieces are removed and the child
    // elements stay. Without the removal the value would read back as "QUJDtwo".
    EXPECT_EQ(s->WriteToUtf8(), "<shape>QUJD<ClassName>X</ClassName></shape>");
    // QUJD is the Base64 form of the three bytes ABC.
    EXPECT_EQ(s->ValueAsBinary(), QByteArray("ABC"));
    s->SetValueAsString("");
    // An empty value removes the text instead of leaving an empty piece behind.
    EXPECT_EQ(s->WriteToUtf8(), "<shape><ClassName>X</ClassName></shape>");
    s->NodeByName("ClassName")->SetValueAsInteger(-12);
    EXPECT_EQ(s->ReadInteger("ClassName", 0), -12);
}

TEST(XmlDocument, BinaryValuesInLinesRoundTrip)
{
    QByteArray bytes;
    // Multiplying by an odd number modulo 256 reaches each byte value once in 256 steps, so the
    // 1000 bytes cover the whole range, zero included.
    for (int i = 0; i < 1000; ++i)
        bytes += char(i * 37);
    auto doc = CreateXmlDocument("Data");
    doc->Root()->WriteInteger("Size", bytes.size());
    doc->Root()->WriteBinary("Buffer", bytes);
    TXmlDocument back;
    back.LoadFromBytes(doc->WriteToUtf8());
    TXmlNode* buffer = back.Root()->NodeByName("Buffer");
    ASSERT_NE(buffer, nullptr);
    // The Base64 text is broken into lines, and decoding has to skip those breaks.
    EXPECT_NE(buffer->ValueUtf8().find('\n'), std::string::npos);
    EXPECT_EQ(buffer->ValueAsBinary(), bytes);
    buffer->SetValueUtf8("QU*D");
    // "*" is not in the Base64 alphabet. The result is then empty as an optional, which keeps a
    // decoding error apart from a valid value of no bytes.
    EXPECT_FALSE(buffer->ValueAsBinary().has_value());
}

TEST(XmlDocument, AttributesKeepTheirOrder)
{
    auto doc = CreateXmlDocument("r");
    TXmlNode* r = doc->Root();
    r->SetAttributeUtf8("z", "1");
    r->SetAttributeUtf8("a", "2");
    r->SetAttributeUtf8("m", "3");
    // Setting an existing attribute changes it in place, so z stays first even though its value
    // grows.
    r->SetAttributeUtf8("z", "longer value than before");
    EXPECT_EQ(r->AttributeCount(), 3);
    EXPECT_EQ(r->WriteToUtf8(), "<r z=\"longer value than before\" a=\"2\" m=\"3\"/>");
    r->AttributeDelete("a");
    EXPECT_EQ(r->WriteToUtf8(), "<r z=\"longer value than before\" m=\"3\"/>");
    EXPECT_FALSE(r->HasAttribute("a"));
    r->SetAttributeFloat("f", 0.25);
    EXPECT_DOUBLE_EQ(r->AttributeAsFloatDef("f", 0), 0.25);
    // Attributes use the same number format as element values, without the zero before the point.
    EXPECT_EQ(r->AttributeByNameUtf8("f"), ".25");
    r->AttributesClear();
    EXPECT_EQ(r->WriteToUtf8(), "<r/>");
}

TEST(XmlDocument, CopyAndDeleteNodes)
{
    TXmlDocument source;
    source.LoadFromBytes("<a k=\"v\">t<b><c>1</c><!--n--></b><d/>u</a>");
    auto target = CreateXmlDocument("root");
    TXmlNode* copy = target->Root()->NodeNewCopy(*source.Root());
    // Cleared before the copy is looked at, so a copy that still pointed into the source's text
    // would fail here.
    source.Clear(); // the copy owns its own text
    EXPECT_EQ(copy->WriteToUtf8(), "<a k=\"v\">t<b><c>1</c><!--n--></b><d/>u</a>");
    size_t before = target->AllocatedCount();
    // Deleting a node takes its whole subtree along, and AllocatedCount() falls by that number at
    // once.
    copy->NodeDelete(copy->NodeByName("b"));
    EXPECT_EQ(copy->WriteToUtf8(), "<a k=\"v\">t<d/>u</a>");
    EXPECT_EQ(target->AllocatedCount(), before - 4); // b, c, its text, the comment
    // Removes the children, text included, but leaves the attributes.
    copy->NodesClear();
    EXPECT_EQ(copy->WriteToUtf8(), "<a k=\"v\"/>");
}

// A name with a space, quote or markup character would change how the written tag is parsed, so it
// is refused when the node is made and not first when it is written.
TEST(XmlDocument, InvalidNamesAreRefused)
{
    auto doc = CreateXmlDocument("r");
    for (const char* bad : {"a b", "a<b", "a>", "a/b", "a=b", "a\"", "a'b", "a&b", "!x", "?x"})
        EXPECT_THROW(doc->Root()->NodeNew(bad), EXmlError) << bad;
    // An attribute must have a name, although an element may go without one.
    EXPECT_THROW(doc->Root()->SetAttributeUtf8("", "x"), EXmlError);
    // The "-->" inside the comment would end it early, and the rest would be read back as text.
    EXPECT_THROW(doc->Root()->NodeNewComment("a-->b"), EXmlError);
    EXPECT_NO_THROW(doc->Root()->NodeNew("12"));
    EXPECT_NO_THROW(doc->Root()->NodeNew(""));
}

// Standard XML allows one root; here Root() is the first of the top-level elements and
// DocumentNode() reaches them all.
TEST(XmlDocument, SeveralTopLevelElementsAreKept)
{
    TXmlDocument doc;
    doc.LoadFromBytes("\xEF\xBB\xBF<Effect Index=\"1\"/><Effect Index=\"2\"/>");
    ASSERT_NE(doc.Root(), nullptr);
    EXPECT_EQ(doc.Root()->AttributeByNameUtf8("Index"), "1");
    EXPECT_EQ(doc.DocumentNode()->ElementCount(), 2);
    EXPECT_EQ(doc.Declaration(), nullptr);
    // The elements are written one to a line although the input had no breaks, and no declaration
    // is added where the input had none.
    EXPECT_EQ(doc.WriteToUtf8(), "<Effect Index=\"1\"/>\n<Effect Index=\"2\"/>");
}

TEST(XmlDocument, ReadableLayoutIndentsElementOnlyContentAndIsStable)
{
    auto doc = CreateXmlDocument("Selection");
    doc->SetXmlFormat(xfReadable);
    for (int i = 0; i < 2; ++i) {
        TXmlNode* shape = doc->Root()->NodeNew("shape");
        shape->WriteString("ClassName", "TdtpPolygonShape");
        // Each shape now has both text and a child element, so it is mixed content, into which the
        // layout must not put whitespace: that would become part of the value.
        shape->SetValueAsBinary(QByteArray(100, char('a' + i)), 0);
    }
    TXmlNode* extra = doc->Root()->NodeNew("group");
    extra->NodeNew("inner")->WriteInteger("n", 3);
    const std::string text = doc->WriteToUtf8();
    EXPECT_NE(text.find("<Selection>\n  <shape>"), std::string::npos) << text;
    // Each level is indented by two spaces, so n, three levels below the top, has six.
    EXPECT_NE(text.find("\n  <group>\n    <inner>\n      <n>3</n>\n    </inner>\n  </group>\n"
                        "</Selection>"),
              std::string::npos)
        << text;
    // The indentation read from the first pass must not be added to on the second, or a document
    // would grow with each save.
    EXPECT_EQ(Reparse(text, xfReadable), text);

    TXmlDocument back;
    back.LoadFromBytes(text);
    auto shapes = back.Root()->NodesByName("shape");
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[1]->ReadString("ClassName"), "TdtpPolygonShape");
    EXPECT_EQ(shapes[1]->ValueAsBinary(), QByteArray(100, 'b'));
    EXPECT_EQ(back.Root()->NodeByName("group")->NodeByName("inner")->ReadInteger("n", 0), 3);
}

TEST(XmlDocument, MalformedInputGivesAnError)
{
    const std::string cases[] = {
        "",
        "   \n ",
        "\xEF\xBB\xBF",
        "<",
        "<a",
        "<a>",
        "<a><b></a>",
        "<a></b>",
        "</a>",
        "<a/></a>",
        "<a><b></a></b>",
        "text",
        "<a/>junk",
        "junk<a/>",
        "<a>&bogus;</a>",
        "<a>&amp</a>",
        "<a>& b</a>",
        "<a>&#;</a>",
        "<a>&#x;</a>",
        "<a>&#12a;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>&#99999999999;</a>",
        "<a b=1/>",
        "<a b=\"1/>",
        "<a b=\"<\"/>",
        "<a b/>",
        "<a b=\"1\"c=\"2\"/>",
        "<a/ >",
        "<a =\"1\"/>",
        "<!-- unclosed",
        "<a><!-- x </a>",
        "<a><![CDATA[x</a>",
        "<![CDATA[x]]><a/>",
        "<!foo><a/>",
        "<a><?"
        "?></a>",
        "<a><?pi unclosed</a>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a/>",
        "<a/><?xml version=\"1.0\"?>",
        " <?xml version=\"1.0\"?><a/>",
        "<?xml version=\"1.0\"",
        "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>",
        "<!DOCTYPE a",
        "<a/><!DOCTYPE a>",
        std::string("<a>x\0y</a>", 10),
        std::string("<a b=\"\0\"/>", 10),
        std::string("\0<a/>", 5),
        std::string("<a\0/>", 5),
    };
    for (const auto& text : cases) {
        TXmlDocument doc;
        EXPECT_THROW(doc.LoadFromBytes(text), EXmlError) << text;
        // A failed load leaves an empty document, never a half-built tree.
        EXPECT_EQ(doc.Root(), nullptr) << text;
        EXPECT_EQ(doc.WriteToUtf8(), "") << text;
        QString error;
        // The variant that does not throw must refuse the same input, and gives the reason as text
        // with the position in it.
        EXPECT_FALSE(doc.TryLoadFromBytes(text, &error)) << text;
        EXPECT_TRUE(error.startsWith("XML error at line")) << error.toStdString();
    }
}

TEST(XmlDocument, ErrorsNameTheLineAndColumn)
{
    TXmlDocument doc;
    try {
        doc.LoadFromBytes("<a>\n  <b></c>\n</a>");
        FAIL() << "no error";
    } catch (const EXmlError& e) {
        // Line and column count from 1 and the offset from 0. The wrong end tag starts after two
        // spaces and "<b>", which makes column 6; the first line with its break takes 4 bytes, so
        // the offset is 4 + 5 = 9.
        EXPECT_EQ(e.Line(), 2);
        EXPECT_EQ(e.Column(), 6);
        EXPECT_EQ(e.Offset(), 9);
        EXPECT_NE(std::string(e.what()).find("</c>"), std::string::npos) << e.what();
    }
}

TEST(XmlDocument, AFailedLoadReplacesThePreviousContentWithNothing)
{
    auto doc = CreateXmlDocument("shape");
    // The old tree is gone even though the new one could not be read, so a caller who wants to
    // keep the old content must load into another document.
    EXPECT_THROW(doc->LoadFromBytes("<shape><unclosed></shape>"), EXmlError);
    EXPECT_EQ(doc->Root(), nullptr);
    // The same object can be used again after a failure.
    doc->LoadFromBytes("<ok/>");
    EXPECT_EQ(doc->Root()->NameUtf8(), "ok");
}

TEST(XmlDocument, DepthIsCapped)
{
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<e>";
        for (int i = 0; i < depth; ++i)
            s += "</e>";
        return s;
    };
    TXmlDocument doc;
    // The default cap of 256 is inclusive, and one more level is refused.
    EXPECT_NO_THROW(doc.LoadFromBytes(nested(256)));
    // The innermost element has no content and closes itself.
    std::string canonical;
    for (int i = 0; i < 255; ++i)
        canonical += "<e>";
    canonical += "<e/>";
    for (int i = 0; i < 255; ++i)
        canonical += "</e>";
    EXPECT_EQ(Reparse(nested(256)), canonical);
    EXPECT_THROW(doc.LoadFromBytes(nested(257)), EXmlError);
    EXPECT_THROW(doc.LoadFromBytes(nested(200000)), EXmlError);
    // Empty elements do not nest, so long sequences of them are fine.
    std::string flat = "<r>";
    for (int i = 0; i < 10000; ++i)
        flat += "<e/>";
    flat += "</r>";
    EXPECT_NO_THROW(doc.LoadFromBytes(flat));

    TXmlLimits limits;
    limits.MaxDepth = 3;
    // New limits hold for the loads that follow. MaxDepth is inclusive here too: 3 levels load and
    // 4 do not.
    doc.SetLimits(limits);
    EXPECT_NO_THROW(doc.LoadFromBytes(nested(3)));
    EXPECT_THROW(doc.LoadFromBytes(nested(4)), EXmlError);
}

// Limits bind the reader, not code that builds a tree. With 100000 levels, a function that called
// itself once per level could run out of stack, so writing, copying and deleting have to work with
// loops.
TEST(XmlDocument, DeepTreesBuiltInCodeAreWrittenAndCopiedWithoutRecursion)
{
    auto doc = CreateXmlDocument("r");
    TXmlNode* n = doc->Root();
    for (int i = 0; i < 100000; ++i)
        n = n->NodeNew("d");
    n->SetValueUtf8("leaf");
    std::string text = doc->WriteToUtf8();
    // The parts are the declaration, its line break, 7 bytes for "<r></r>", 7 for each "<d></d>"
    // and 4 for "leaf".
    EXPECT_EQ(text.size(), kDecl.size() + 1 + 7 + 100000 * 7 + 4);
    auto other = CreateXmlDocument("copy");
    TXmlNode* copy = other->Root()->NodeNewCopy(*doc->Root());
    EXPECT_EQ(copy->WriteToUtf8(), doc->Root()->WriteToUtf8());
    other->Root()->NodeDelete(copy);
    EXPECT_EQ(other->Root()->FirstChild(), nullptr);
    EXPECT_THROW(TXmlDocument().LoadFromBytes(text), EXmlError); // beyond the reading cap
}

TEST(XmlDocument, SizeAndNodeCountAreCapped)
{
    TXmlLimits limits;
    limits.MaxInputBytes = 100;
    limits.MaxNodes = 50;
    TXmlDocument doc;
    doc.SetLimits(limits);
    // The tags take 7 bytes, so this input has 97 bytes and fits the limit of 100, while the next
    // one has 101.
    EXPECT_NO_THROW(doc.LoadFromBytes("<r>" + std::string(90, 'x') + "</r>"));
    EXPECT_THROW(doc.LoadFromBytes("<r>" + std::string(94, 'x') + "</r>"), EXmlError);
    std::string many = "<r>";
    for (int i = 0; i < 20; ++i)
        many += "<e/>";
    many += "</r>";
    ASSERT_LE(many.size(), 100u);
    // 87 bytes and 21 elements, within both limits.
    EXPECT_NO_THROW(doc.LoadFromBytes(many));
    std::string attrs = "<r";
    for (int i = 0; i < 60; ++i)
        attrs += " a" + std::to_string(i) + "=\"\"";
    attrs += "/>";
    // Raised so that the size cannot be the reason for the refusal. The 60 attributes and their
    // element make 61 nodes against a cap of 50, which shows that attributes count as nodes.
    limits.MaxInputBytes = 10000;
    doc.SetLimits(limits);
    EXPECT_THROW(doc.LoadFromBytes(attrs), EXmlError);

    QByteArray big(200, ' ');
    // The buffer reads from the byte array through a pointer, so the array is declared first and
    // outlives it.
    QBuffer device(&big);
    device.open(QIODevice::ReadOnly);
    limits.MaxInputBytes = 100;
    doc.SetLimits(limits);
    EXPECT_THROW(doc.LoadFromDevice(device), EXmlError);
}

TEST(XmlDocument, TheNodeCapGrowsWithTheInput)
{
    // Without a fixed cap a parse takes one node for every four bytes of input: what a writer
    // writes (an element and its text cost far more) always reads back, however large, while
    // input denser than that is refused.
    auto repeat = [](const std::string& item, int n) {
        std::string s = "<r>";
        for (int i = 0; i < n; ++i)
            s += item;
        return s + "</r>";
    };
    const struct
    {
        const char* name;
        std::string xml;
        bool loads;
    } cases[] = {
        {"written elements", repeat("<Value>1.5</Value>", 100000), true},
        {"empty elements", repeat("<e/>", 100000), true},
        {"attributes", repeat("<e a=\"1\" b=\"2\"/>", 50000), true},
        {"one-byte texts between empty elements", repeat("x<e/>", 100000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TXmlDocument doc;
        QString error;
        EXPECT_EQ(doc.TryLoadFromBytes(c.xml, &error), c.loads) << error.toStdString();
        // The reason is checked too, so that a refusal for some other error does not pass as the
        // node cap at work.
        if (!c.loads) {
            EXPECT_TRUE(error.contains("too many nodes")) << error.toStdString();
        }
    }
}

// A writer that checks XmlExtent() against the reader's limits agrees with the reader: just
// under each limit the written bytes read back, just over it they are refused.
TEST(XmlDocument, TheExtentOfAWrittenDocumentPredictsWhetherItReadsBack)
{
    // A chain of Depth elements; the last one holds text (content) or nothing.
    auto chain = [](int Depth, bool LeafText) {
        auto doc = CreateXmlDocument("r");
        TXmlNode* n = doc->Root();
        // Starts at 1 because the root is already the first element of the chain.
        for (int i = 1; i < Depth; ++i)
            n = n->NodeNew("e");
        if (LeafText) n->SetValueUtf8("x");
        return doc;
    };
    TXmlLimits limits;
    limits.MaxDepth = 5;
    struct Case
    {
        const char* What;
        int Chain;
        bool LeafText;
        // The expected depth leaves out a last element without content: it is written as "<e/>",
        // which opens no level for the reader. Six elements with an empty last one therefore count
        // as 5 and load under a cap of 5, while six with text count as 6 and do not.
        int Depth;
    };
    const Case cases[] = {
        {"five with text", 5, true, 5},       {"six with text", 6, true, 6},
        {"six, the last empty", 6, false, 5}, {"seven, the last empty", 7, false, 6},
        {"the root alone", 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto doc = chain(c.Chain, c.LeafText);
        const TXmlExtent e = XmlExtent(*doc);
        EXPECT_EQ(e.Depth, c.Depth);
        TXmlDocument reader;
        reader.SetLimits(limits);
        EXPECT_EQ(reader.TryLoadFromBytes(doc->WriteToUtf8()), e.Depth <= limits.MaxDepth);
    }
    // Nodes: a cap of N takes a document of N nodes and attributes, not N + 1.
    for (const size_t cap : {size_t(7), size_t(8)}) {
        auto doc = CreateXmlDocument("r");
        doc->Root()->SetAttribute("a", QStringLiteral("1"));
        doc->Root()->NodeNew("e")->SetValueUtf8("t");
        doc->Root()->NodeNew("f");
        const TXmlExtent e = XmlExtent(*doc);
        EXPECT_EQ(e.Nodes, 8u) << "declaration and its two attributes, r, a, e, t, f";
        // Starts again from the defaults, so the depth cap of 5 from above does not affect this
        // part.
        limits = TXmlLimits();
        limits.MaxNodes = cap;
        TXmlDocument reader;
        reader.SetLimits(limits);
        EXPECT_EQ(reader.TryLoadFromBytes(doc->WriteToUtf8()), e.Nodes <= cap) << cap;
        // A cap that was set explicitly wins over the one derived from the input size, whatever
        // that size is.
        EXPECT_EQ(XmlNodeCap(12345, limits), cap);
    }
    // Without a set cap, 400 bytes give 400 / 4 = 100 nodes on top of the fixed minimum, which
    // leaves room for very short documents.
    EXPECT_EQ(XmlNodeCap(400, TXmlLimits()), 100 + TXmlLimits::MinNodes);
}

TEST(XmlDocument, FilesAndDevices)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("t.xml");
    auto doc = CreateXmlDocument("");
    // The literal is split because a hexadecimal escape takes in as many hexadecimal digits as
    // follow, and "aba" consists of nothing else.
    doc->Root()->WriteString("Name", QString::fromUtf8("\xC5\xBB"
                                                       "aba"));
    doc->SaveToFile(path);
    TXmlDocument back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Root()->ReadString("Name"), QString::fromUtf8("\xC5\xBB"
                                                                 "aba"));
    EXPECT_EQ(back.SaveToBytes(), doc->SaveToBytes());
    // A file that cannot be opened is reported with the same exception type as malformed content,
    // so callers need one handler.
    EXPECT_THROW(back.LoadFromFile(dir.filePath("missing.xml")), EXmlError);
    // Reading from a string also works after the failed load, and it accepts a declaration that
    // says UTF-8 although a QString holds UTF-16.
    back.ReadFromString(doc->WriteToString());
    EXPECT_EQ(back.WriteToUtf8(), doc->WriteToUtf8());
}
