// Shape persistence: the base elements and their text, children, the binary image, copies and
// the undo note of a removed child.
#include "XmlDocument.h"
#include "engine/edit/dtpUndoImage.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/storage/dtpStreamBlocks.h"
#include "engine/storage/sdStorage.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;

namespace {

// Returns the whole document as UTF-8 text, so two shapes can be compared by all they write at
// once, children included. The round trip, binary image and copy tests use this text as their
// measure of equality.
std::string Xml(const TdtpShape& s)
{
    auto doc = CreateXmlDocument("shape");
    s.SaveToXml(doc->Root());
    return doc->WriteToUtf8();
}

// Returns "<missing>" when the element was not written, so an absent element cannot be mistaken
// for one that is present but empty.
std::string Text(const TdtpShape& s, const char* element)
{
    auto doc = CreateXmlDocument("shape");
    s.SaveToXml(doc->Root());
    const TXmlNode* n = doc->Root()->NodeByName(element);
    return n ? n->ValueUtf8() : "<missing>";
}

// Wraps the fragment in a root element and reads a plain shape from it. The XML document is
// destroyed on return, so the shape must not keep pointers to its nodes.
std::unique_ptr<TdtpShape> Load(const char* body)
{
    auto doc = CreateXmlDocument("shape");
    doc->LoadFromBytes(std::string("<shape>") + body + "</shape>");
    return TdtpShape::CreateFromXml(TdtpShape::StaticClass(), doc->Root());
}

// The engine is initialized before each test of the suite, so repeated calls of InitializeEngine
// in one process have to be harmless.
struct Persistence : ::testing::Test
{
    void SetUp() override { InitializeEngine(); }
};

} // namespace

// Pins the element list of a childless shape. The vectors are compared whole, so a renamed, added,
// dropped or moved element fails the test. Change the expected list only together with a
// deliberate change of the written format.
TEST_F(Persistence, DefaultsWriteEveryElementInOrder)
{
    TdtpShape s;
    auto doc = CreateXmlDocument("shape");
    s.SaveToXml(doc->Root());
    std::vector<std::string> names;
    for (const TXmlNode* n : doc->Root()->Elements())
        names.push_back(std::string(n->NameUtf8()));
    const std::vector<std::string> expected{"ClassName",
                                            "BHandleEdgeColor",
                                            "AllowResize",
                                            "AllowMove",
                                            "AllowRotate",
                                            "AllowSelect",
                                            "AllowDelete",
                                            "AllowEdit",
                                            "Anchors",
                                            "AspectRatio",
                                            "CurbLeft",
                                            "CurbTop",
                                            "CurbRight",
                                            "CurbBottom",
                                            "StoredCurbLeft",
                                            "StoredCurbTop",
                                            "StoredCurbRight",
                                            "StoredCurbBottom",
                                            "ConstraintMinHeight",
                                            "ConstraintMinWidth",
                                            "ConstraintMaxHeight",
                                            "ConstraintMaxWidth",
                                            "DocAngle",
                                            "DocLeft",
                                            "DocTop",
                                            "DocHeight",
                                            "DocWidth",
                                            "Flipped",
                                            "Grouped",
                                            "Mirrored",
                                            "Name",
                                            "PreserveAspect",
                                            "Tag",
                                            "Visible",
                                            "MasterAlpha",
                                            "CacheDPM"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Text(s, "ClassName"), "TdtpShape");
    EXPECT_EQ(Text(s, "AllowResize"), "true");
    EXPECT_EQ(Text(s, "Tag"), "0");
    // Alpha is written as hexadecimal with a leading "$": 255 becomes $FF. The colour below uses
    // the same prefix but is padded to eight digits.
    EXPECT_EQ(Text(s, "MasterAlpha"), "$FF");
    EXPECT_EQ(Text(s, "BHandleEdgeColor"), "$00FFFFFF");
    EXPECT_EQ(Text(s, "Flipped"), "false");
    const TXmlNode* anchors = doc->Root()->NodeByName("Anchors");
    ASSERT_TRUE(anchors);
    // The anchor set is written as one child element per flag, with "true" or "false", so flags
    // that are off appear as well.
    EXPECT_EQ(anchors->ElementCount(), 9);
    EXPECT_EQ(anchors->ReadStringUtf8("default"), "true");
    EXPECT_EQ(anchors->ReadStringUtf8("PosXProp"), "false");
    EXPECT_EQ(anchors->ReadStringUtf8("TopLock"), "true");
}

