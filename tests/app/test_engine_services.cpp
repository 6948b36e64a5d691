// What the application relies on of the document engine, checked from the application's
// side: the engine's messages, page and container rules, the update and undo brackets with
// their event order, moving shapes between documents, repeated property changes, and the
// small helpers (paper sizes, colours, XML documents, class lookup).
#include "engine/effects/dtpEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/render/dtpGraphics.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"
#include "platform/xml/XmlDocument.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// Turns a thrown EDtpError into its text, so a test can compare messages with a plain EXPECT_EQ.
// Any other exception type passes through and fails the test that called it.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EDtpError& e) {
        return e.Message();
    }
    // A call that wrongly succeeds yields this text, which matches none of the expected messages,
    // so the comparison still fails.
    return "no error";
}

// Googletest builds a new fixture for each test, so page, shape and undo changes made to doc in
// one test never reach the next. The engine set-up in SetUp does run again before each of them,
// within one process.
class EngineServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        doc.SetPageCount(2);
        doc.SetCurrentPageIndex(0);
    }
    // Adds a 10 x 10 rectangle with its top at 5. The raw pointer is taken before the move because
    // the document owns the shape afterwards; it is good only while the document keeps that very
    // object.
    TdtpShape* AddRect(TdtpDocument& d, float left)
    {
        auto r = std::make_unique<TdtpRectangleShape>();
        TdtpShape* p = r.get();
        d.ShapeAdd(std::move(r));
        p->SetDocBounds(left, 5, 10, 10);
        return p;
    }
    TdtpDocument doc;
};

// The length is passed explicitly because the data holds zero bytes, and a QByteArray made from a
// bare C string would end at the first one.
QByteArray Bytes(const char* s, int n)
{
    return QByteArray(s, n);
}

} // namespace

