// The page list, the current page with lazy loading, and selection and focus.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUndoStepPage.h"
#include "engine/storage/sdStorage.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace plakora;

namespace {

// The page belongs to no document yet. PageAdd or PageInsert takes it over through the unique_ptr.
std::unique_ptr<TdtpPage> NamedPage(const char* name)
{
    auto p = std::make_unique<TdtpPage>();
    p->SetName(name);
    return p;
}

// Names of the pages in order, "*" marking the current one.
std::string Layout(const TdtpDocument& d)
{
    std::string s;
    for (int i = 0; i < d.PageCount(); ++i) {
        if (!s.empty()) s += ' ';
        s += d.Pages(i)->Name().toStdString();
        if (i == d.CurrentPageIndex()) s += '*';
    }
    return s;
}

// The marker returned when nothing is thrown can't equal an expected message, so a missing
// exception fails the comparison.
std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EDtpError& e) {
        return e.Message().toStdString();
    }
    return "<no exception>";
}

// A document whose pages are A B C, with the given one current.
void ThreePages(TdtpDocument& d, int current)
{
    // Expects a fresh document, whose single page becomes A. PageAdd leaves the current page
    // alone, so the index is set last, once all three pages exist.
    d.Pages(0)->SetName("A");
    d.PageAdd(NamedPage("B"));
    d.PageAdd(NamedPage("C"));
    d.SetCurrentPageIndex(current);
}

} // namespace

TEST(DocumentPages, AddKeepsTheCurrentPageAndUsesTheDefaults)
{
    TdtpDocument d;
    d.SetDefaultPageWidth(85);
    d.SetDefaultPageHeight(55);
    d.Pages(0)->SetName("A");
    std::vector<TdtpPage*> changed;
    d.OnPageChanged = [&](TdtpDocument*, TdtpPage* p) { changed.push_back(p); };
    // A nil page asks the document to build one from its defaults, 85 x 55 here. The result is the
    // new page's index.
    EXPECT_EQ(d.PageAdd(nullptr), 1);
    EXPECT_EQ(d.CurrentPageIndex(), 0);
    EXPECT_EQ(d.Pages(1)->PageWidth(), 85.0f);
    EXPECT_EQ(d.Pages(1)->PageHeight(), 55.0f);
    EXPECT_EQ(d.Pages(1)->Document(), &d);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], d.Pages(1));
    // A page without a name of its own is named by its position counted from one: index 1 gives
    // "Page 2".
    EXPECT_EQ(d.Pages(1)->Name(), "Page 2");
}

TEST(DocumentPages, InsertTable)
{
    // Unlike PageAdd, PageInsert makes the new page current whichever page was current before.
    // Position 3, just past the last page, is valid and appends.
    struct Case
    {
        int current, at;
        const char* after;
    } cases[] = {
        {0, 0, "N* A B C"},
        {0, 3, "A B C N*"},
        {2, 1, "A N* B C"},
        {1, 2, "A B N* C"},
    };
    for (const auto& c : cases) {
        TdtpDocument d;
        ThreePages(d, c.current);
        // Building the three pages may have set the flag, so it is cleared right before the call
        // under test.
        d.SetModified(false);
        d.PageInsert(c.at, NamedPage("N"));
        EXPECT_EQ(Layout(d), c.after) << "insert at " << c.at;
        EXPECT_FALSE(d.Modified()) << "inserting leaves Modified as it was";
    }
    TdtpDocument d;
    // Valid positions run from 0 to PageCount. With one page, -1 and 2 are refused and the count
    // stays at 1, while position 1 is accepted.
    EXPECT_EQ(Message([&] { d.PageInsert(-1, nullptr); }), "Cannot insert a page at that position");
    EXPECT_EQ(Message([&] { d.PageInsert(2, nullptr); }), "Cannot insert a page at that position");
    EXPECT_EQ(d.PageCount(), 1);
    d.PageInsert(1, nullptr);
    EXPECT_EQ(d.Pages(1)->PageWidth(), 210.0f) << "a new inserted page has the page's own size";
}

