// Copy, cut and paste: the clipboard XML of a selection, the cascade of repeated pastes on
// the page of the copy, the system clipboard against the internal string, archive entries
// that arrive under fresh names, and clipboard text from outside that is garbage, hostile or
// too large.
#include "XmlDocument.h"
#include "engine/edit/dtpClipboard.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUiServices.h"
#include "engine/resources/dtpResource.h"
#include "engine/storage/sdStorage.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include "support/ResourceShape.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace plakora;

namespace {

// A shape whose picture lives in an archive entry of its document.
class TImageShape : public TResourceShapeOf<TdtpShape>
{
    DTP_SHAPE_CLASS(TImageShape)
};
DTP_IMPLEMENT_SHAPE_CLASS(TImageShape)

std::string Message(const std::function<void()>& f)
{
    // Only EDtpError is turned into text here. Any other exception type passes through to the test
    // framework and fails the test.
    try {
        f();
    } catch (const EDtpError& e) {
        return e.Message().toStdString();
    }
    // This text cannot be mistaken for a real message, so a missing throw shows up plainly in a
    // failed comparison.
    return "<no exception>";
}

// Qt owns the clipboard object, so the pointer is not to be deleted, and a QGuiApplication has to
// exist before the call.
QClipboard* SystemClipboard()
{
    return QGuiApplication::clipboard();
}

// Gives each test an empty system clipboard and a document of its own. The clipboard, the class
// registration and the size limit live outside that document, so what a test puts there has to be
// set up and reset around it.
struct Clipboard : ::testing::Test
{
    void SetUp() override
    {
        // A paste finds the class by the name in the text. Unregistered, a copied TImageShape
        // would come back as a plain TdtpShape and the casts to TImageShape would yield null.
        RegisterShapeClass(TImageShape::StaticClass());
        SystemClipboard()->clear();
    }
    void TearDown() override
    {
        // The limit is global, so one lowered by a test would otherwise make pastes in later tests
        // fail.
        SetMaxClipboardBytes(0);
        SystemClipboard()->clear();
    }
    TdtpShape* Add(TdtpDocument& d, float l, float t, float w = 20, float h = 10,
                   std::unique_ptr<TdtpShape> s = nullptr)
    {
        if (!s) s = std::make_unique<TdtpShape>();
        // The raw pointer is taken before the move because the document owns the shape afterwards.
        // Bounds are set only once the shape is in the document.
        TdtpShape* p = s.get();
        d.ShapeAdd(std::move(s));
        p->SetDocBounds(l, t, w, h);
        return p;
    }
    TImageShape* AddImage(TdtpDocument& d, const QByteArray& bytes)
    {
        // The cast is sound because Add returns the very object it was handed. Archive storage is
        // chosen before the bytes are loaded, so they get an entry name in the document's archive.
        auto* s = static_cast<TImageShape*>(Add(d, 5, 5, 30, 20, std::make_unique<TImageShape>()));
        s->Image.SetStorage(rsArchive);
        s->Image.LoadFromBytes(bytes, QStringLiteral(".bin"));
        return s;
    }
    static void SelectOnly(TdtpDocument& d, TdtpShape* s)
    {
        d.ClearSelection();
        s->SetSelected(true);
    }
    // Collects from the current page in index order, so the result has the z-order of the shapes,
    // not the order in which they were selected.
    static std::vector<TdtpShape*> Selected(const TdtpDocument& d)
    {
        std::vector<TdtpShape*> r;
        for (int32_t i = 0; i < d.ShapeCount(); ++i)
            if (d.Shapes(i)->Selected()) r.push_back(d.Shapes(i));
        return r;
    }
    TdtpDocument doc;
};

TEST_F(Clipboard, SelectionXmlHoldsEachSelectedShapeInZOrder)
{
    // QString treats null and empty as equal in a comparison, so this accepts either.
    EXPECT_EQ(doc.SelectionToXml(), QString()) << "nothing selected";
    TdtpShape* a = Add(doc, 1, 2);
    TdtpShape* b = Add(doc, 3, 4);
    TdtpShape* c = Add(doc, 5, 6, 20, 10, std::make_unique<TImageShape>());
    TdtpShape* background = Add(doc, 0, 0);
    // The name is what sets this shape apart: it is selected like a and c, yet must not appear in
    // the XML.
    background->SetName(QStringLiteral("tlo"));
    for (TdtpShape* s : {a, c, background})
        s->SetSelected(true);
    const QString text = doc.SelectionToXml();
    EXPECT_TRUE(LooksLikeClipboardXml(text));
    auto xml = CreateXmlDocument("");
    xml->ReadFromString(text);
    ASSERT_NE(xml->Root(), nullptr);
    EXPECT_EQ(xml->Root()->Name(), "Selection");
    const auto shapes = xml->Root()->NodesByName("shape");
    // An ASSERT, because the loop below indexes both entries and must not run on a shorter list.
    ASSERT_EQ(shapes.size(), 2u) << "the unselected shape and the background stay out";
    const TdtpShape* want[] = {a, c};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shapes[i]->ReadString("ClassName"), want[i]->ClassName());
        // The value of a shape node decodes to the same bytes AsBinaryString gives, so the text
        // carries the complete shape image and not just a reference to it.
        const auto image = shapes[i]->ValueAsBinary();
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(*image, want[i]->AsBinaryString()) << i;
    }
    EXPECT_FALSE(b->Selected());
}

