// The shape base: class registry, SessionRef numbering, the child list and the change
// protocol.
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// A shape class of the tests' own, registered like any shape kind.
class TTestShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TTestShape)
};
DTP_IMPLEMENT_SHAPE_CLASS(TTestShape)

class TOtherShape : public TdtpShape
{
    // The fixture does not register this class. The AssignEvents test builds it directly, to get a
    // child whose class differs from TTestShape at the same place in the tree.
    DTP_SHAPE_CLASS(TOtherShape)
};
DTP_IMPLEMENT_SHAPE_CLASS(TOtherShape)

std::unique_ptr<TdtpShape> MakeShape(const char* name = "")
{
    // The name is set while the shape has no document, so naming it leaves no undo entry. The undo
    // test relies on this when it expects exactly one entry after one ShapeAdd.
    auto s = std::make_unique<TTestShape>();
    s->SetName(name);
    return s;
}

struct Registry : ::testing::Test
{
    // Runs before each Registry test, so in one process the same class is registered repeatedly.
    // That works because a repeated registration adds no entry, which
    // RegisteringTwiceKeepsOneEntry checks.
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeClass(TTestShape::StaticClass());
    }
};

} // namespace

TEST_F(Registry, CreatesByExactNameAndFallsBackToTheBase)
{
    EXPECT_EQ(FindShapeClass("TdtpPage"), TdtpPage::StaticClass());
    EXPECT_EQ(FindShapeClass("TTestShape"), TTestShape::StaticClass());
    // Names are compared with case; unknown names give the base class.
    EXPECT_EQ(FindShapeClass("tdtppage"), TdtpShape::StaticClass());
    EXPECT_EQ(FindShapeClass("TdtpNoSuchShape"), TdtpShape::StaticClass());
    EXPECT_EQ(FindShapeClass(""), TdtpShape::StaticClass());

    auto page = CreateShapeByClassName("TdtpPage");
    ASSERT_NE(dynamic_cast<TdtpPage*>(page.get()), nullptr);
    EXPECT_EQ(page->ClassName(), "TdtpPage");
    // The fallback builds a real base object instead of returning null, and the requested name is
    // not kept: ClassName() reports "TdtpShape", not "TdtpFancyShape".
    auto unknown = CreateShapeByClassName("TdtpFancyShape");
    EXPECT_EQ(unknown->ClassType(), TdtpShape::StaticClass());
    EXPECT_EQ(unknown->ClassName(), "TdtpShape");
}

TEST_F(Registry, RegisteringTwiceKeepsOneEntry)
{
    // Taken after SetUp, when both classes are already listed, so the two calls below are pure
    // repeats and the size must not move.
    const size_t before = RegisteredShapeClasses().size();
    RegisterShapeClass(TTestShape::StaticClass());
    RegisterShapeClass(TdtpPage::StaticClass());
    EXPECT_EQ(RegisteredShapeClasses().size(), before);
    int pages = 0;
    // An equal size alone would not show a page entry that had replaced another one, so the
    // entries with this name are counted too.
    for (const auto& h : RegisteredShapeClasses())
        pages += h.FClassName == "TdtpPage";
    EXPECT_EQ(pages, 1);
}

TEST(ShapeDefaults, ConstructorTable)
{
    TTestShape s;
    EXPECT_TRUE(s.AllowEdit() && s.AllowDelete() && s.AllowResize() && s.AllowMove() &&
                s.AllowRotate() && s.AllowSelect());
    // 0x61 is 0110 0001 in binary, so bits 0, 5 and 6 are set and the others are clear.
    EXPECT_EQ(s.Anchors().Bits(), 0x61);
    EXPECT_EQ(s.MasterAlpha(), 255u);
    EXPECT_TRUE(s.Visible());
    EXPECT_EQ(s.InsertCursor(), -3);
    EXPECT_EQ(s.BHandleEdgeColor(), 0xFFFFFFu);
    EXPECT_EQ(s.DocAngle(), 0.0f);
    EXPECT_EQ(s.DocAngleCos(), 1.0f);
    // Zero means that no document has numbered the shape yet; the first number a document hands
    // out is 1.
    EXPECT_EQ(s.SessionRef(), 0);
    EXPECT_EQ(s.Document(), nullptr);
    EXPECT_EQ(s.Index(), -1);
    EXPECT_EQ(s.DragHandle(), -1);
    EXPECT_FALSE(s.Flipped() || s.Mirrored() || s.MustCache() || s.PreserveAspect() ||
                 s.Preview() || s.HasEffects());
    EXPECT_EQ(s.ScreenDpm(), DefaultDpm);
}