TEST(DocumentPages, DeleteAndExtractTable)
{
    struct Case
    {
        int current, index;
        const char* after;
    } cases[] = {
        {0, 0, "B* C"},                   // current, not last: the next page becomes current
        {2, 2, "A B*"},                   // current and last: back by one
        {2, 0, "B C*"},                   // before the current: the same page stays current
        {0, 2, "A* B"},                   // after the current: nothing moves
        {1, 1, "A C*"}, {1, 7, "A B* C"}, // invalid: ignored
    };
    // Deleting and extracting must leave the document in the same state, so both run through one
    // table. They differ in who gets the page.
    for (bool extract : {false, true}) {
        for (const auto& c : cases) {
            TdtpDocument d;
            ThreePages(d, c.current);
            d.SetModified(false);
            if (extract) {
                auto page = d.PageExtract(c.index);
                // Index 7 is the one invalid row. It gives a null pointer and no exception.
                EXPECT_EQ(page != nullptr, c.index < 3);
                if (page) {
                    // The page still points to its document after it has left the list, so it must
                    // not outlive d. Here it is destroyed at the end of this block.
                    EXPECT_EQ(page->Document(), &d) << "an extracted page still names its document";
                }
            } else {
                d.PageDelete(c.index);
            }
            EXPECT_EQ(Layout(d), c.after) << (extract ? "extract " : "delete ") << c.index;
            // Just a real removal marks the document modified. The ignored index 7 leaves the flag
            // clear.
            EXPECT_EQ(d.Modified(), c.index < 3);
            // The current page is wired to the document again (it reports resizes).
            ASSERT_NE(d.CurrentPage(), nullptr);
            // Exactly one page, the current one, carries the resize handler. A handler left on
            // another page would let a page that is not shown report its resizes.
            EXPECT_TRUE(bool(d.CurrentPage()->OnResize));
            for (int i = 0; i < d.PageCount(); ++i)
                if (i != d.CurrentPageIndex()) {
                    EXPECT_FALSE(bool(d.Pages(i)->OnResize)) << i;
                }
        }
    }
}

TEST(DocumentPages, DeletingTheCurrentPageClearsItsShapeReferences)
{
    TdtpDocument d;
    ThreePages(d, 1);
    d.ShapeAdd(std::make_unique<TdtpShape>());
    TdtpShape* s = d.Shapes(0);
    // The document keeps plain pointers to shapes and pages. Once page B and its shape are gone
    // these would dangle, so the delete has to reset all four.
    d.SetEditedShape(s);
    d.SetDraggedShape(s);
    d.SetHintShape(s);
    d.SetClipboardPage(d.CurrentPage());
    d.PageDelete(1);
    EXPECT_EQ(d.EditedShape(), nullptr);
    EXPECT_EQ(d.DraggedShape(), nullptr);
    EXPECT_EQ(d.HintShape(), nullptr);
    EXPECT_EQ(d.ClipboardPage(), nullptr);
    EXPECT_EQ(Layout(d), "A C*");
}

TEST(DocumentPages, MoveTable)
{
    // The moved page becomes current, even though B was current before. A target out of range is
    // brought to the nearest end, 9 to the last place and -4 to the first. An invalid source, or a
    // move onto itself, changes nothing.
    struct Case
    {
        int from, to;
        const char* after;
    } cases[] = {
        {0, 2, "B C A*"}, {2, 0, "C* A B"},  {1, 1, "A B* C"},
        {0, 9, "B C A*"}, {2, -4, "C* A B"}, {5, 0, "A B* C"},
    };
    for (const auto& c : cases) {
        TdtpDocument d;
        ThreePages(d, 1);
        d.PageMove(c.from, c.to);
        EXPECT_EQ(Layout(d), c.after) << c.from << " -> " << c.to;
    }
}

TEST(DocumentPages, CopyPlacesTheCopyByTheIndexRules)
{
    {
        TdtpDocument d;
        d.Pages(0)->SetName("A");
        // With source and target equal, the copy goes behind its original and becomes current.
        d.PageCopy(0, 0);
        EXPECT_EQ(Layout(d), "A A*");
        EXPECT_NE(d.Pages(0), d.Pages(1));
    }
    {
        TdtpDocument d;
        d.Pages(0)->SetName("A");
        d.PageAdd(NamedPage("B"));
        // With a different target the copy takes that very place: B's copy lands at 0 and the
        // other pages move up.
        d.PageCopy(1, 0);
        EXPECT_EQ(Layout(d), "B* A B");
        // Index 1 is now A. A target past the end appends the copy.
        d.PageCopy(1, 99);
        EXPECT_EQ(Layout(d), "B A B A*");
        d.PageCopy(7, 0); // invalid source: nothing
        EXPECT_EQ(d.PageCount(), 4);
    }
}