// Where each paste lands, with the system clipboard and with the internal string.
TEST_F(Clipboard, PastesCascadeOnThePageOfTheCopy)
{
    // A new document for each mode keeps the cascade and the undo history of the first pass out of
    // the second.
    for (const bool system : {true, false}) {
        SCOPED_TRACE(system ? "system clipboard" : "internal string");
        TdtpDocument d;
        d.SetUseClipboard(system);
        d.SetPageCount(2);
        d.SetCurrentPageIndex(0);
        TdtpShape* orig = Add(d, 10, 20);
        SelectOnly(d, orig);
        d.Copy();
        EXPECT_TRUE(d.HasClipboardData());
        // Just one of the two stores is filled: with the system clipboard in use the internal
        // string stays empty, otherwise it holds the XML.
        EXPECT_EQ(d.InternalClipboard().isEmpty(), system);
        for (int k = 1; k <= 3; ++k) {
            d.Paste();
            // The original counts too, so the k-th paste makes 1 + k shapes on the page.
            ASSERT_EQ(d.ShapeCount(), 1 + k);
            const auto sel = Selected(d);
            ASSERT_EQ(sel.size(), 1u);
            EXPECT_EQ(sel[0], d.Shapes(k)) << "the new copy is selected alone";
            // Every paste steps 3 further from the original at (10, 20): (13, 23), (16, 26), (19,
            // 29). The offset grows although the clipboard text is not copied anew.
            EXPECT_FLOAT_EQ(sel[0]->Left(), 10 + 3.0f * k);
            EXPECT_FLOAT_EQ(sel[0]->Top(), 20 + 3.0f * k);
        }
        EXPECT_EQ(d.UndoNestCount(), 0);
        // Each paste is one undo step.
        for (int k = 3; k >= 1; --k) {
            // Starting from four shapes, the undos leave 3, 2 and 1, so each takes away one pasted
            // shape and no more.
            d.Undo();
            EXPECT_EQ(d.ShapeCount(), k);
        }
        for (int k = 1; k <= 3; ++k) {
            d.Redo();
            EXPECT_EQ(d.ShapeCount(), k + 1);
        }
        // The third copy returns to 10 + 3 * 3 = 19, so redo restores the place as well as the
        // count. The cascade goes on from here on the second page.
        EXPECT_FLOAT_EQ(d.Shapes(3)->Left(), 19);

        // On another page the first copy keeps the place, the next steps aside.
        d.SetCurrentPageIndex(1);
        // The place is the last one of the first page, (19, 29), without a further step. The
        // following paste on this same page moves on to 22.
        d.Paste();
        ASSERT_EQ(d.ShapeCount(), 1);
        EXPECT_FLOAT_EQ(d.Shapes(0)->Left(), 19);
        EXPECT_FLOAT_EQ(d.Shapes(0)->Top(), 29);
        d.Paste();
        ASSERT_EQ(d.ShapeCount(), 2);
        EXPECT_FLOAT_EQ(d.Shapes(1)->Left(), 22);

        // After a cut the first paste lands exactly where the cut shape was.
        SelectOnly(d, d.Shapes(0));
        // The shape at 22 is left and drops to index 0, which is why the pasted one is looked up
        // at index 1.
        d.Cut();
        ASSERT_EQ(d.ShapeCount(), 1);
        d.Paste();
        ASSERT_EQ(d.ShapeCount(), 2);
        EXPECT_FLOAT_EQ(d.Shapes(1)->Left(), 19);
        EXPECT_FLOAT_EQ(d.Shapes(1)->Top(), 29);
        // The first undo removes the pasted shape and leaves one, the second brings back the cut
        // one.
        d.Undo();
        d.Undo();
        EXPECT_EQ(d.ShapeCount(), 2) << "undoing the paste and the cut brings the shape back";
    }
}