TEST(SessionRef, NumbersAreConsecutivePerDocumentAndNeverReused)
{
    // A new document already has a current page, and that page takes number 1. Shapes added
    // afterwards therefore start at 2, and each document counts separately.
    TdtpDocument a, b;
    TdtpPage* pa = a.CurrentPage();
    TdtpPage* pb = b.CurrentPage();
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(pa->SessionRef(), 1);
    EXPECT_EQ(pb->SessionRef(), 1);

    a.ShapeAdd(MakeShape("one"));
    a.ShapeAdd(MakeShape("two"));
    TdtpShape* one = a.Shapes(0);
    TdtpShape* two = a.Shapes(1);
    EXPECT_EQ(one->SessionRef(), 2);
    EXPECT_EQ(two->SessionRef(), 3);

    // A shape joining with children numbers the whole subtree.
    auto group = MakeShape("group");
    // The inner shape joins while the group is still outside a document, so neither has a number
    // yet. When the group joins, the parent is numbered before its child: 4, then 5.
    group->ShapeAdd(MakeShape("inner"));
    a.ShapeAdd(std::move(group));
    EXPECT_EQ(a.Shapes(2)->SessionRef(), 4);
    EXPECT_EQ(a.Shapes(2)->GetShape(0)->SessionRef(), 5);

    // Leaving keeps the number; joining another document takes that document's next one.
    auto out = a.ShapeExtract(one);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->SessionRef(), 2);
    EXPECT_EQ(out->Document(), nullptr);
    // Document b has used only 1, so the shape gets 2, which happens to equal its old number in a.
    // The 3 given to the next shape shows that b's counter really advanced.
    b.ShapeAdd(std::move(out));
    EXPECT_EQ(b.Shapes(0)->SessionRef(), 2);
    b.ShapeAdd(MakeShape());
    EXPECT_EQ(b.Shapes(1)->SessionRef(), 3);
    // Back into the first document: a fresh number, not the old one.
    auto back = b.ShapeExtract(b.Shapes(0));
    // Document a has handed out 1 to 5, so the returning shape gets 6 although its earlier number
    // 2 is free.
    a.ShapeAdd(std::move(back));
    EXPECT_EQ(a.Shapes(a.ShapeCount() - 1)->SessionRef(), 6);
}

TEST(ChildList, ClearStopsAtTheFirstAutoCreatedChild)
{
    TTestShape parent;
    parent.ShapeAdd(MakeShape("0"));
    parent.ShapeAdd(MakeShape("1"));
    parent.ShapeAdd(MakeShape("2"));
    // Only child 0 is marked. Clear() removes 2 and 1 and leaves 0, which fits a walk from the end
    // of the list; a walk from the front that stopped at the mark would remove nothing.
    parent.GetShape(0)->SetAutoCreated(true);
    parent.Clear();
    ASSERT_EQ(parent.ShapeCount(), 1);
    EXPECT_EQ(parent.GetShape(0)->Name(), "0");

    parent.ShapeAdd(MakeShape("1"));
    parent.ShapeAdd(MakeShape("2"));
    // Unlike Clear(), ShapeClear() ignores the auto-created mark, so child 0 goes as well.
    parent.ShapeClear();
    EXPECT_EQ(parent.ShapeCount(), 0);
}