TEST(DocumentPages, CopyCarriesTheContentAndNewSessionRefs)
{
    TdtpDocument d;
    TdtpPage* p = d.CurrentPage();
    // Gives the page values of its own, so the copy must also come out as a page that no longer
    // follows the defaults.
    p->SetMarginLeft(3);
    p->SetPageWidth(91);
    auto s = std::make_unique<TdtpShape>();
    s->SetName("logo");
    s->SetDocBounds(5, 6, 7, 8);
    d.ShapeAdd(std::move(s));
    // Read from the document, because s was emptied by the move.
    const int32_t original = d.Shapes(0)->SessionRef();
    d.PageCopy(0, 0);
    TdtpPage* copy = d.Pages(1);
    ASSERT_EQ(d.CurrentPage(), copy);
    EXPECT_FALSE(copy->IsDefaultPage());
    EXPECT_EQ(copy->MarginLeft(), 3.0f);
    EXPECT_EQ(copy->PageWidth(), 91.0f);
    ASSERT_EQ(copy->ShapeCount(), 1);
    EXPECT_EQ(copy->GetShape(0)->Name(), "logo");
    // The bounds were given as left, top, width and height: 5 + 7 = 12 and 6 + 8 = 14.
    EXPECT_EQ(copy->GetShape(0)->DocRect(), (TFloatRect{5, 6, 12, 14}));
    // References are handed out in rising order. The copied shape needs its own, because undo
    // commands find their shape by this number.
    EXPECT_GT(copy->GetShape(0)->SessionRef(), original);
    EXPECT_NE(copy->SessionRef(), p->SessionRef());
}

TEST(DocumentPages, PageCountBounds)
{
    TdtpDocument d;
    d.SetPageCount(3);
    EXPECT_EQ(d.PageCount(), 3);
    // The limits are 0 and 25. A refused count throws and leaves the three pages as they were.
    EXPECT_EQ(Message([&] { d.SetPageCount(26); }), "Invalid page count");
    EXPECT_EQ(Message([&] { d.SetPageCount(-1); }), "Invalid page count");
    EXPECT_EQ(d.PageCount(), 3);
    d.SetPageCount(25);
    EXPECT_EQ(d.PageCount(), 25);
    d.SetPageCount(0);
    EXPECT_EQ(d.PageCount(), 0);
    // Here the index stays at 0 although no page is left, whereas Clear sets it to -1. Test
    // CurrentPage() for nil and don't rely on the index.
    EXPECT_EQ(d.CurrentPageIndex(), 0);
    EXPECT_EQ(d.CurrentPage(), nullptr);
    EXPECT_EQ(d.ShapeCount(), 0);
    // With no page to take the shape the result is -1, and no exception is thrown.
    EXPECT_EQ(d.ShapeAdd(std::make_unique<TdtpShape>()), -1);
    // Adding a page again makes it current even though the stale index was 0.
    d.PageAdd(nullptr);
    ASSERT_NE(d.CurrentPage(), nullptr);
    // The resize handler shows that the new page was really made current, not merely reached
    // through the old index.
    EXPECT_TRUE(bool(d.CurrentPage()->OnResize));
}