TEST_F(EngineServices, MessagesTheApplicationShows)
{
    QTemporaryDir dir;
    TsdStorage storage;
    TdtpDocument brackets; // a document that takes the unbalanced calls
    struct Case
    {
        const char* What;
        // The calls are only stored here and run later, inside ErrorOf. They capture by reference,
        // so doc, brackets, storage and dir must outlive the loop.
        std::function<void()> Call;
        QString Message;
    };
    const Case cases[] = {
        {"page count above 25", [&] { doc.SetPageCount(26); }, "Invalid page count"},
        {"negative page count", [&] { doc.SetPageCount(-1); }, "Invalid page count"},
        {"unbalanced update", [&] { brackets.EndUpdate(); },
         "EndUpdate called more often than BeginUpdate"},
        {"unbalanced undo", [&] { brackets.EndUndo(); },
         "EndUndo called more often than BeginUndo"},
        {"missing document", [&] { doc.LoadFromFile(dir.filePath("none.pkd")); },
         QString("Cannot find file \"%1\"").arg(dir.filePath("none.pkd"))},
        {"unknown stream", [&] { storage.StreamRead("page"); },
         "Stream \"page\" not found in the storage"},
        {"not a container",
         [&] {
             // QBuffer ignores setData once it is open, so the data goes in first.
             QBuffer b;
             b.setData("NOPE and more bytes than a header");
             b.open(QIODevice::ReadOnly);
             storage.LoadCopyFromStream(b);
         },
         "File is not a storage file"},
        {"future container",
         [&] {
             QBuffer b;
             b.setData(Bytes("STOR\x09\x01\x0e\0\0\0\0\0\0\0\0\0\0\0", 18));
             b.open(QIODevice::ReadOnly);
             storage.LoadCopyFromStream(b);
         },
         "File is wrong (future) version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Gives each case a container with something in it. The last case must stay a failing
        // load: it alone removes this entry again, which is what the zero count after the loop
        // proves.
        storage.StreamWrite("left over", QByteArray("x"));
        EXPECT_EQ(ErrorOf(c.Call), c.Message);
    }
    // After a failed load the container is empty; a missing file loads as empty.
    EXPECT_EQ(storage.StreamCount(), 0);
    // An entry is written first so that the zero below comes from the load and not from the
    // container being empty already.
    storage.StreamWrite("x", QByteArray("1"));
    storage.LoadCopyFromFile(dir.filePath("missing"));
    EXPECT_EQ(storage.StreamCount(), 0);
    EXPECT_EQ(doc.PageCount(), 2); // refused page counts change nothing
}

TEST_F(EngineServices, PagesAndContainerEntries)
{
    // SetUp made two pages, so the valid indexes are 0 and 1; one past the end and a negative
    // index both give null instead of raising an error.
    EXPECT_EQ(doc.Pages(2), nullptr);
    EXPECT_EQ(doc.Pages(-1), nullptr);
    doc.SetPageCount(4);
    EXPECT_EQ(doc.PageCount(), 4);
    EXPECT_FLOAT_EQ(doc.Pages(3)->PageWidth(), doc.DefaultPageWidth());
    doc.SetPageCount(1);
    EXPECT_EQ(doc.PageCount(), 1);
    // Zero is an accepted count, unlike -1. With no current page left, the shape queries must
    // still answer, with 0 and null.
    doc.SetPageCount(0);
    EXPECT_EQ(doc.CurrentPage(), nullptr);
    EXPECT_EQ(doc.ShapeCount(), 0);
    EXPECT_EQ(doc.Shapes(0), nullptr);

    // A new standalone page: A4 with margins of 10.
    TdtpPage page;
    EXPECT_FLOAT_EQ(page.PageWidth(), 210);
    EXPECT_FLOAT_EQ(page.PageHeight(), 297);
    EXPECT_FLOAT_EQ(page.MarginLeft(), 10);

    TsdStorage s;
    s.StreamWrite("Thumb", QByteArray("one"));
    s.StreamWrite("thumb", QByteArray("two")); // the same entry, replaced
    EXPECT_EQ(s.StreamCount(), 1);
    EXPECT_TRUE(s.StreamExists("THUMB"));
    EXPECT_EQ(s.StreamRead("tHuMb"), QByteArray("two"));
    // Deleting an entry that does not exist must pass silently; an exception here would fail the
    // test.
    s.StreamDelete("nothing");
    s.StreamDelete("THUMB");
    EXPECT_FALSE(s.StreamExists("thumb"));
}

TEST_F(EngineServices, UpdateAndUndoBracketsDeferAndGroup)
{
    TdtpShape* a = AddRect(doc, 5);
    TdtpShape* b = AddRect(doc, 25);
    doc.UndoClear();
    std::vector<std::string> events;
    // The handlers are set after the shapes are added, so the list holds only what the bracket
    // below causes.
    doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) { events.push_back("shape"); };
    doc.OnSelectionChanged = [&](TdtpDocument*) { events.push_back("selection"); };
    doc.OnFocusShape = [&](TdtpDocument*, TdtpShape*) { events.push_back("focus"); };
    doc.BeginUpdate();
    // The calls go focus, selection, shape, but the events are expected as shape, selection,
    // focus, once each: EndUpdate delivers them in its own order, not in the order of the changes.
    doc.SetFocusedShape(a);
    a->SetSelected(true);
    a->SetDocLeft(7);
    EXPECT_TRUE(events.empty());
    doc.EndUpdate();
    const std::vector<std::string> order = {"shape", "selection", "focus"};
    EXPECT_EQ(events, order);

    // A nest is undone as one step; BeginUndo opens an update too.
    doc.UndoClear();
    doc.BeginUndo();
    EXPECT_EQ(doc.UpdateNestCount(), 1);
    // Two shapes and two properties change inside the nest, a's left from 7 to 40 and b's top from
    // 5 to 30, so the single Undo below must restore both.
    a->SetDocLeft(40);
    b->SetDocTop(30);
    doc.EndUndo();
    EXPECT_EQ(doc.UpdateNestCount(), 0);
    doc.Undo();
    EXPECT_FLOAT_EQ(a->DocLeft(), 7);
    EXPECT_FLOAT_EQ(b->DocTop(), 5);
    doc.Redo();
    EXPECT_FLOAT_EQ(a->DocLeft(), 40);
    EXPECT_FLOAT_EQ(b->DocTop(), 30);

    // Nothing is recorded while undo is disabled.
    doc.UndoClear();
    doc.DisableUndo();
    // The shape still moves, only no step is kept. Its left is now 1, the value the drag below has
    // to return to.
    a->SetDocLeft(1);
    doc.EnableUndo();
    EXPECT_EQ(doc.UndoCount(), 0);

    // A drag that sets one property again and again leaves one step, back to before it.
    for (float x : {10.f, 11.f, 12.f, 13.f}) {
        // Called before every change, as it concerns the next one. The first pass records the step
        // from 1 to 10; 11, 12 and 13 add none, so one Undo leads from 13 to 1 and leaves the
        // count at 0.
        a->NextUndoNoRepeatedPropertyChange();
        a->SetDocLeft(x);
    }
    doc.Undo();
    EXPECT_FLOAT_EQ(a->DocLeft(), 1);
    EXPECT_EQ(doc.UndoCount(), 0);
}