TEST_F(Clipboard, CutLeavesShapesThatMayNotBeDeleted)
{
    TdtpShape* a = Add(doc, 1, 1);
    TdtpShape* keep = Add(doc, 2, 2);
    keep->SetAllowDelete(false);
    a->SetSelected(true);
    keep->SetSelected(true);
    doc.SetUseClipboard(false);
    // Cut copies the whole selection but removes only what may be deleted, so pasting afterwards
    // would duplicate the protected shape.
    doc.Cut();
    ASSERT_EQ(doc.ShapeCount(), 1);
    EXPECT_EQ(doc.Shapes(0), keep);
    EXPECT_TRUE(keep->Selected());
    auto xml = CreateXmlDocument("");
    xml->ReadFromString(doc.InternalClipboard());
    EXPECT_EQ(xml->Root()->NodesByName("shape").size(), 2u) << "both were copied";
}

// A selection whose clipboard text would be over the limit a paste reads is neither copied
// nor cut: the user is told, the shapes stay, both clipboards keep what they hold, no step is
// recorded. Under the limit, the same cut goes as before.
TEST_F(Clipboard, ASelectionThePasteCouldNotReadIsNotCutOrCopied)
{
    QStringList told;
    SetShowMessageHandler([&](const QString& m) { told << m; });
    // Base64 writes three bytes as four characters, so these 60000 bytes alone take 80000
    // characters in the clipboard text.
    const QByteArray picture(60000, 'q');
    for (const bool system : {true, false}) {
        SCOPED_TRACE(system ? "system clipboard" : "internal string");
        TdtpDocument d;
        d.SetUseClipboard(system);
        TImageShape* s = AddImage(d, picture);
        SelectOnly(d, s);
        // Adding the shape may have left undo steps. With the list emptied, a count of 0 below
        // proves that the refused copy or cut recorded none.
        d.UndoClear();
        // The first pass ends with the limit at its own text size, so the second has to start from
        // 0 again.
        SetMaxClipboardBytes(0);
        // Measured in UTF-8 bytes, the unit of the limit, and not in QString characters.
        const int64_t fits = d.SelectionToXml().toUtf8().size();
        SystemClipboard()->setText(QStringLiteral("kept"));
        // One byte short tests the exact edge. Three quarters is roughly the size of the data
        // before base64, so a check that measured the decoded bytes instead of the text would be
        // caught out.
        for (const int64_t cap : {fits - 1, (fits * 3) / 4}) {
            SetMaxClipboardBytes(cap);
            for (const char* what : {"copy", "cut"}) {
                SCOPED_TRACE(what);
                // Emptied before each operation, so that a size of 1 means exactly one message per
                // refusal.
                told.clear();
                if (std::string(what) == "copy")
                    d.Copy();
                else
                    d.Cut();
                ASSERT_EQ(d.ShapeCount(), 1) << "nothing removed";
                EXPECT_EQ(d.UndoCount(), 0);
                EXPECT_EQ(SystemClipboard()->text(), "kept");
                EXPECT_TRUE(d.InternalClipboard().isEmpty());
                ASSERT_EQ(told.size(), 1);
                EXPECT_TRUE(told[0].contains(QStringLiteral("too large for the clipboard")))
                    << told[0].toStdString();
            }
        }
        told.clear();
        // A text of exactly the limit is accepted, while one byte less was refused above: the
        // limit is inclusive.
        SetMaxClipboardBytes(fits);
        d.Cut();
        EXPECT_EQ(d.ShapeCount(), 0);
        EXPECT_TRUE(told.isEmpty());
        d.Paste();
        ASSERT_EQ(d.ShapeCount(), 1);
        // The cut removed the only shape that had this picture, so the bytes must have travelled
        // inside the clipboard text.
        EXPECT_EQ(static_cast<TImageShape*>(d.Shapes(0))->Image.Bytes(), picture);
        EXPECT_TRUE(told.isEmpty());
    }
    // Taken out because the lambda writes to a list that is local to this test.
    SetShowMessageHandler(nullptr);
}