TEST(ChildList, IndexOperationsIgnoreBadArguments)
{
    TTestShape parent;
    // ShapeAdd returns the index of the new child, and -1 when there is nothing to add. The null
    // insert below must not leave an empty slot either, which the count of 2 further down
    // confirms.
    EXPECT_EQ(parent.ShapeAdd(nullptr), -1);
    parent.ShapeInsert(0, nullptr);
    EXPECT_EQ(parent.ShapeExtract(nullptr), nullptr);
    EXPECT_EQ(parent.ShapeRemove(nullptr), -1);
    parent.ShapeAdd(MakeShape("a"));
    parent.ShapeAdd(MakeShape("b"));
    parent.ShapeDelete(5);
    parent.ShapeDelete(-1);
    parent.ShapeExchange(0, 7);
    EXPECT_EQ(parent.GetShape(2), nullptr);
    EXPECT_EQ(parent.GetShape(-1), nullptr);
    ASSERT_EQ(parent.ShapeCount(), 2);

    TTestShape stranger;
    // The stranger lives on the stack and has no parent here, so the list must recognise that it
    // does not own it and leave it alone.
    EXPECT_EQ(parent.ShapeRemove(&stranger), -1);
    EXPECT_EQ(parent.ShapeExtract(&stranger), nullptr);

    parent.ShapeExchange(0, 1);
    EXPECT_EQ(parent.GetShape(0)->Name(), "b");
    EXPECT_EQ(parent.GetShape(1)->Index(), 1);
    EXPECT_EQ(parent.GetShape(1)->Parent(), &parent);

    // The list is now b, mid, a. ShapeRemove then returns 0, the index the removed child had, and
    // mid moves down into that place.
    parent.ShapeInsert(1, MakeShape("mid"));
    EXPECT_EQ(parent.GetShape(1)->Name(), "mid");
    EXPECT_EQ(parent.ShapeRemove(parent.GetShape(0)), 0);
    EXPECT_EQ(parent.GetShape(0)->Name(), "mid");
}

TEST(ChildList, AddRecordsTheNewIndexAsUndoText)
{
    TdtpDocument doc;
    TdtpPage* page = doc.CurrentPage();
    EXPECT_EQ(doc.UndoCount(), 0);
    doc.ShapeAdd(MakeShape());
    ASSERT_EQ(doc.UndoCount(), 1);
    // The entry holds the reverse of the edit: adding a child records a delete command. Ref names
    // the parent page whose list changed, and Value is the child's index in that list, written as
    // text.
    const TdtpCommand* c = doc.UndoItem(0);
    EXPECT_EQ(c->Command(), cmdShapeDelete);
    EXPECT_EQ(c->Ref(), page->SessionRef());
    EXPECT_EQ(c->Prop(), "");
    EXPECT_EQ(c->Value(), "0");
    doc.ShapeAdd(MakeShape());
    EXPECT_EQ(doc.UndoItem(1)->Value(), "1");
    // An insert records the index where the child landed, so the third entry holds "0" even though
    // the page already had two children.
    page->ShapeInsert(0, MakeShape());
    EXPECT_EQ(doc.UndoItem(2)->Value(), "0");
}

TEST(ChangeProtocol, UpdateBracketFoldsChangesIntoOne)
{
    TdtpDocument doc;
    doc.ShapeAdd(MakeShape());
    TdtpShape* s = doc.Shapes(0);
    int changes = 0;
    s->OnChange = [&](TdtpShape* sender) {
        EXPECT_EQ(sender, s);
        ++changes;
    };
    s->BeginUpdate();
    s->SetName("x");
    s->SetMasterAlpha(100);
    EXPECT_EQ(changes, 0);
    s->EndUpdate();
    EXPECT_EQ(changes, 1);
    // A bracket with no change fires nothing.
    s->BeginUpdate();
    s->EndUpdate();
    EXPECT_EQ(changes, 1);
    // Nested brackets fire at the outermost end only.
    s->BeginUpdate();
    s->BeginUpdate();
    s->SetName("y");
    // The update count drops from 2 to 1 here, so the name change stays pending until the outer
    // EndUpdate brings it to 0.
    s->EndUpdate();
    EXPECT_EQ(changes, 1);
    s->EndUpdate();
    EXPECT_EQ(changes, 2);
}

