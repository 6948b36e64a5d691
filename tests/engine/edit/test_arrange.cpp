// The arrange commands: alignment to each other and to the page, z-order moves, grouping and
// deleting, each one undo step on the selected shapes of the current page.
#include "engine/effects/dtpGroupShape.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/resources/dtpResource.h"
#include "engine/storage/sdStorage.h"

#include "support/QtPrinters.h"
#include "support/ResourceShape.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace plakora;

namespace {

// The left and top of a shape as the tests compare them. Equality is exact, which works because
// the table positions are whole or half numbers that a float holds without rounding.
struct TBox
{
    float l, t;
    bool operator==(const TBox& o) const { return l == o.l && t == o.t; }
};

// Lets a failed comparison of two box maps print readable coordinates; it sits in the same
// namespace as TBox so that the test library finds it by argument lookup.
std::ostream& operator<<(std::ostream& os, const TBox& b)
{
    return os << "(" << b.l << ", " << b.t << ")";
}

// A shape whose picture lives in an archive entry of its document.
class TArchivedShape : public TResourceShapeOf<TdtpShape>
{
    DTP_SHAPE_CLASS(TArchivedShape)
};
DTP_IMPLEMENT_SHAPE_CLASS(TArchivedShape)

struct Arrange : ::testing::Test
{
    // Adds five shapes, A to E, so that index 0 (A) is the bottom of the z-order, then empties the
    // undo list so that Steps() starts at 0. It only adds, so a test that calls it again has to
    // empty the document first.
    void SetUp() override
    {
        InitializeEngine();
        const float boxes[5][4] = {
            {10, 10, 20, 10}, {40, 15, 10, 30}, {20, 50, 30, 20}, {70, 20, 15, 15}, {5, 80, 10, 5}};
        for (int i = 0; i < 5; ++i) {
            auto s = std::make_unique<TdtpShape>();
            s->SetName(QString(QChar('A' + i)));
            s->SetDocBounds(boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3]);
            doc.ShapeAdd(std::move(s));
        }
        doc.UndoClear();
    }
    // Searches the top level of the page from the bottom up; shapes inside a group are not found.
    // Callers mostly use the result unchecked, so the name has to exist.
    TdtpShape* Named(const QString& n) const
    {
        for (int32_t i = 0; i < doc.ShapeCount(); ++i)
            if (doc.Shapes(i)->Name() == n) return doc.Shapes(i);
        return nullptr;
    }
    // Replaces the selection. Each character is taken as a whole name, so "BD" means B and D, and
    // the background "tlo" has to be selected separately.
    void Select(const QString& names)
    {
        doc.ClearSelection();
        for (QChar c : names)
            Named(QString(c))->SetSelected(true);
    }
    // Names from bottom to top. A shape without a name, such as a new group, shows as "?", so
    // grouping B, C and D gives "A?E".
    QString Order() const
    {
        QString o;
        for (int32_t i = 0; i < doc.ShapeCount(); ++i)
            o += doc.Shapes(i)->Name().isEmpty() ? QStringLiteral("?") : doc.Shapes(i)->Name();
        return o;
    }
    // Lists the selected names in z-order, not in the order they were selected.
    QString SelectedNames() const
    {
        QString o;
        for (int32_t i = 0; i < doc.ShapeCount(); ++i)
            if (doc.Shapes(i)->Selected()) o += doc.Shapes(i)->Name();
        return o;
    }
    // Keyed by name, so names must be unique for each shape to be compared. Sizes are not
    // recorded.
    std::map<QString, TBox> Boxes() const
    {
        std::map<QString, TBox> b;
        for (int32_t i = 0; i < doc.ShapeCount(); ++i)
            b[doc.Shapes(i)->Name()] = {doc.Shapes(i)->Left(), doc.Shapes(i)->Top()};
        return b;
    }
    // The session number of each shape by name, taken before and after a command to show that the
    // shapes kept their identity.
    std::map<QString, int32_t> Refs() const
    {
        std::map<QString, int32_t> r;
        for (int32_t i = 0; i < doc.ShapeCount(); ++i)
            r[doc.Shapes(i)->Name()] = doc.Shapes(i)->SessionRef();
        return r;
    }
    // User steps on the undo list (a step starts with a command that does not include the
    // one before).
    int32_t Steps() const
    {
        // Three commands of which the second and third include the one before count as one step,
        // while UndoCount() would say 3.
        int32_t n = 0;
        for (int32_t i = 0; i < doc.UndoCount(); ++i)
            if (!doc.UndoItem(i)->IncludePrev()) ++n;
        return n;
    }
    // Each test gets its own document, but the rows of one table share it.
    TdtpDocument doc;
};