// Pins the float notation: no zero before the point, no trailing zeros, a third cut to six digits,
// and an exponent once the value is as small as 0.001, while 0.01 is still written as ".01".
TEST_F(Persistence, FloatTextTable)
{
    struct Case
    {
        float value;
        const char* text;
    } cases[] = {{12.5f, "12.5"}, {1.0f / 3.0f, ".333333"}, {0, "0"},        {-0.5f, "-.5"},
                 {100, "100"},    {0.01f, ".01"},           {0.001f, "1E-3"}};
    for (const auto& c : cases) {
        TdtpShape s;
        s.SetDocLeft(c.value);
        EXPECT_EQ(Text(s, "DocLeft"), c.text) << c.value;
    }
}

TEST_F(Persistence, ReaderTakesDefaultsAndLenientText)
{
    // Each element tries one tolerated spelling: a comma as decimal point, text that is no number,
    // a missing leading zero, hexadecimal with "$", "TRUE" in capitals, and 1 and 0 for booleans.
    // Elements left out must give their defaults.
    auto s = Load("<DocLeft>12,5</DocLeft><DocTop>abc</DocTop><DocWidth>.5</DocWidth>"
                  "<MasterAlpha>$80</MasterAlpha><Flipped>TRUE</Flipped><Mirrored>1</Mirrored>"
                  "<AllowMove>0</AllowMove><DocAngle>-90</DocAngle>");
    EXPECT_EQ(s->DocLeft(), 12.5f);
    EXPECT_EQ(s->DocTop(), 0.0f);
    EXPECT_EQ(s->DocWidth(), 0.5f);
    EXPECT_EQ(s->MasterAlpha(), 128u);
    EXPECT_TRUE(s->Flipped());
    EXPECT_TRUE(s->Mirrored());
    EXPECT_FALSE(s->AllowMove());
    EXPECT_TRUE(s->Visible()) << "a missing Visible reads true";
    EXPECT_TRUE(s->AllowResize());
    EXPECT_EQ(s->BHandleEdgeColor(), 0xFFFFFFu);
    // Angles are brought into the positive turn on reading: -90 + 360 = 270.
    EXPECT_EQ(s->DocAngle(), 270.0f);
    // The cosine of 270 degrees is 0. A cosine left over from the initial angle 0 would be 1, so
    // this catches a reader that sets the angle without its derived values.
    EXPECT_NEAR(s->DocAngleCos(), 0, 1e-6) << "cosine recomputed after reading the angle";
    EXPECT_EQ(s->Anchors(), DefaultShapeAnchors) << "no Anchors element keeps the anchors";

    // An Anchors element replaces the whole set: flags it does not list are off. Here only
    // LeftLock remains, although TopLock is on by default. This differs from a missing element,
    // which leaves the set as it was.
    auto a = Load("<Anchors><LeftLock>true</LeftLock></Anchors>");
    EXPECT_EQ(a->Anchors(), TShapeAnchors({saLeftLock}));
}

// Out-of-range numbers are pulled into range instead of raising: negative sizes become 0, "nan"
// reads as 0 and alpha stops at 255. The upper limits are checked with "at most", so the limits
// themselves may be lowered without touching this test.
TEST_F(Persistence, HostileValuesAreBounded)
{
    auto s = Load("<DocWidth>-50</DocWidth><DocHeight>1E30</DocHeight><DocLeft>nan</DocLeft>"
                  "<MasterAlpha>99999</MasterAlpha><AspectRatio>-3</AspectRatio>"
                  "<CurbLeft>1E20</CurbLeft><CacheDPM>1E9</CacheDPM>");
    EXPECT_EQ(s->DocWidth(), 0.0f);
    EXPECT_LE(s->DocHeight(), 1.0e5f);
    EXPECT_EQ(s->DocLeft(), 0.0f);
    EXPECT_EQ(s->MasterAlpha(), 255u);
    EXPECT_EQ(s->AspectRatio(), 0.0f);
    EXPECT_LE(s->EffectiveCurbLeft(), 1.0e4f);
    EXPECT_LE(s->CacheDPM(), 1000.0f);
}