TEST_F(Clipboard, CopyWithoutSelectionAndTheInternalStringLeaveTheSystemAlone)
{
    SystemClipboard()->setText(QStringLiteral("sentinel"));
    TdtpShape* a = Add(doc, 1, 1);
    // The shape exists but is not selected yet, so there is nothing to copy.
    doc.Copy();
    EXPECT_EQ(SystemClipboard()->text(), "sentinel") << "nothing selected, nothing copied";
    // The clipboard does hold text at this point, but plain words do not count as clipboard data.
    EXPECT_FALSE(doc.HasClipboardData());

    doc.SetUseClipboard(false);
    EXPECT_FALSE(doc.HasClipboardData()) << "the internal string is empty until a copy";
    doc.Copy();
    // A copy without a selection leaves the internal string untouched too.
    EXPECT_TRUE(doc.InternalClipboard().isEmpty());
    a->SetSelected(true);
    doc.Copy();
    EXPECT_TRUE(doc.HasClipboardData());
    doc.Paste();
    EXPECT_EQ(doc.ShapeCount(), 2);
    EXPECT_EQ(SystemClipboard()->text(), "sentinel") << "the system clipboard was never used";
    doc.SetUseClipboard(true);
    EXPECT_TRUE(doc.InternalClipboard().isEmpty()) << "switching back empties the string";
}

TEST_F(Clipboard, SystemClipboardCarriesOwnTypeAndText)
{
    TdtpShape* a = Add(doc, 1, 1);
    a->SetSelected(true);
    doc.Copy();
    const QMimeData* data = SystemClipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QString::fromLatin1(ClipboardMimeType)));
    // The same XML is offered as ordinary text beside the private type, so programs that know only
    // text can take it.
    EXPECT_EQ(data->text(), doc.SelectionToXml());
    // Another program's text replaces ours: the paste reads that text.
    SystemClipboard()->setText(QStringLiteral("just words"));
    EXPECT_FALSE(doc.HasClipboardData());
    doc.Paste();
    EXPECT_EQ(doc.ShapeCount(), 1);
    // Our type alone is enough, and it is preferred over the text.
    auto own = std::make_unique<QMimeData>();
    own->setData(QString::fromLatin1(ClipboardMimeType), doc.SelectionToXml().toUtf8());
    own->setText(QStringLiteral("ignored"));
    // The text part differs on purpose: had it been read first, the result would be "ignored" and
    // not the XML.
    EXPECT_EQ(ClipboardXmlFromMimeData(own.get()), doc.SelectionToXml());
    // The clipboard takes ownership of the data, hence the release.
    SystemClipboard()->setMimeData(own.release());
    EXPECT_TRUE(doc.HasClipboardData());
    doc.Paste();
    EXPECT_EQ(doc.ShapeCount(), 2);
    // Any XML counts as data; only the paste looks at the root.
    SystemClipboard()->setText(QStringLiteral("<?xml version=\"1.0\"?><Other/>"));
    EXPECT_TRUE(doc.HasClipboardData());
    doc.Paste();
    EXPECT_EQ(doc.ShapeCount(), 2);
}

