// Groups: grouping keeps the z-order, ungrouping keeps every child where it is shown on the
// page, children follow the group's resize, and the group's curbs cover its children.
#include "engine/effects/dtpEffect.h"
#include "engine/effects/dtpGroupShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;

namespace {

// Paints Margin millimetres outside the shape on every side.
class TdtpTestMarginEffect : public TdtpEffect
{
public:
    explicit TdtpTestMarginEffect(float m) : Margin(m) {}
    // Takes the larger of the curb so far and Margin instead of adding them, so effects on one
    // shape share the space: with Margin 4 a curb of 1 becomes 4, and one of 6 stays 6.
    void ValidateCurbSizes(float& l, float& t, float& r, float& b) const override
    {
        l = std::max(l, Margin);
        t = std::max(t, Margin);
        r = std::max(r, Margin);
        b = std::max(b, Margin);
    }
    float Margin;
};

// Five shapes named after their starting index, so a list of names shows how the z-order changed.
// Nothing overlaps the tests' state, since each test gets a fresh document.
struct Groups : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        const float boxes[5][4] = {
            {10, 10, 20, 10}, {40, 15, 10, 30}, {20, 50, 30, 20}, {70, 20, 15, 15}, {5, 80, 10, 5}};
        for (int i = 0; i < 5; ++i) {
            auto s = std::make_unique<TdtpEffectShape>();
            s->SetName(QString::number(i));
            s->SetDocBounds(boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3]);
            doc.ShapeAdd(std::move(s));
        }
        // The only turned shape, so the corner checks also cover a child with an angle of its own.
        doc.Shapes(2)->SetDocAngle(15);
    }
    QStringList PageNames() const
    {
        QStringList n;
        for (int32_t i = 0; i < doc.ShapeCount(); ++i)
            n << doc.Shapes(i)->Name();
        return n;
    }
    // The page position of a shape's corners.
    static std::vector<TFloatPoint> PageCorners(const TdtpShape& s)
    {
        std::vector<TFloatPoint> out;
        // A child's DocLeft and DocTop count from its group, so only corners taken through
        // ShapeToDoc can be compared before and after grouping.
        for (const TFloatPoint& c : s.GetCorners())
            out.push_back(s.ShapeToDoc(c));
        return out;
    }
    // Group() takes no argument: the selection made here tells it which shapes to take. The
    // indices refer to the top-level list before the group is added. The document owns the group,
    // so the returned pointer is good only while the group stays in it.
    TdtpGroupShape* MakeGroup(std::initializer_list<int> selected)
    {
        for (int i : selected)
            doc.Shapes(i)->SetSelected(true);
        auto g = std::make_unique<TdtpGroupShape>();
        g->SetName("g");
        TdtpGroupShape* raw = g.get();
        doc.ShapeAdd(std::move(g));
        raw->Group();
        return raw;
    }
    TdtpDocument doc;
};

} // namespace

TEST_F(Groups, GroupKeepsOrderAndPositionsAndUngroupPutsThemBack)
{
    // Keyed by name, because the indices change as shapes move into the group and out again.
    std::map<QString, std::vector<TFloatPoint>> before;
    for (int32_t i = 0; i < doc.ShapeCount(); ++i)
        before[doc.Shapes(i)->Name()] = PageCorners(*doc.Shapes(i));

    TdtpGroupShape* g = MakeGroup({1, 2, 4});
    // The group was added on top, and shapes 1, 2 and 4 have left the page's list for the group's
    // own.
    EXPECT_EQ(PageNames(), (QStringList{"0", "3", "g"}));
    ASSERT_EQ(g->GetShapeCount(), 3);
    EXPECT_EQ(g->GetShape(0)->Name(), "1");
    EXPECT_EQ(g->GetShape(1)->Name(), "2");
    EXPECT_EQ(g->GetShape(2)->Name(), "4");
    EXPECT_TRUE(g->Selected());
    EXPECT_TRUE(g->Grouped());
    for (int32_t i = 0; i < 3; ++i) {
        const TdtpShape* c = g->GetShape(i);
        // While grouped, the group carries the selection and its children cannot be selected
        // singly.
        EXPECT_FALSE(c->AllowSelect());
        const auto now = PageCorners(*c);
        for (size_t k = 0; k < now.size(); ++k) {
            EXPECT_NEAR(now[k].X, before[c->Name()][k].X, 1e-3);
            EXPECT_NEAR(now[k].Y, before[c->Name()][k].Y, 1e-3);
        }
    }
    // The group's box is the union of its children's boxes on the page.
    EXPECT_NEAR(g->DocLeft(), 5, 1e-4);
    // Child 4 at (5, 80, 10, 5) sets this edge, 80 + 5 = 85, and also the left one at 5. The
    // turned child 2 reaches down only to about 73.5.
    EXPECT_NEAR(g->DocBottom(), 85, 1e-4);

    // Cleared first, so that the selection found below can only come from Ungroup.
    doc.ClearSelection();
    g->Ungroup();
    // Ungroup leaves the emptied group in the document and puts the children above it in their old
    // order.
    EXPECT_EQ(PageNames(), (QStringList{"0", "3", "g", "1", "2", "4"}));
    EXPECT_EQ(g->GetShapeCount(), 0);
    for (int32_t i = 3; i < 6; ++i) {
        const TdtpShape* c = doc.Shapes(i);
        EXPECT_TRUE(c->Selected());
        EXPECT_TRUE(c->AllowSelect());
        const auto now = PageCorners(*c);
        for (size_t k = 0; k < now.size(); ++k) {
            EXPECT_NEAR(now[k].X, before[c->Name()][k].X, 1e-3);
            EXPECT_NEAR(now[k].Y, before[c->Name()][k].Y, 1e-3);
        }
    }
    EXPECT_FALSE(doc.Shapes(0)->Selected());
}