// Index counts from 1 in the file, while GetShape counts from 0. The second child holds a child of
// its own, yet the root lookup finds two nodes, so NodesByName looks at direct children only.
TEST_F(Persistence, ChildrenCarryIndexAndUnknownClassesLoadAsPlainShapes)
{
    TdtpPage page;
    auto a = std::make_unique<TdtpShape>();
    a->SetName("a");
    auto b = std::make_unique<TdtpShape>();
    b->SetName("b");
    b->ShapeAdd(std::make_unique<TdtpShape>());
    page.ShapeAdd(std::move(a));
    page.ShapeAdd(std::move(b));
    auto doc = CreateXmlDocument("shape");
    page.SaveToXml(doc->Root());
    const auto shapes = doc->Root()->NodesByName("Shape");
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->AttributeByNameUtf8("Index"), "1");
    EXPECT_EQ(shapes[1]->AttributeByNameUtf8("Index"), "2");
    EXPECT_EQ(shapes[1]->NodesByName("Shape").size(), 1u);

    // An unregistered class name gives a TdtpShape that still reads its common elements, here the
    // name, rather than losing the child. A registered name gives its own class.
    auto s = Load("<Shape Index=\"1\"><ClassName>TdtpFutureShape</ClassName><Name>x</Name>"
                  "</Shape><Shape Index=\"2\"><ClassName>TdtpPage</ClassName></Shape>");
    ASSERT_EQ(s->ShapeCount(), 2);
    EXPECT_EQ(s->GetShape(0)->ClassType(), TdtpShape::StaticClass());
    EXPECT_EQ(s->GetShape(0)->Name(), "x");
    EXPECT_NE(dynamic_cast<TdtpPage*>(s->GetShape(1)), nullptr);
}

// Writes a page, reads it back and writes it again. Comparing texts instead of floats is
// deliberate: a third is written as ".333333" and reads back as a slightly different float, but
// that float must print as the same text, so repeated saving does not drift.
TEST_F(Persistence, RoundTripsAreByteExact)
{
    TdtpDocument d;
    TdtpPage* p = d.CurrentPage();
    p->SetMarginTop(7.25f);
    p->SetGridColor(0x00ABCDEF);
    auto s = std::make_unique<TdtpShape>();
    s->SetDocBounds(1.5f, 2.25f, 30, 1.0f / 3.0f);
    s->SetDocAngle(33.3f);
    // Covers letters outside ASCII along with characters that XML has to escape, both in the byte
    // comparison and in the name read back below.
    s->SetName("Zażółć <&> \"quoted\"");
    s->SetTag(9012345);
    s->SetCurbSizes(1, 2, 3, 4);
    s->SetMirrored(true);
    s->SetAnchors({saPosXProp, saBottomLock});
    s->Constraints() = {1, 2, 300, 400};
    s->SetMasterAlpha(0x7F);
    s->ShapeAdd(std::make_unique<TdtpShape>());
    d.ShapeAdd(std::move(s));

    const std::string first = Xml(*p);
    auto doc = CreateXmlDocument("shape");
    doc->LoadFromBytes(first);
    auto again = TdtpShape::CreateFromXml(TdtpPage::StaticClass(), doc->Root());
    EXPECT_EQ(Xml(*again), first);
    auto* page2 = dynamic_cast<TdtpPage*>(again.get());
    ASSERT_TRUE(page2);
    // The page has its own margin and grid colour, so it must write its own elements and not come
    // back as a default page.
    EXPECT_FALSE(page2->IsDefaultPage());
    EXPECT_EQ(page2->MarginTop(), 7.25f);
    EXPECT_EQ(page2->GridColor(), 0x00ABCDEFu);
    EXPECT_EQ(page2->GetShape(0)->Name(), "Zażółć <&> \"quoted\"");
    // Mirroring swaps left and right only in the effective value: the right curb of 3 shows up on
    // the left. The stored left curb stays 1; saving the effective value instead would swap the
    // curbs again on each round trip.
    EXPECT_EQ(page2->GetShape(0)->EffectiveCurbLeft(), 3.0f);
    EXPECT_EQ(page2->GetShape(0)->CurbLeft(), 1.0f);
}