TEST_F(Clipboard, UnknownAndPageClassesPasteAsPlainShapes)
{
    TdtpDocument other;
    TdtpShape* s = Add(other, 7, 8, 30, 15);
    s->SetSelected(true);
    const QString good = other.SelectionToXml();
    const QString cls = QStringLiteral("<ClassName>TdtpShape</ClassName>");
    // Without this check a changed XML layout would turn the replacements below into no-ops, and
    // the test would pass on an untouched TdtpShape.
    ASSERT_TRUE(good.contains(cls));
    // The first name belongs to no registered class. The second is a real class that is not
    // allowed as a pasted shape.
    for (const char* name : {"TNoSuchShape", "TdtpPage"}) {
        QString text = good;
        text.replace(cls, QStringLiteral("<ClassName>%1</ClassName>").arg(name));
        TdtpDocument d;
        ASSERT_EQ(d.PasteFromXml(text), 1) << name;
        TdtpShape* p = d.Shapes(0);
        EXPECT_EQ(p->ClassType(), TdtpShape::StaticClass()) << name;
        EXPECT_EQ(dynamic_cast<TdtpPage*>(p), nullptr) << "a page never lands inside a page";
        // The remaining data is still read under the substituted class, so position and width
        // survive.
        EXPECT_FLOAT_EQ(p->Left(), 7);
        EXPECT_FLOAT_EQ(p->DocWidth(), 30);
        EXPECT_TRUE(p->Selected());
        EXPECT_EQ(d.FocusedShape(), p);
    }
}

TEST_F(Clipboard, ArchiveEntriesArriveUnderFreshNames)
{
    const QByteArray picture("picture bytes \x01\x02\x03", 17);
    TImageShape* orig = AddImage(doc, picture);
    const QString origName = orig->Image.ArchiveName();
    ASSERT_FALSE(origName.isEmpty());
    SelectOnly(doc, orig);
    doc.SetUseClipboard(false);
    doc.Copy();

    // Into another document whose archive already holds an entry of that name.
    TdtpDocument target;
    // Occupying the name forces a clash: a paste that kept it would overwrite this entry or show
    // its bytes as the picture.
    target.Archive()->StreamWrite(origName, QByteArray("someone else's"));
    target.SetUseClipboard(false);
    // Each document has its own internal string, so the text is handed over explicitly.
    target.SetInternalClipboard(doc.InternalClipboard());
    target.Paste();
    ASSERT_EQ(target.ShapeCount(), 1);
    auto* there = dynamic_cast<TImageShape*>(target.Shapes(0));
    ASSERT_NE(there, nullptr);
    EXPECT_NE(there->Image.ArchiveName(), origName);
    EXPECT_EQ(there->Image.Bytes(), picture);
    EXPECT_EQ(target.Archive()->StreamRead(origName), QByteArray("someone else's"));

    // Twice into the same document: three shapes, three entries.
    doc.Paste();
    doc.Paste();
    ASSERT_EQ(doc.ShapeCount(), 3);
    QStringList names;
    for (int32_t i = 0; i < 3; ++i) {
        auto* s = dynamic_cast<TImageShape*>(doc.Shapes(i));
        ASSERT_NE(s, nullptr);
        // The list begins with the original's name, so a copy sharing its entry with the original
        // fails here as surely as two copies sharing one.
        EXPECT_FALSE(names.contains(s->Image.ArchiveName()));
        names << s->Image.ArchiveName();
        EXPECT_EQ(s->Image.Bytes(), picture);
    }
    // Taking a copy away leaves the original's picture.
    doc.Undo();
    // The undo took away the last copy and this deletes the first, so both ways of removal are
    // tried and only the original remains at index 0.
    doc.ShapeDelete(1);
    EXPECT_TRUE(doc.Archive()->StreamExists(origName));
    orig->Image.Drop();
    EXPECT_EQ(orig->Image.Bytes(), picture);
}