TEST(ChangeProtocol, EndUpdateUnderflowRaisesAndStaysNegative)
{
    TTestShape s;
    try {
        // The count is lowered before the exception is raised and is not restored, so it reads -1
        // afterwards. If nothing is thrown, FAIL() ends the test on the next line.
        s.EndUpdate();
        FAIL() << "no exception";
    } catch (const EDtpError& e) {
        EXPECT_EQ(e.Message(), "EndUpdate called more often than BeginUpdate");
    }
    EXPECT_EQ(s.UpdateCount(), -1);
}

TEST(ChangeProtocol, NothingHappensWhileTheDocumentLoads)
{
    TdtpDocument doc;
    doc.ShapeAdd(MakeShape());
    TdtpShape* s = doc.Shapes(0);
    // Clears the modified state after the setup, so that the checks made during loading start from
    // a known false.
    doc.SetModified(false);
    int changes = 0, docChanges = 0;
    s->OnChange = [&](TdtpShape*) { ++changes; };
    doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) { ++docChanges; };
    doc.BeginLoading();
    doc.BeginLoading();
    doc.EndLoading(); // an inner load ending must not end the outer one
    s->SetName("loaded");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(docChanges, 0);
    EXPECT_FALSE(s->Modified());
    EXPECT_FALSE(doc.Modified());
    // Changes made while loading are dropped, not saved up: the rename to "loaded" is not reported
    // here, so the counters reach 1, not 2, after the next rename.
    doc.EndLoading();
    s->SetName("edited");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(docChanges, 1);
    EXPECT_TRUE(s->Modified());
    EXPECT_TRUE(doc.Modified());
    EXPECT_TRUE(doc.CurrentPage()->Modified());
}

TEST(ChangeProtocol, ModifiedPropagatesUpAndClearsDown)
{
    TdtpDocument doc;
    auto group = MakeShape("g");
    group->ShapeAdd(MakeShape("child"));
    doc.ShapeAdd(std::move(group));
    TdtpShape* g = doc.Shapes(0);
    TdtpShape* child = g->GetShape(0);
    doc.SetModified(false);
    EXPECT_FALSE(g->Modified());
    EXPECT_FALSE(child->Modified());
    EXPECT_FALSE(doc.CurrentPage()->Modified());

    child->SetModified(true);
    EXPECT_TRUE(g->Modified());
    EXPECT_TRUE(doc.CurrentPage()->Modified());
    EXPECT_TRUE(doc.CurrentPage()->IsThumbnailModified());
    EXPECT_TRUE(doc.Modified());

    // Clearing reaches the group's children but does not climb, so the page stays modified even
    // though its only shape no longer is.
    g->SetModified(false);
    EXPECT_FALSE(child->Modified());
    EXPECT_TRUE(doc.CurrentPage()->Modified());
}

TEST(Selection, RefusedWithoutAllowSelectAndDroppedWhenHidden)
{
    TdtpDocument doc;
    doc.ShapeAdd(MakeShape("a"));
    TdtpShape* s = doc.Shapes(0);
    int selectionEvents = 0;
    doc.OnSelectionChanged = [&](TdtpDocument*) { ++selectionEvents; };
    s->SetAllowSelect(false);
    // The refusal is silent: the flag stays false and no selection event fires.
    s->SetSelected(true);
    EXPECT_FALSE(s->Selected());
    EXPECT_EQ(selectionEvents, 0);
    s->SetAllowSelect(true);
    s->SetSelected(true);
    EXPECT_TRUE(s->Selected());
    EXPECT_EQ(selectionEvents, 1);
    s->SetSelected(true); // no change, no event
    EXPECT_EQ(selectionEvents, 1);
    // Hiding a selected shape also deselects it, and that counts as a selection change, which
    // takes the event count from 1 to 2.
    s->SetVisible(false);
    EXPECT_FALSE(s->Selected());
    EXPECT_FALSE(s->Visible());
    EXPECT_EQ(selectionEvents, 2);
}