// A default page leaves out its own margin and size elements, so the width of 91 has to travel in
// the base shape's size. The reader takes the page width from there, and loading must not mark the
// thumbnail as modified.
TEST_F(Persistence, DefaultPageWritesOnlyItsFlagAndTakesTheBaseSize)
{
    TdtpPage p;
    p.SetPageWidth(91);
    auto doc = CreateXmlDocument("Page");
    p.SaveToXml(doc->Root());
    const TXmlNode* root = doc->Root();
    EXPECT_EQ(root->FirstElement()->NameUtf8(), "IsDefaultPage");
    EXPECT_EQ(root->ReadStringUtf8("IsDefaultPage"), "true");
    EXPECT_EQ(root->NodeByName("MarginLeft"), nullptr);
    EXPECT_EQ(root->NodeByName("PageWidth"), nullptr);
    TdtpPage q;
    q.LoadFromXml(root);
    EXPECT_EQ(q.PageWidth(), 91.0f);
    EXPECT_FALSE(q.IsThumbnailModified());
}

// Page sizes from a file are bounded on reading: a negative width does not survive, and a height
// of 1E38 comes down to at most 100000.
TEST_F(Persistence, PageFromAFileHasUsableSizes)
{
    auto doc = CreateXmlDocument("Page");
    doc->LoadFromBytes("<Page><IsDefaultPage>false</IsDefaultPage><PageWidth>-4</PageWidth>"
                       "<PageHeight>1E38</PageHeight><GridSize>1E-9</GridSize></Page>");
    TdtpPage p;
    p.LoadFromXml(doc->Root());
    EXPECT_GE(p.PageWidth(), 0.0f);
    EXPECT_LE(p.PageHeight(), 100000.0f);
    EXPECT_EQ(p.GridSize(), 0.0f) << "a grid finer than anything drawable counts as none";
}

TEST_F(Persistence, MissingNodeAndFailingChildren)
{
    TdtpShape s;
    // FAIL returns from the test without throwing an EDtpError, so the handler below sees only
    // what LoadFromXml raised.
    try {
        s.LoadFromXml(nullptr);
        FAIL();
    } catch (const EDtpError& e) {
        EXPECT_EQ(e.Message(), "XML node is not assigned");
    }
    // A child whose reader raises is dropped; its siblings load.
    struct TBadShape : TdtpShape
    {
        void LoadFromXml(const TXmlNode*) override { throw EDtpError("bad child"); }
    };
    // The record is static because registration takes its address and nothing here unregisters it:
    // it has to outlive this test.
    static const TdtpShapeClassRec badRec{
        "TBadShape", []() -> std::unique_ptr<TdtpShape> { return std::make_unique<TBadShape>(); }};
    RegisterShapeClass(&badRec);
    auto parent = Load("<Shape><ClassName>TdtpShape</ClassName><Name>first</Name></Shape>"
                       "<Shape><ClassName>TBadShape</ClassName></Shape>"
                       "<Shape><ClassName>TdtpShape</ClassName><Name>third</Name></Shape>");
    // Three children are in the file and the middle one raises. Two remain, in file order and
    // without a gap in their indexes, and the error does not reach the caller of Load.
    ASSERT_EQ(parent->ShapeCount(), 2);
    EXPECT_EQ(parent->GetShape(0)->Name(), "first");
    EXPECT_EQ(parent->GetShape(1)->Name(), "third");
}