TEST_F(EngineServices, ArrangeCommandsAreOneStepEach)
{
    struct Case
    {
        const char* What;
        void (TdtpDocument::*Command)();
        // Expected left edges, worked out from the selection's span of 5 to 55: right gives 55 -
        // 10 = 45, centre gives 30 - 5 = 25.
        float Lefts[3];
    };
    // Three 10 mm shapes at 5, 25 and 45 mm.
    const Case cases[] = {
        {"left", &TdtpDocument::AlignLeft, {5, 5, 5}},
        {"right", &TdtpDocument::AlignRight, {45, 45, 45}},
        {"centre", &TdtpDocument::AlignCenter, {25, 25, 25}},
    };
    // Braced initialisers run left to right, so s[i] is added at z-order index i with its left at
    // 5 + 20 * i. The checks below depend on both.
    TdtpShape* s[3] = {AddRect(doc, 5), AddRect(doc, 25), AddRect(doc, 45)};
    for (TdtpShape* p : s)
        p->SetSelected(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        doc.UndoClear();
        (doc.*c.Command)();
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(s[i]->DocLeft(), c.Lefts[i]);
        doc.Undo(); // the whole command at once
        // An empty undo list after one Undo shows that the command recorded a single step, not one
        // for each shape moved. The positions are then back at the start for the next case.
        EXPECT_EQ(doc.UndoCount(), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(s[i]->DocLeft(), 5 + 20 * float(i));
    }
    // While the document is marked as working, a command is refused with an error. ErrorOf catches
    // it, so EndWorking is reached and the commands below are accepted again.
    doc.BeginWorking(EngineCursors::crHourGlass);
    EXPECT_EQ(ErrorOf([&] { doc.AlignLeft(); }), "Threading error (working already)");
    doc.EndWorking();

    // One place down and up the z-order; a group at the place of its lowest shape.
    doc.ClearSelection();
    s[2]->SetSelected(true);
    doc.MoveBack();
    EXPECT_EQ(s[2]->Index(), 1);
    doc.MoveFront();
    EXPECT_EQ(s[2]->Index(), 2);
    // s[2] is still selected, so this makes two. Grouping them leaves 3 - 2 + 1 = 2 shapes, with
    // the group at index 1, where s[1] was.
    s[1]->SetSelected(true);
    doc.Group();
    EXPECT_EQ(doc.ShapeCount(), 2);
    ASSERT_NE(doc.FocusedShape(), nullptr);
    EXPECT_EQ(doc.FocusedShape()->Index(), 1);
    doc.Undo();
    ASSERT_EQ(doc.ShapeCount(), 3);

    // Deleting keeps what may not be deleted (the undo gave back new shape objects).
    for (int i = 0; i < 3; ++i)
        s[i] = doc.Shapes(i);
    // Starts from no selection, so exactly s[0] and s[1] are up for deletion. Only s[1] goes; s[0]
    // is protected and keeps both its place and its selection, and s[2] was never selected.
    doc.ClearSelection();
    s[0]->SetAllowDelete(false);
    s[0]->SetSelected(true);
    s[1]->SetSelected(true);
    doc.DeleteSelectedShapes();
    EXPECT_EQ(doc.ShapeCount(), 2);
    EXPECT_EQ(doc.Shapes(0), s[0]);
    EXPECT_TRUE(s[0]->Selected());
}

TEST_F(EngineServices, ShapesMoveBetweenDocumentsAsBinaryStrings)
{
    TdtpShape* a = AddRect(doc, 12);
    a->SetName("logo");
    a->SetMasterAlpha(128);
    a->SetDocAngle(30);
    TdtpDocument other;
    other.SetPageCount(1);
    other.SetCurrentPageIndex(0);
    // The target starts with a left of 0 and none of the name, alpha or angle set on the source,
    // so the matches below must come from the string. The existing shape is overwritten in place
    // and its pointer stays in use.
    TdtpShape* copy = AddRect(other, 0);
    copy->SetAsBinaryString(a->AsBinaryString());
    EXPECT_EQ(copy->Name(), "logo");
    EXPECT_EQ(copy->MasterAlpha(), 128u);
    EXPECT_FLOAT_EQ(copy->DocAngle(), 30);
    EXPECT_FLOAT_EQ(copy->DocLeft(), a->DocLeft());
    EXPECT_EQ(copy->ClassName(), a->ClassName());

    // Rotating to the angle it has does nothing; flipping turns to the negated angle.
    doc.UndoClear();
    // The argument is the angle to reach, not an amount to add: 30 on a shape already at 30
    // records no undo step.
    a->DocRotate(30);
    EXPECT_EQ(doc.UndoCount(), 0);
    a->SetFlipped(true);
    EXPECT_TRUE(a->Flipped());
    // The negated angle is kept within the full circle: -30 becomes 360 - 30 = 330.
    EXPECT_FLOAT_EQ(a->DocAngle(), 330);
}

TEST_F(EngineServices, HelpersAndClassLookup)
{
    struct Paper
    {
        const char* Name;
        float W, H;
    };
    const Paper papers[] = {{"A3", 297, 420},
                            {"A4", 210, 297},
                            {"A5", 148, 210},
                            {"Letter", 215.9f, 279.4f},
                            {"SRA3", 320, 450},
                            {"SRA3+", 330, 480},
                            {"Executive", 184.1f, 266.7f},
                            {"SinglePK", 91, 55},
                            {"Custom", 210, 297}};
    // Must be an ASSERT, because the loop indexes papers by the size of PaperSizeInfo. The
    // comparison goes by position, so reordering the engine's table fails as well.
    ASSERT_EQ(PaperSizeInfo.size(), std::size(papers));
    for (size_t i = 0; i < PaperSizeInfo.size(); ++i) {
        EXPECT_STREQ(PaperSizeInfo[i].Name, papers[i].Name);
        EXPECT_FLOAT_EQ(PaperSizeInfo[i].Width, papers[i].W);
        EXPECT_FLOAT_EQ(PaperSizeInfo[i].Height, papers[i].H);
    }

    EXPECT_EQ(ColorToColor32(0x00332211), 0xFF112233u); // red in the lowest byte
    // The way back drops the alpha: 0x80 leaves no trace in the result.
    EXPECT_EQ(Color32ToColor(0x80112233u), 0x00332211);
    // Alpha is clamped to 0..255 rather than wrapped, so -5 gives 00 and 300 gives FF, while 64 is
    // stored as hex 40. The colour channels stay as they were.
    EXPECT_EQ(SetColorAlpha(0xFF112233u, -5), 0x00112233u);
    EXPECT_EQ(SetColorAlpha(0x00112233u, 300), 0xFF112233u);
    EXPECT_EQ(SetColorAlpha(0x00112233u, 64), 0x40112233u);
    EXPECT_EQ(AlphaComponent(0x7F000000u), 0x7F);

    auto xml = CreateXmlDocument("");
    const std::string written = xml->WriteToUtf8();
    EXPECT_NE(written.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
    EXPECT_NE(written.find("<>"), std::string::npos);
    EXPECT_NE(written.find("</>"), std::string::npos);

    EXPECT_EQ(FindShapeClass("TdtpRectangleShape"), TdtpRectangleShape::StaticClass());
    // Class names are matched with case, unlike the storage's entry names. A name that is not
    // found gives the base class, not null, and the effect lookup does the same.
    EXPECT_EQ(FindShapeClass("tdtprectangleshape"), TdtpShape::StaticClass());
    EXPECT_EQ(FindShapeClass("NoSuchShape"), TdtpShape::StaticClass());
    EXPECT_EQ(FindEffectClass("NoSuchEffect"), TdtpEffect::StaticClass());
    EXPECT_EQ(DefaultEffectName("TdtpBlurEffect"), "Blur");
}