TEST(AssignEvents, SkipsTheSubtreeOfAChildOfAnotherClass)
{
    // Both trees have the same form: a root with three children, the second holding one child of
    // its own. The flag changes only the class of that second child.
    auto build = [](bool otherSecond) {
        auto root = MakeShape("root");
        root->ShapeAdd(MakeShape("c0"));
        std::unique_ptr<TdtpShape> second;
        if (otherSecond)
            second = std::make_unique<TOtherShape>();
        else
            second = MakeShape("c1");
        second->ShapeAdd(MakeShape("c1.0"));
        root->ShapeAdd(std::move(second));
        root->ShapeAdd(MakeShape("c2"));
        return root;
    };
    auto source = build(true);
    int fired = 0;
    std::function<void(TdtpShape*)> tag = [&](TdtpShape*) { ++fired; };
    for (TdtpShape* s : {source.get(), source->GetShape(0), source->GetShape(1),
                         source->GetShape(1)->GetShape(0), source->GetShape(2)})
        s->OnChange = tag;

    auto target = build(false);
    // Children are paired by position. At index 1 the classes differ, so that child and everything
    // below it are skipped, even though the grandchildren are both TTestShape. The walk then goes
    // on to index 2.
    target->AssignEvents(source.get());
    EXPECT_TRUE(bool(target->OnChange));
    EXPECT_TRUE(bool(target->GetShape(0)->OnChange));
    EXPECT_FALSE(bool(target->GetShape(1)->OnChange));
    EXPECT_FALSE(bool(target->GetShape(1)->GetShape(0)->OnChange));
    EXPECT_TRUE(bool(target->GetShape(2)->OnChange));
}

TEST(ChildList, DeleteAndExtractLeaveNoDanglingDocumentReferences)
{
    TdtpDocument doc;
    auto group = MakeShape("g");
    group->ShapeAdd(MakeShape("inner"));
    doc.ShapeAdd(std::move(group));
    doc.ShapeAdd(MakeShape("b"));
    // The document owns the shapes from here on. These raw pointers serve to reach them while they
    // live, and later only as addresses to compare.
    TdtpShape* g = doc.Shapes(0);
    TdtpShape* inner = g->GetShape(0);
    TdtpShape* b = doc.Shapes(1);

    std::vector<TdtpShape*> destroyed;
    doc.OnShapeDestroy = [&](TdtpDocument*, TdtpShape* s) { destroyed.push_back(s); };

    // Extracting: the edited, dragged and hint references inside the group are cleared.
    doc.SetEditedShape(inner);
    // The references point partly at the group itself and partly at its child, so extraction has
    // to clear them for the whole subtree, not just for the shape being taken out.
    doc.SetDraggedShape(g);
    doc.SetHintShape(inner);
    doc.AddToSelection(g);
    EXPECT_EQ(doc.FocusedShape(), g);
    auto out = doc.ShapeExtract(g);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->Selected());
    EXPECT_EQ(doc.EditedShape(), nullptr);
    EXPECT_EQ(doc.DraggedShape(), nullptr);
    EXPECT_EQ(doc.HintShape(), nullptr);
    EXPECT_EQ(doc.FocusedShape(), nullptr);
    EXPECT_TRUE(destroyed.empty()) << "an extracted shape is not destroyed";
    out.reset(); // the caller frees it; nothing in the document may point at it

    // Deleting: references go and OnShapeDestroy fires.
    doc.SetEditedShape(b);
    doc.SetDraggedShape(b);
    doc.AddToSelection(b);
    // With the group gone, b has moved from index 1 to 0.
    doc.ShapeDelete(0);
    EXPECT_EQ(doc.ShapeCount(), 0);
    EXPECT_EQ(doc.EditedShape(), nullptr);
    EXPECT_EQ(doc.DraggedShape(), nullptr);
    EXPECT_EQ(doc.FocusedShape(), nullptr);
    ASSERT_EQ(destroyed.size(), 1u);
    // The shape is already destroyed, so only its address is compared; reading through either
    // pointer would be invalid.
    EXPECT_EQ(destroyed[0], b);
}