// The image starts with a 32-bit count of archive entries, followed by the entries and then by the
// XML as a length-prefixed block. This shape has no entries, so the count is four zero bytes, and
// with the length of the XML the image has at least 8 bytes.
TEST_F(Persistence, BinaryImageLayoutAndRoundTrip)
{
    TdtpShape s;
    s.SetName("img");
    s.SetDocBounds(1, 2, 3, 4);
    const QByteArray image = s.AsBinaryString();
    ASSERT_GE(image.size(), 8);
    EXPECT_EQ(image.left(4), QByteArray(4, '\0'));
    TBlockReader r(image);
    EXPECT_EQ(r.ReadInt32(), 0);
    const QByteArray xml = r.ReadLenPrefixedStream();
    // Nothing may follow the XML block.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(xml.contains("<shape>"));

    TdtpShape t;
    // An empty image is accepted and does nothing, unlike the damaged ones in the next test, which
    // raise.
    t.SetAsBinaryString(QByteArray()); // nothing
    EXPECT_EQ(t.Name(), "");
    t.SetAsBinaryString(image);
    EXPECT_EQ(Xml(t), Xml(s));
}

// Each image breaks at a different stage, and afterwards the shape must still have its old name.
// The reader therefore has to check counts, lengths and XML before it changes anything in the
// shape.
TEST_F(Persistence, CorruptBinaryImagesAreRejectedWithoutChanges)
{
    TdtpShape good;
    good.SetName("good");
    const QByteArray image = good.AsBinaryString();
    // Builds the count and length fields with the same writer the storage code offers, so the
    // cases differ only in their values.
    auto le = [](int32_t v) {
        QByteArray b;
        WriteInt32(b, v);
        return b;
    };
    // The lengths matter. le(0) + le(50) declares 50 bytes of XML but only 8 follow, so the block
    // itself fails. In the malformed case "<shape>x" really is 8 bytes long, so the block is read
    // and the failure comes from the XML parser.
    const QByteArray cases[] = {
        QByteArray("\x01", 1),        // truncated count
        le(-1) + le(0),               // negative count
        le(1000000) + le(0),          // count beyond the data
        le(1) + le(100) + "abc",      // name block past the end
        le(0) + le(50) + "<shape/>",  // XML block past the end
        le(0) + le(8) + "<shape>x",   // malformed XML
        le(0) + le(0),                // no XML at all
        image.left(image.size() - 3), // truncated image
    };
    for (const QByteArray& bad : cases) {
        TdtpShape s;
        s.SetName("keep");
        EXPECT_THROW(s.SetAsBinaryString(bad), EDtpError) << bad.toHex().toStdString();
        EXPECT_EQ(s.Name(), "keep") << "a rejected image changes nothing";
    }
}

// Entries are stored as a name followed by a data block. A name the archive does not hold is still
// counted and written with empty data, so the count of 2 matches what follows.
TEST_F(Persistence, BinaryImageCarriesArchiveEntries)
{
    struct TResourceShape : TdtpShape
    {
        void AddArchiveResourceNames(QStringList& names) const override
        {
            names << "TMP0001.bin"
                  << "absent.bin";
        }
    };
    TdtpDocument from, to;
    from.Archive()->StreamWrite("TMP0001.bin", QByteArray("payload"));
    auto s = std::make_unique<TResourceShape>();
    // ShapeAdd takes ownership, so a plain pointer is kept to reach the shape afterwards. The same
    // is done for the target shape below.
    TResourceShape* src = s.get();
    from.ShapeAdd(std::move(s));
    const QByteArray image = src->AsBinaryString();
    TBlockReader r(image);
    EXPECT_EQ(r.ReadInt32(), 2);
    EXPECT_EQ(r.ReadLenPrefixedString(), "TMP0001.bin");
    EXPECT_EQ(r.ReadLenPrefixedStream(), QByteArray("payload"));
    EXPECT_EQ(r.ReadLenPrefixedString(), "absent.bin");
    EXPECT_EQ(r.ReadLenPrefixedStream(), QByteArray());

    auto target = std::make_unique<TdtpShape>();
    TdtpShape* t = target.get();
    to.ShapeAdd(std::move(target));
    // Entries that no resource in the image names are not brought into the target archive.
    to.Archive()->StreamWrite("TMP0001.bin", QByteArray("another shape's data"));
    t->SetAsBinaryString(image);
    EXPECT_EQ(to.Archive()->StreamRead("TMP0001.bin"), QByteArray("another shape's data"))
        << "an image never overwrites an entry of the target archive";
    // The empty block for the absent entry must not turn into an empty entry in the target
    // archive.
    EXPECT_FALSE(to.Archive()->StreamExists("absent.bin"));

    // Deleting the shape removes its temporary entries from the archive.
    from.ShapeDelete(0);
    EXPECT_FALSE(from.Archive()->StreamExists("TMP0001.bin"));
}