using TCommand = void (TdtpDocument::*)();

} // namespace

TEST_F(Arrange, AlignTable)
{
    struct Row
    {
        const char* name;
        TCommand command;
        const char* selection;
        // Applied before the undo list is cleared, so placing the shapes is not counted as a step.
        std::map<QString, TBox> moves; // set before the command
        const char* locked;
        std::map<QString, TBox> expected; // changed boxes only
    };
    // The centre of A and D is that of their joint extent: 10 to 85 gives 47.5, so A (20 wide)
    // goes to 37.5 and D (15 wide) to 40. An edge off the page is limited to it: lefts of 220 and
    // 300 both become 210. In the last row the locked A still sets the top edge, 10, that C moves
    // to.
    const Row rows[] = {
        {"left of three",
         &TdtpDocument::AlignLeft,
         "ABC",
         {},
         "",
         {{"B", {10, 15}}, {"C", {10, 50}}}},
        {"right of three",
         &TdtpDocument::AlignRight,
         "ABC",
         {},
         "",
         {{"A", {30, 10}}, {"B", {40, 15}}, {"C", {20, 50}}}},
        {"top of three",
         &TdtpDocument::AlignTop,
         "BCD",
         {},
         "",
         {{"C", {20, 15}}, {"D", {70, 15}}}},
        {"bottom of three",
         &TdtpDocument::AlignBottom,
         "BCD",
         {},
         "",
         {{"B", {40, 40}}, {"D", {70, 55}}}},
        {"centre of two",
         &TdtpDocument::AlignCenter,
         "AD",
         {},
         "",
         {{"A", {37.5f, 10}}, {"D", {40, 20}}}},
        {"middle of two",
         &TdtpDocument::AlignMiddle,
         "AE",
         {},
         "",
         {{"A", {10, 42.5f}}, {"E", {5, 45}}}},
        {"one shape aligns to itself", &TdtpDocument::AlignLeft, "B", {}, "", {}},
        {"no selection", &TdtpDocument::AlignRight, "", {}, "", {}},
        {"all right of the page: left edges on the page width",
         &TdtpDocument::AlignLeft,
         "AB",
         {{"A", {220, 10}}, {"B", {300, 15}}},
         "",
         {{"A", {210, 10}}, {"B", {210, 15}}}},
        {"all left of 0: right edges on 0",
         &TdtpDocument::AlignRight,
         "AB",
         {{"A", {-50, 10}}, {"B", {-40, 15}}},
         "",
         {{"A", {-20, 10}}, {"B", {-10, 15}}}},
        {"a locked shape stays but is the reference",
         &TdtpDocument::AlignLeft,
         "BCE",
         {{"E", {30, 80}}},
         "B",
         {{"C", {20, 50}}, {"E", {20, 80}}}},
        {"locked shape leftmost", &TdtpDocument::AlignTop, "AC", {}, "A", {{"C", {20, 10}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The fixture is set up once per test, so each row empties the document and builds the
        // five shapes anew; otherwise moves and locks would carry over to the next row.
        doc.Clear();
        doc.New();
        SetUp();
        for (const auto& [n, b] : r.moves) {
            Named(n)->SetLeft(b.l);
            Named(n)->SetTop(b.t);
        }
        for (QChar c : QString(r.locked))
            Named(QString(c))->SetAllowMove(false);
        // Drops whatever the moves and locks above have recorded, so that Steps() counts the align
        // command alone.
        doc.UndoClear();
        Select(r.selection);
        const auto before = Boxes();
        (doc.*r.command)();
        // Starts from all the boxes and overwrites the ones the row names, so a shape that moves
        // without being listed fails the comparison too.
        auto expected = before;
        for (const auto& [n, b] : r.expected)
            expected[n] = b;
        EXPECT_EQ(Boxes(), expected);
        EXPECT_EQ(SelectedNames(), QString(r.selection));
        // A command that moves nothing, such as one shape aligned to itself, must leave no empty
        // step behind.
        EXPECT_EQ(Steps(), r.expected.empty() ? 0 : 1);
        if (!r.expected.empty()) {
            doc.Undo();
            EXPECT_EQ(Boxes(), before);
            doc.Redo();
            EXPECT_EQ(Boxes(), expected);
        }
    }
}

TEST_F(Arrange, AlignUsesTheBoxesOfRotatedShapes)
{
    Named("C")->DocRotate(30);
    Select("AC");
    // Read before the command, since aligning changes the left edges it is computed from.
    const float ref = std::min(Named("A")->Left(), Named("C")->Left());
    ASSERT_LT(Named("C")->Left(), 20.0f); // the turned box reaches further left
    doc.AlignLeft();
    // A tolerance is used here because the box of a turned shape comes from rounded arithmetic.
    EXPECT_NEAR(Named("A")->Left(), ref, 1e-4);
    EXPECT_NEAR(Named("C")->Left(), ref, 1e-4);
    EXPECT_FLOAT_EQ(Named("C")->DocAngle(), 30);
}

TEST_F(Arrange, PageCentreCommands)
{
    const auto before = Boxes();
    Select("ACE");
    doc.AlignVerticalPageCenter();
    // The block from top 10 to bottom 85 is centred on the 297 mm page, distances kept.
    const float offset = (doc.PageHeight() - 75) / 2 - 10;
    // With a block 75 high the offset is (297 - 75) / 2 - 10 = 101, so A goes from 10 to 111, C
    // from 50 to 151 and E from 80 to 181. The left edges stay.
    for (const char* n : {"A", "C", "E"}) {
        EXPECT_FLOAT_EQ(Named(n)->Top(), before.at(n).t + offset) << n;
        EXPECT_FLOAT_EQ(Named(n)->Left(), before.at(n).l) << n;
    }
    EXPECT_EQ(Boxes().at("B"), before.at("B"));
    EXPECT_EQ(Steps(), 1);
    // The command has closed every update it opened.
    EXPECT_EQ(doc.UpdateNestCount(), 0);

    Select("BD");
    // Unlike in the align commands, a locked shape does not count here: B alone is centred, from
    // left 40 to 100 on a page 210 wide. Centring the block of B and D would have put B at 87.5.
    Named("D")->SetAllowMove(false);
    doc.AlignHorizontalPageCenter();
    EXPECT_FLOAT_EQ((Named("B")->Left() + Named("B")->Right()) / 2, doc.PageWidth() / 2);
    EXPECT_EQ(Boxes().at("D"), before.at("D"));
    EXPECT_EQ(Steps(), 2);
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(Boxes(), before);
}

TEST_F(Arrange, ZOrderTable)
{
    struct Row
    {
        TCommand command;
        const char* name;
        const char* selection;
        const char* expected;
        bool background; // shape A is the page background "tlo"
    };
    // Selected shapes keep their order among themselves. Moving B and D to the front by one lets B
    // pass C and D pass E, giving ACBED; B and C going back pass A as a block, giving BCADE. With
    // a background, D sent to the back stops just above it, giving ADBCE.
    const Row rows[] = {
        {&TdtpDocument::MoveBack, "back one", "C", "ACBDE", false},
        {&TdtpDocument::MoveBack, "back a run as a block", "BC", "BCADE", false},
        {&TdtpDocument::MoveBack, "back at the bottom", "A", "ABCDE", false},
        {&TdtpDocument::MoveBack, "back, nothing selected", "", "ABCDE", false},
        {&TdtpDocument::MoveFront, "front of the bottom one", "A", "BACDE", false},
        {&TdtpDocument::MoveFront, "front at the top", "DE", "ABCDE", false},
        {&TdtpDocument::MoveFront, "front of two apart", "BD", "ACBED", false},
        {&TdtpDocument::MoveToBackground, "to background, two topmost", "DE", "DEABC", false},
        {&TdtpDocument::MoveToBackground, "to background, two apart", "BD", "BDACE", false},
        {&TdtpDocument::MoveToForeground, "to foreground", "AC", "BDEAC", false},
        {&TdtpDocument::MoveToForeground, "to foreground, nothing", "", "ABCDE", false},
        {&TdtpDocument::MoveToBackground, "to background stays above tlo", "C", "ACBDE", true},
        {&TdtpDocument::MoveBack, "never below tlo", "B", "ABCDE", true},
        {&TdtpDocument::MoveFront, "tlo never moves up", "A", "ABCDE", true},
        {&TdtpDocument::MoveToForeground, "tlo stays when selected too", "AC", "ABDEC", true},
        {&TdtpDocument::MoveToBackground, "tlo and another", "AD", "ADBCE", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        doc.Clear();
        doc.New();
        SetUp();
        if (r.background) {
            // From here on A can only be found as "tlo", the value of the reserved name.
            Named("A")->SetName(QString::fromLatin1(ReservedNames::Background));
            Named("tlo")->SetAllowMove(false);
        }
        // Turns "tlo" back into "A" so that the rows can spell each order with five letters, for
        // example "tloCBDE" as "ACBDE".
        auto letters = [&](QString s) {
            return r.background ? s.replace(QLatin1String("tlo"), QLatin1String("A")) : s;
        };
        doc.UndoClear();
        const std::map<QString, int32_t> refs = Refs();
        const auto boxes = Boxes();
        QString sel = QString(r.selection);
        // Select() would look for a shape named A, get null and dereference it, so the letter is
        // taken out and the background selected by its real name below.
        if (r.background) sel.replace(QLatin1Char('A'), QString());
        Select(sel);
        if (r.background && QString(r.selection).contains('A')) Named("tlo")->SetSelected(true);
        const QString selectedBefore = letters(SelectedNames());
        (doc.*r.command)();
        EXPECT_EQ(letters(Order()), QString(r.expected));
        // The shapes themselves stay: the same numbers, selection and places.
        EXPECT_EQ(Refs(), refs);
        EXPECT_EQ(Boxes(), boxes);
        QString selectedAfter = letters(SelectedNames());
        // SelectedNames() follows the z-order, which the command may have changed. Sorting
        // compares which shapes are selected; the earlier list was already alphabetical.
        std::sort(selectedAfter.begin(), selectedAfter.end());
        EXPECT_EQ(selectedAfter, selectedBefore);
        const bool changed = QString(r.expected) != QLatin1String("ABCDE");
        EXPECT_EQ(Steps(), changed ? 1 : 0);
        // Without a change there is no step to undo.
        if (!changed) continue;
        doc.Undo();
        EXPECT_EQ(letters(Order()), QStringLiteral("ABCDE"));
        EXPECT_EQ(Refs(), refs);
        doc.Redo();
        EXPECT_EQ(letters(Order()), QString(r.expected));
    }
}

// X is added at index 5 and moved back to 4, which leaves E at 5. Undoing both steps must restore
// X to its place before the add is taken back, or the shape removed from index 5 would be E.
TEST_F(Arrange, UndoAfterAMoveRemovesTheAddedShapeAndNotItsNeighbour)
{
    auto x = std::make_unique<TdtpShape>();
    x->SetName("X");
    doc.ShapeAdd(std::move(x));
    Select("X");
    doc.MoveBack();
    EXPECT_EQ(Order(), "ABCDXE");
    doc.Undo();
    EXPECT_EQ(Order(), "ABCDEX");
    doc.Undo();
    EXPECT_EQ(Order(), "ABCDE");
    doc.Redo();
    doc.Redo();
    EXPECT_EQ(Order(), "ABCDXE");
}

TEST_F(Arrange, GroupAndUngroupAreOneStepEach)
{
    const auto boxes = Boxes();
    Select("BCD");
    // The group takes the place of its members between A and E, gets the focus and holds them in
    // their former order.
    doc.Group();
    EXPECT_EQ(Order(), "A?E");
    auto* group = dynamic_cast<TdtpGroupShape*>(doc.Shapes(1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(doc.FocusedShape(), group);
    ASSERT_EQ(group->ShapeCount(), 3);
    EXPECT_EQ(group->GetShape(0)->Name(), "B");
    EXPECT_EQ(group->GetShape(2)->Name(), "D");
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(doc.UndoNestCount(), 0);
    doc.Undo();
    EXPECT_EQ(Order(), "ABCDE");
    EXPECT_EQ(Boxes(), boxes);
    doc.Redo();
    EXPECT_EQ(Order(), "A?E");

    // The group is fetched by index again because undo and redo came between, and the earlier
    // pointer may no longer be the shape in the document.
    doc.ClearSelection();
    doc.Shapes(1)->SetSelected(true);
    doc.Ungroup();
    EXPECT_EQ(Order(), "ABCDE");
    EXPECT_EQ(SelectedNames(), "BCD");
    // The members are back on the page with the exact positions they had before grouping.
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(Steps(), 2);
    doc.Undo();
    EXPECT_EQ(Order(), "A?E");
}

TEST_F(Arrange, GroupEdgeCases)
{
    // Grouping an empty selection makes neither a group nor an undo entry.
    doc.ClearSelection();
    doc.Group();
    EXPECT_EQ(Order(), "ABCDE");
    EXPECT_EQ(doc.UndoCount(), 0);

    // The page background stays at the bottom of the page, outside the group.
    Named("A")->SetName(QString::fromLatin1(ReservedNames::Background));
    Select("CD");
    Named("tlo")->SetSelected(true);
    doc.Group();
    // The background, B, the group of C and D, and E make four. Had the background gone into the
    // group, only three would be left.
    ASSERT_EQ(doc.ShapeCount(), 4);
    EXPECT_EQ(doc.Shapes(0)->Name(), "tlo");
    EXPECT_EQ(doc.Shapes(2)->ShapeCount(), 2);
    // Ungroup leaves shapes that are not groups alone.
    doc.ClearSelection();
    Named("B")->SetSelected(true);
    // Compared with the count before, not with 0, because the grouping above is already on the
    // list.
    const int32_t before = doc.UndoCount();
    doc.Ungroup();
    EXPECT_EQ(doc.ShapeCount(), 4);
    EXPECT_EQ(doc.UndoCount(), before);
}

TEST_F(Arrange, GroupingKeepsThePicturesOfTheGroupedShapes)
{
    RegisterShapeClass(TArchivedShape::StaticClass());
    auto owned = std::make_unique<TArchivedShape>();
    TArchivedShape* p = owned.get();
    p->SetName("P");
    doc.ShapeAdd(std::move(owned));
    const QByteArray picture("picture bytes");
    // The storage is chosen before the bytes are loaded, so that loading puts them into an archive
    // entry, whose name then begins with "TMP".
    p->Image.SetStorage(rsArchive);
    p->Image.LoadFromBytes(picture, QStringLiteral(".bin"));
    ASSERT_TRUE(p->Image.ArchiveName().startsWith("TMP"));
    // The picture is read again from its entry after the resource dropped it.
    auto pictureOf = [&](const QString& name) {
        // Looks the shape up by name each time, as an undo may have replaced the object. A failed
        // lookup returns a marker text, which shows up as a mismatch instead of a crash.
        auto* s = dynamic_cast<TArchivedShape*>(Named(name));
        if (!s) return QByteArray("<no such shape>");
        s->Image.Drop();
        return s->Image.Bytes();
    };
    Select("BP");
    doc.Group();
    // Named() does not see into groups, so the grouped shape is checked through the pointer kept
    // from its creation.
    ASSERT_EQ(p->Parent(), doc.FocusedShape());
    p->Image.Drop();
    EXPECT_EQ(p->Image.Bytes(), picture) << "the grouped shape keeps its entry";
    doc.Undo();
    EXPECT_EQ(pictureOf("P"), picture);
    Select("P");
    doc.MoveToBackground();
    EXPECT_EQ(Order(), "PABCDE");
    EXPECT_EQ(pictureOf("P"), picture);
    // Read while the shape still exists; after the deletion the name is needed to ask the archive
    // for the entry.
    const QString entry = static_cast<TArchivedShape*>(Named("P"))->Image.ArchiveName();
    doc.DeleteSelectedShapes();
    EXPECT_FALSE(doc.Archive()->StreamExists(entry)) << "a deleted shape's entry goes";
    // Undo has to bring back the bytes as well as the shape, since the entry was gone from the
    // archive.
    doc.Undo();
    EXPECT_EQ(pictureOf("P"), picture);
}

TEST_F(Arrange, DeleteSelectedShapesKeepsThoseThatMayNotGo)
{
    int shapeChanged = 0;
    doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) { ++shapeChanged; };
    // C is selected but protected, so it stays on the page and stays selected while B and D go.
    Named("C")->SetAllowDelete(false);
    Select("BCD");
    doc.DeleteSelectedShapes();
    EXPECT_EQ(Order(), "ACE");
    EXPECT_EQ(SelectedNames(), "C");
    // Two shapes are deleted, yet the change is reported once for the whole command.
    EXPECT_EQ(shapeChanged, 1);
    EXPECT_EQ(Steps(), 2); // each deleted shape is its own step
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(Order(), "ABCDE");
}

TEST_F(Arrange, EveryCommandIsRefusedWhileWorking)
{
    const TCommand commands[] = {&TdtpDocument::AlignLeft,
                                 &TdtpDocument::AlignCenter,
                                 &TdtpDocument::AlignRight,
                                 &TdtpDocument::AlignTop,
                                 &TdtpDocument::AlignMiddle,
                                 &TdtpDocument::AlignBottom,
                                 &TdtpDocument::AlignVerticalPageCenter,
                                 &TdtpDocument::AlignHorizontalPageCenter,
                                 &TdtpDocument::MoveBack,
                                 &TdtpDocument::MoveFront,
                                 &TdtpDocument::MoveToBackground,
                                 &TdtpDocument::MoveToForeground,
                                 &TdtpDocument::Group,
                                 &TdtpDocument::Ungroup,
                                 &TdtpDocument::DeleteSelectedShapes};
    // With B and D selected, commands such as AlignLeft would have something to move, so the
    // unchanged boxes below show a real refusal.
    Select("BD");
    const auto boxes = Boxes();
    doc.BeginWorking(EngineCursors::crHourGlass);
    for (TCommand c : commands) {
        try {
            (doc.*c)();
            // Reached only if the command returned normally. It records the failure without
            // leaving the loop, so the remaining commands are still tried.
            ADD_FAILURE() << "not refused";
        } catch (const EDtpError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Threading error (working already)"));
        }
    }
    doc.EndWorking();
    // The refusal has to come before any work: order, boxes and undo list are untouched, and no
    // update is left open by the exception.
    EXPECT_EQ(Order(), "ABCDE");
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_EQ(doc.UpdateNestCount(), 0);
}