TEST_F(Groups, UngroupOfARotatedGroupAddsItsAngleAndKeepsPagePositions)
{
    TdtpGroupShape* g = MakeGroup({0, 2});
    g->SetDocAngle(30);
    // Recorded after the turn and before ungrouping: this is where the children are seen, not
    // where they were drawn at first.
    std::map<QString, std::vector<TFloatPoint>> shown;
    std::map<QString, float> angles;
    for (int32_t i = 0; i < g->GetShapeCount(); ++i) {
        shown[g->GetShape(i)->Name()] = PageCorners(*g->GetShape(i));
        angles[g->GetShape(i)->Name()] = g->GetShape(i)->DocAngle();
    }
    g->Ungroup();
    ASSERT_EQ(PageNames(), (QStringList{"1", "3", "4", "g", "0", "2"}));
    for (int32_t i = 4; i < 6; ++i) {
        const TdtpShape* c = doc.Shapes(i);
        // A child's angle is relative to its group, so the group's 30 is added on leaving: 0
        // becomes 30 and 15 becomes 45. The remainder keeps the sum below 360.
        EXPECT_NEAR(c->DocAngle(), std::fmod(angles[c->Name()] + 30, 360.0f), 1e-3);
        const auto now = PageCorners(*c);
        for (size_t k = 0; k < now.size(); ++k) {
            EXPECT_NEAR(now[k].X, shown[c->Name()][k].X, 1e-3) << c->Name().toStdString();
            EXPECT_NEAR(now[k].Y, shown[c->Name()][k].Y, 1e-3) << c->Name().toStdString();
        }
    }
}

TEST_F(Groups, ChildrenFollowTheResizeAndCurbsCoverThem)
{
    TdtpGroupShape* g = MakeGroup({0, 1});
    // Children (10,10,20,10) and (40,15,10,30): the group is (10,10)-(50,45).
    ASSERT_NEAR(g->DocWidth(), 40, 1e-4);
    ASSERT_NEAR(g->DocHeight(), 35, 1e-4);
    TdtpShape* first = g->GetShape(0);
    TdtpShape* second = g->GetShape(1);
    // Both sides double, 40 to 80 and 35 to 70, so each expected value below is twice the child's
    // place or size inside the group.
    g->SetDocBounds(g->DocLeft(), g->DocTop(), 80, 70);
    // Default anchors scale position and size with the group.
    EXPECT_NEAR(first->DocLeft(), 0, 1e-3);
    EXPECT_NEAR(first->DocWidth(), 40, 1e-3);
    // The child began at 40 - 10 = 30 from the group's left edge, and 30 x 2 = 60. Its top goes
    // from 15 - 10 = 5 to 10.
    EXPECT_NEAR(second->DocLeft(), 60, 1e-3);
    EXPECT_NEAR(second->DocTop(), 10, 1e-3);
    EXPECT_NEAR(second->DocHeight(), 60, 1e-3);

    // The cast holds because the fixture creates no other kind of child.
    auto* child = static_cast<TdtpEffectShape*>(second);
    child->EffectAdd(std::make_unique<TdtpTestMarginEffect>(4.0f));
    g->UpdateCurbs();
    // The left curb must reach 4 too, although the widened child starts 60 inside the group's left
    // edge.
    EXPECT_GE(g->EffectiveCurbLeft(), 4.0f);
    EXPECT_GE(g->EffectiveCurbBottom(), 4.0f);
}

TEST_F(Groups, GroupAndUngroupAreUndoable)
{
    // Drops whatever building the fixture recorded, so the next Undo can only meet the grouping.
    doc.UndoClear();
    {
        // Joins selecting, adding and grouping into one step. The block closes it before Undo is
        // called, and a single Undo must then bring back both the shapes and their order.
        TdtpUndoGroup step(&doc);
        MakeGroup({3, 4});
    }
    EXPECT_EQ(PageNames(), (QStringList{"0", "1", "2", "g"}));
    doc.Undo();
    EXPECT_EQ(PageNames(), (QStringList{"0", "1", "2", "3", "4"}));
}