// A copy is detached, with neither document nor parent, yet writes the same XML as the original,
// its child included.
TEST_F(Persistence, CreateCopyAndAssign)
{
    TdtpDocument d;
    auto s = std::make_unique<TdtpShape>();
    s->SetName("orig");
    s->SetDocBounds(4, 5, 6, 7);
    s->ShapeAdd(std::make_unique<TdtpShape>());
    d.ShapeAdd(std::move(s));
    TdtpShape* orig = d.Shapes(0);
    int changes = 0;
    // Set before copying, so that Assign has a handler to carry over.
    orig->OnChange = [&](TdtpShape*) { ++changes; };

    auto copy = orig->CreateCopy();
    EXPECT_EQ(copy->Document(), nullptr);
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_EQ(copy->ClassType(), orig->ClassType());
    EXPECT_EQ(Xml(*copy), Xml(*orig));

    // The target starts with two children of its own. A count of 1 after Assign shows that they
    // were replaced and not added to, which would give 3.
    TdtpShape other;
    other.ShapeAdd(std::make_unique<TdtpShape>());
    other.ShapeAdd(std::make_unique<TdtpShape>());
    other.Assign(orig);
    EXPECT_EQ(other.ShapeCount(), 1);
    EXPECT_EQ(other.Name(), "orig");
    EXPECT_TRUE(bool(other.OnChange)) << "Assign copies the events";
}

// A removal is recorded as the command that reverses it: an insert addressed to the parent page,
// with the class name as value and the child's binary image as stream.
TEST_F(Persistence, RemovedChildIsRecordedAsItsBinaryImage)
{
    TdtpDocument d;
    auto s = std::make_unique<TdtpShape>();
    s->SetName("gone");
    d.ShapeAdd(std::move(s));
    d.ShapeAdd(std::make_unique<TdtpShape>());
    TdtpShape* gone = d.Shapes(0);
    // Read before the deletion, because the pointer must not be used after it.
    const int32_t ref = gone->SessionRef();
    // Drops whatever adding the shapes recorded, so the single entry counted below comes from the
    // deletion.
    d.UndoClear();
    d.ShapeDelete(0);
    ASSERT_EQ(d.UndoCount(), 1);
    const TdtpCommand* c = d.UndoItem(0);
    EXPECT_EQ(c->Command(), cmdShapeInsert);
    EXPECT_EQ(c->Ref(), d.CurrentPage()->SessionRef());
    EXPECT_EQ(c->Prop(), "ClassName");
    EXPECT_EQ(c->Value(), "TdtpShape");
    ASSERT_TRUE(c->HasStream());
    TUndoImage u = ReadUndoImage(c->Stream(), c->Pictures());
    // The note also keeps the position among the siblings and the old session reference, so that
    // the child can return to its place and later commands that refer to it still find it.
    EXPECT_EQ(u.Index, 0);
    EXPECT_EQ(u.Ref, ref);
    TdtpShape back;
    back.SetFromBinaryImage(u.Image);
    EXPECT_EQ(back.Name(), "gone");
    // The 9 is the length of the value "TdtpShape". With the 9 characters of "ClassName" and the
    // fixed 4, the size is 22 plus the bytes of the stream.
    EXPECT_EQ(c->Size(), int64_t(QString("ClassName").size() + 9 + 4 + c->Stream().size()));
}