TEST(DocumentPages, CurrentPageChangeLoadsLazilyAndAlwaysReports)
{
    TdtpDocument d;
    d.PageAdd(nullptr);
    d.PageAdd(nullptr);
    // Stored page content, as an archive read leaves it: the pages are not loaded yet.
    for (int k = 1; k <= 3; ++k)
        d.Archive()->StreamWrite(
            TdtpDocument::PageEntryName(k),
            QStringLiteral("<Page Index=\"%1\"><Name>P%1</Name></Page>").arg(k).toUtf8());
    // Makes the next use read the page from the archive. Entry names count from 1 and pages from
    // 0, so Pages(0) reads the entry with the name P1.
    for (int i = 0; i < 3; ++i)
        d.Pages(i)->SetIsLoaded(false);
    std::vector<TdtpPage*> changed;
    d.OnPageChanged = [&](TdtpDocument*, TdtpPage* p) { changed.push_back(p); };

    // Same index: one report, and the unloaded current page is read.
    d.SetCurrentPageIndex(0);
    EXPECT_EQ(changed, std::vector<TdtpPage*>{d.Pages(0)});
    EXPECT_TRUE(d.Pages(0)->IsLoaded());
    EXPECT_EQ(d.Pages(0)->Name(), "P1");
    EXPECT_FALSE(d.Pages(1)->IsLoaded());
    // The loading state lasts only for the read itself and is off again when the call returns.
    EXPECT_FALSE(d.IsLoading());

    changed.clear();
    d.SetCurrentPageIndex(1);
    // A real change reports twice: first the page being left, then the page now current.
    EXPECT_EQ(changed, (std::vector<TdtpPage*>{d.Pages(0), d.Pages(1)}));
    EXPECT_EQ(d.Pages(1)->Name(), "P2");
    // Changing the name on the loaded page is not undone by switching back and forth.
    d.Pages(1)->SetName("edited");
    d.SetCurrentPageIndex(0);
    d.SetCurrentPageIndex(1);
    EXPECT_EQ(d.Pages(1)->Name(), "edited") << "a page is read once";

    // A page's effective values load it too.
    EXPECT_FALSE(d.Pages(2)->IsLoaded());
    (void)d.Pages(2)->MarginLeft();
    EXPECT_TRUE(d.Pages(2)->IsLoaded());
    EXPECT_EQ(d.Pages(2)->Name(), "P3");
    EXPECT_EQ(d.UndoCount(), 0) << "loading records no undo";

    // -1 is accepted and means no current page. Shape queries then answer as for an empty page.
    d.SetCurrentPageIndex(-1);
    EXPECT_EQ(d.CurrentPage(), nullptr);
    EXPECT_EQ(d.ShapeCount(), 0);
}

TEST(DocumentSelection, FocusFollowsTheCurrentPage)
{
    TdtpDocument d;
    d.PageAdd(nullptr);
    d.ShapeAdd(std::make_unique<TdtpShape>());
    d.ShapeAdd(std::make_unique<TdtpShape>());
    d.ShapeAdd(std::make_unique<TdtpShape>());
    TdtpShape* a = d.Shapes(0);
    TdtpShape* c = d.Shapes(2);

    // The upper shape is selected first on purpose: Selection(0) must still be the lower one,
    // because the index follows the z-order and not the order of selecting.
    d.AddToSelection(c);
    d.AddToSelection(a);
    EXPECT_EQ(d.SelectionCount(), 2);
    EXPECT_TRUE(d.HasSelection());
    EXPECT_EQ(d.Selection(0), a) << "counted from the bottom of the z-order";
    // A negative index is treated as 0, while one past the end gives nil.
    EXPECT_EQ(d.Selection(-3), a);
    EXPECT_EQ(d.Selection(1), c);
    EXPECT_EQ(d.Selection(2), nullptr);
    EXPECT_EQ(d.FocusedShape(), a);
    // Adding a selected shape again deselects it, so a caller that wants it selected must check
    // first.
    d.AddToSelection(a); // toggles off; focus stays
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(d.FocusedShape(), a);
    d.AddToSelection(nullptr);

    // Moved to another page: the focus reads nil.
    auto moved = d.ShapeExtract(c);
    d.SetCurrentPageIndex(1);
    d.ShapeAdd(std::move(moved));
    d.SetCurrentPageIndex(0);
    // The shape was toggled off above, so this call selects it again and gives it the focus.
    d.AddToSelection(d.Shapes(0));
    EXPECT_EQ(d.FocusedShape(), d.Shapes(0));
    d.SetCurrentPageIndex(1);
    // The focused shape lies on page 0, so with page 1 current there is no focus to report.
    EXPECT_EQ(d.FocusedShape(), nullptr);

    d.ClearSelection();
    EXPECT_EQ(d.SelectionCount(), 0);
    // Counts across pages: two shapes on page 0 and the moved one on page 1.
    EXPECT_EQ(d.AllShapeCount(), 3);
}

TEST(DocumentSelection, ShapeOperationsReportTheListChange)
{
    TdtpDocument d;
    int listChanges = 0;
    d.OnShapeListChanged = [&](TdtpDocument*) { ++listChanges; };
    d.ShapeAdd(std::make_unique<TdtpShape>());
    d.ShapeAdd(std::make_unique<TdtpShape>());
    d.ShapeExchange(0, 1);
    d.ShapeInsert(0, std::make_unique<TdtpShape>());
    d.ShapeRemove(d.Shapes(0));
    d.ShapeDelete(0);
    // Two adds, an exchange, an insert, a remove and a delete: one report for each call.
    EXPECT_EQ(listChanges, 6);
    d.SetCurrentPageIndex(-1);
    d.ShapeDelete(0);
    EXPECT_EQ(listChanges, 7) << "reported also without a current page";
}