TEST_F(Clipboard, RefusedWhileWorking)
{
    // Something has to be selected, or copy and cut would have nothing to do.
    Add(doc, 1, 1)->SetSelected(true);
    doc.BeginWorking(0);
    for (const auto& op : std::vector<std::function<void()>>{
             [&] { doc.Copy(); }, [&] { doc.Cut(); }, [&] { doc.Paste(); }})
        EXPECT_EQ(Message(op), "Threading error (working already)");
    doc.EndWorking();
    EXPECT_EQ(doc.ShapeCount(), 1);
}

// Text from outside that is not clipboard XML adds nothing and raises nothing.
TEST_F(Clipboard, TextThatIsNotClipboardXmlPastesNothing)
{
    TdtpShape* kept = Add(doc, 1, 1);
    kept->SetSelected(true);
    const QString good = doc.SelectionToXml();
    // A sound shape beside nesting deeper than clipboard XML ever is.
    QString deep = good;
    QString nest;
    // Each round wraps the previous result in another element, giving 100 nested levels.
    for (int i = 0; i < 100; ++i)
        nest = QStringLiteral("<a>") + nest + QStringLiteral("</a>");
    // The nest goes in as a sibling of the valid shape, so a result of 0 shows that the text is
    // refused as a whole and not read up to the bad part.
    deep.replace(QStringLiteral("</Selection>"), nest + QStringLiteral("</Selection>"));
    QString many = QStringLiteral("<?xml version=\"1.0\"?><Selection>");
    // The <= makes one element more than MaxClipboardShapes, the smallest count that is over the
    // bound.
    for (int i = 0; i <= MaxClipboardShapes; ++i)
        many += QStringLiteral("<shape/>");
    many += QStringLiteral("</Selection>");
    // The cases go from no XML at all, through unclosed tags and well-formed XML with a wrong or
    // empty root, to excess depth, excess count and a control character that XML 1.0 forbids. The
    // root name is case-sensitive, so "selection" is refused as well.
    const QString cases[] = {
        QString(),
        QStringLiteral("plain words"),
        QStringLiteral("<?xml version=\"1.0\"?><Selection><shape>"),
        QString(good).replace(QStringLiteral("Selection>"), QStringLiteral("Other>")),
        QStringLiteral("<?xml version=\"1.0\"?><Selection/>"),
        QString(good).replace(QStringLiteral("Selection>"), QStringLiteral("selection>")),
        deep,
        many,
        QString(good).replace(QStringLiteral("<shape"), QStringLiteral("<\x01shape")),
    };
    const int undos = doc.UndoCount();
    for (const QString& text : cases) {
        EXPECT_EQ(doc.PasteFromXml(text), 0) << text.left(80).toStdString();
        EXPECT_EQ(doc.ShapeCount(), 1);
    }
    EXPECT_EQ(doc.UndoCount(), undos);

    // Text over the size limit is not read at all.
    SetMaxClipboardBytes(good.toUtf8().size() - 1);
    EXPECT_EQ(doc.PasteFromXml(good), 0);
    auto big = CreateClipboardMimeData(good);
    // The limit is enforced when reading mime data as well as in PasteFromXml, so an oversized
    // text is already dropped on the way in.
    EXPECT_EQ(ClipboardXmlFromMimeData(big.get()), QString());
    SetMaxClipboardBytes(good.toUtf8().size());
    EXPECT_EQ(doc.PasteFromXml(good), 1);
}

// A damaged shape image raises a clear error before the page or the selection changes, also
// when other shapes of the same text are sound.
TEST_F(Clipboard, DamagedShapeImagesChangeNothing)
{
    TdtpShape* a = Add(doc, 1, 1);
    TdtpShape* b = Add(doc, 2, 2);
    a->SetSelected(true);
    b->SetSelected(true);
    const QString good = doc.SelectionToXml();
    auto xml = CreateXmlDocument("");
    xml->ReadFromString(good);
    // The two shapes differ in position, so their encoded images differ and replacing this text
    // damages the second one alone.
    const QString secondImage = xml->Root()->NodesByName("shape")[1]->ValueAsString();
    const QByteArray image = b->AsBinaryString();
    const auto withSecond = [&](const QString& text) {
        QString t = good;
        t.replace(secondImage, text);
        return t;
    };
    const QString cases[] = {
        withSecond(QStringLiteral("@@not base64@@")),
        withSecond(QString()),
        withSecond(QString::fromLatin1(QByteArray("garbage bytes here").toBase64())),
        withSecond(QString::fromLatin1(image.left(image.size() / 2).toBase64())),
        withSecond(QString::fromLatin1(QByteArray("\xff\xff\xff\x7f", 4).toBase64())),
    };
    // Now only b is selected. Had the sound first shape been pasted before the error, the
    // selection and the count would both show it.
    a->SetSelected(false);
    const int undos = doc.UndoCount();
    for (const QString& text : cases) {
        const std::string msg = Message([&] { doc.PasteFromXml(text); });
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(msg.rfind("Corrupt binary data", 0), 0u) << msg;
        EXPECT_EQ(doc.ShapeCount(), 2) << "no shape is left behind";
        EXPECT_FALSE(a->Selected());
        EXPECT_TRUE(b->Selected()) << "the selection stays as it was";
    }
    EXPECT_EQ(doc.UndoCount(), undos);
    // Through Paste the error reaches the caller and the undo group still closes.
    doc.SetUseClipboard(false);
    doc.SetInternalClipboard(cases[0]);
    EXPECT_EQ(Message([&] { doc.Paste(); }).rfind("Corrupt binary data", 0), 0u);
    // Both counters must be back at 0 although Paste was left by an exception. A group left open
    // would swallow later edits into the same undo step.
    EXPECT_EQ(doc.UndoNestCount(), 0);
    EXPECT_EQ(doc.UpdateNestCount(), 0);
}

} // namespace

// Seeds for the clipboard fuzz target; run by hand with PLAKORA_SEED_DIR set and
//     --gtest_also_run_disabled_tests --gtest_filter='*WriteClipboardFuzzSeeds'
TEST_F(Clipboard, DISABLED_WriteClipboardFuzzSeeds)
{
    const QByteArray dir = qgetenv("PLAKORA_SEED_DIR");
    // Without the variable the test stops before it writes anything.
    ASSERT_FALSE(dir.isEmpty());
    const QString sub = QString::fromUtf8(dir) + QStringLiteral("/fuzz_clipboard");
    QDir().mkpath(sub);
    // A failed ASSERT leaves only the lambda, so one file that cannot be opened fails the test but
    // the remaining seeds are still written.
    auto write = [&](const char* name, const QString& text) {
        QFile f(sub + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };
    TdtpDocument d;
    TdtpShape* a = Add(d, 10, 10);
    TdtpShape* b = Add(d, 40, 20, 15, 15);
    // The rotation makes the second shape differ from the first in more than its bounds, which
    // gives the seeds more variety.
    b->SetDocAngle(30);
    a->SetSelected(true);
    b->SetSelected(true);
    write("two_shapes.xml", d.SelectionToXml());
    SelectOnly(d, a);
    write("one_shape.xml", d.SelectionToXml());
    // Written by hand because SelectionToXml returns an empty string when nothing is selected, and
    // not an empty Selection element.
    write("empty.xml", QStringLiteral("<?xml version=\"1.0\"?><Selection></Selection>"));
}