TEST(DocumentUndoPages, AStepNamesThePageItChanges)
{
    // Pages A B C; on A a shape with a child, on B a plain shape. Each case records one
    // step, shows a page and asks which page the step changes.
    struct Case
    {
        const char* Name;
        int RecordOn;
        std::function<void(TdtpDocument&)> Record;
        int Shown;
        int Expected;
    };
    // Adds to the present position, so the value is sure to change. An unchanged value would
    // record no step.
    auto moveFirst = [](TdtpDocument& d) { d.Shapes(0)->SetDocLeft(d.Shapes(0)->DocLeft() + 1); };
    const Case cases[] = {
        {"a shape moved on the page shown", 1, moveFirst, 1, 1},
        {"a shape moved on another page", 1, moveFirst, 0, 1},
        {"a child moved inside a shape of another page", 0,
         [](TdtpDocument& d) { d.Shapes(0)->GetShape(0)->SetDocLeft(7); }, 2, 0},
        {"a shape deleted on another page (the page names the step)", 1,
         [](TdtpDocument& d) { d.ShapeDelete(0); }, 2, 1},
        {"a shape added on another page", 0,
         [](TdtpDocument& d) { d.ShapeAdd(std::make_unique<TdtpShape>()); }, 1, 0},
        {"one step over two pages, one of them shown", 0,
         [](TdtpDocument& d) {
             // While this object lives, both moves go into one step, though they are on different
             // pages. The page shown is among those changed, so it is the answer and the view need
             // not switch.
             const TdtpUndoGroup step(&d);
             d.Shapes(0)->SetDocLeft(3);
             d.Pages(1)->GetShape(0)->SetDocLeft(4);
         },
         1, 1},
        {"the same step with neither shown", 0,
         [](TdtpDocument& d) {
             // The same step seen from page 2, which it does not touch: the answer is now page 0,
             // where its first change was made.
             const TdtpUndoGroup step(&d);
             d.Shapes(0)->SetDocLeft(3);
             d.Pages(1)->GetShape(0)->SetDocLeft(4);
         },
         2, 0},
        {"a page deleted", 0, [](TdtpDocument& d) { d.PageDelete(2); }, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpDocument d;
        ThreePages(d, 0);
        auto parent = std::make_unique<TdtpShape>();
        // The shape inside a shape tests that the page is found through the parent.
        parent->ShapeAdd(std::make_unique<TdtpShape>());
        d.ShapeAdd(std::move(parent));
        d.SetCurrentPageIndex(1);
        d.ShapeAdd(std::make_unique<TdtpShape>());
        d.SetUndoEnabled(true);
        // Clears what the set-up recorded, so that the step under test is the only one and the
        // check for "no step" holds.
        d.UndoClear();
        EXPECT_EQ(UndoStepPageIndex(d, false), -1) << "no step";
        // The page has to be current before recording, because the shape calls in the table work
        // on the current page.
        d.SetCurrentPageIndex(c.RecordOn);
        c.Record(d);
        ASSERT_GT(d.UndoCount(), 0);
        // Keeps the index valid when the recorded step has removed a page.
        d.SetCurrentPageIndex(std::min(c.Shown, d.PageCount() - 1));
        // The flag picks the direction: false asks about the next undo, true about the next redo.
        // A deleted page gives -1, as there is no page to show for it.
        EXPECT_EQ(UndoStepPageIndex(d, false), c.Expected);
        EXPECT_EQ(UndoStepPageIndex(d, true), -1) << "nothing to redo";
        // Undone where it belongs, the same step is the next redo.
        if (c.Expected >= 0) d.SetCurrentPageIndex(c.Expected);
        d.Undo();
        d.SetCurrentPageIndex(std::min(c.Shown, d.PageCount() - 1));
        // Redo changes the same page as the undo did, so the same answer is expected, including
        // the preference for the page shown.
        EXPECT_EQ(UndoStepPageIndex(d, true), c.Expected);
    }
}
